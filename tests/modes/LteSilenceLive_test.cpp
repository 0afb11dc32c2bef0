// The instrument falls silent while the LTE mode measures and logs, for 6 s, 20 s and a
// minute: the window stays open saying that it reconnects, finds the DSP again and starts
// the LTE mode with the setup it had, and the log goes on in a fresh file beside the
// first. Where no fresh file can be made, the logging key and the status line say that
// logging stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/CVKAHXTDlg.h"
#include "app/StatusLine.h"
#include "core/CommandCode.h"
#include "modes/cellular/LTE4G_Test.h"
#include "platform/Clock.h"
#include "resources/StringTable.h"
#include "tests/modes/CellularLiveSupport.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"

namespace fs = std::filesystem;

namespace {
constexpr int kModeMenuItem = 8;
constexpr size_t kSetupFrom = 24, kSetupEnd = 152; // the mode's setup in a command

LTE4G_Test* Lte(CVKAHXTDlg& window) { return dynamic_cast<LTE4G_Test*>(window.Mode()); }

const std::string& ReconnectNotice()
{
    static const std::string text = LoadUiString(3568);
    return text;
}

std::vector<std::string> LinesOf(const std::string& logName)
{
    std::ifstream in(fs::path("results") / logName.substr(std::string("results\\").size()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool SameSetup(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    return a.size() >= kSetupEnd && b.size() >= kSetupEnd &&
           std::equal(a.begin() + kSetupFrom, a.begin() + kSetupEnd, b.begin() + kSetupFrom);
}
} // namespace

class LteSilence : public CellularLiveTest {
protected:
    // The LTE mode chosen from the menu, logging every second; `body` runs once the log
    // holds two records.
    void RunLogging(const std::function<void(CVKAHXTDlg&, CDialog&, const std::string& log)>& body)
    {
        RunMode<LTE4G_Test>(
            kModeMenuItem,
            [](CVKAHXTDlg& w) { return TableRow(Lte(w)->TableTexts(), 13, 1)[0] == "101"; },
            [&](CVKAHXTDlg& window, CDialog& d) {
                steps.push_back(Type("1"));
                Press(window, d, 116);
                ASSERT_EQ(d.GetDlgItem(116)->GetWindowText(), "Logging Interval\n1 sec");
                const std::string log = Lte(window)->LogFileName();
                ASSERT_EQ(log.rfind("results\\LTE@875000_", 0), 0u) << log;
                ASSERT_TRUE(Pump([&] { return Lte(window)->LoggingCounter() >= 2; }, 15000));
                body(window, d, log);
            });
    }

    // The DSP is silent for `ms`: the window notices, says that it reconnects and stays
    // open all along; then the DSP answers again. (A machine so loaded that the run's
    // results came slowly makes the window take longer to notice: the silence then lasts
    // until it has.)
    void HoldSilence(CVKAHXTDlg& window, int ms, const std::function<void()>& whileSilent = {})
    {
        const int64_t from = SteadyMilliseconds();
        dsp->SetSilent(true);
        ASSERT_TRUE(Pump([&] { return window.StatusText() == ReconnectNotice(); }, ms + 20000)) << window.StatusText();
        EXPECT_FALSE(window.Measuring());
        if (whileSilent)
            whileSilent();
        const int64_t left = ms - (SteadyMilliseconds() - from);
        if (left > 0) {
            EXPECT_FALSE(Pump([&] { return window.ModalResult() >= 0 || window.StatusText() != ReconnectNotice(); },
                              int(left)))
                << window.StatusText();
        }
        dsp->SetSilent(false);
    }

    // Waits for the start after the silence; it must carry the LTE mode and the setup of
    // the start before.
    void ExpectSameModeStartedAgain(CVKAHXTDlg& window, const std::vector<std::vector<uint8_t>>& startsBefore)
    {
        ASSERT_TRUE(Pump([&] { return CommandsWithCode(*dsp, CommandCode::kStart).size() > startsBefore.size() &&
                                      window.Measuring(); },
                         30000))
            << window.StatusText();
        const auto start = CommandsWithCode(*dsp, CommandCode::kStart).back();
        EXPECT_EQ(start[2], LTE4G_Test::kModeId);
        EXPECT_TRUE(SameSetup(start, startsBefore.back())) << "the setup of the run the silence ended";
        EXPECT_NE(Lte(window), nullptr);
    }
};

class LteSilenceFor : public LteSilence, public ::testing::WithParamInterface<int> {};

TEST_P(LteSilenceFor, MeasurementComesBackAndTheLogGoesOnInAFreshFile)
{
    RunLogging([&](CVKAHXTDlg& window, CDialog& d, const std::string& firstLog) {
        const auto startsBefore = CommandsWithCode(*dsp, CommandCode::kStart);
        ASSERT_FALSE(startsBefore.empty());
        HoldSilence(window, GetParam() * 1000);
        ExpectSameModeStartedAgain(window, startsBefore);

        EXPECT_TRUE(Pump([&] { return Lte(window)->LogFileName() != firstLog && Lte(window)->LoggingCounter() >= 2; },
                         15000));
        const std::string secondLog = Lte(window)->LogFileName();
        EXPECT_EQ(secondLog.rfind("results\\LTE@875000_", 0), 0u) << secondLog;
        EXPECT_EQ(d.GetDlgItem(116)->GetWindowText(), "Logging Interval\n1 sec");
        EXPECT_FALSE(d.GetDlgItem(114)->IsWindowEnabled()) << "the frequency stays while logging";
        EXPECT_EQ(window.StatusText(), "Running");

        // Both files: the header, then whole records of the three cells, counted from one.
        for (const std::string& log : {firstLog, secondLog}) {
            SCOPED_TRACE(log);
            const std::vector<std::string> lines = LinesOf(log);
            ASSERT_GE(lines.size(), 1u + 2 * 3);
            EXPECT_EQ(lines[0].rfind("Record_count,PCI_count,", 0), 0u);
            EXPECT_EQ(Split(lines[1])[0], "1");
            EXPECT_EQ(Split(lines[1]).size(), 18u);
        }
        EXPECT_LT(window.ModalResult(), 0);
    });
}

INSTANTIATE_TEST_SUITE_P(Seconds, LteSilenceFor, ::testing::Values(6, 20, 60),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "s"; });

// The log's folder cannot take a fresh file when the DSP is back: the measurement comes
// back, and the logging key, the status key and the status line say that logging stopped.
TEST_F(LteSilence, LogThatCannotGoOnSaysItStopped)
{
    RunLogging([&](CVKAHXTDlg& window, CDialog& d, const std::string&) {
        const auto startsBefore = CommandsWithCode(*dsp, CommandCode::kStart);
        HoldSilence(window, 6000, [] {
            // The folder is gone, and a file of its name stands in the way of a new one.
            fs::rename("results", "results.away");
            std::ofstream("results") << "not a folder";
        });
        ExpectSameModeStartedAgain(window, startsBefore);
        EXPECT_EQ(window.StatusText(), LoadUiString(3572));
        EXPECT_EQ(Lte(window)->LoggingInterval(), 0);
        EXPECT_EQ(d.GetDlgItem(116)->GetWindowText(), "Logging: OFF");
        EXPECT_TRUE(d.GetDlgItem(114)->IsWindowEnabled());
        EXPECT_TRUE(Pump([&] { return window.RedrawsRequested() >= 3; }));
        EXPECT_EQ(StatusLineText(window.CurrentStatusLineInputs(window.Echo())).find("Logging: "), std::string::npos);
        EXPECT_LT(window.ModalResult(), 0);
        Pump([] { return false; }, 100); // the keys repainted
        SavePicture(GrabImage(d.Widget()), "lte_logging_stopped_after_silence");
        fs::remove("results");
        fs::rename("results.away", "results");
    });
}
