// The DSP falls silent just as a run ends for a new one: the operator picks continuous
// DPX from the mode menu, or the running mode restarts. The stop and the start go
// unanswered; the window says that it looks for the DSP (never "Running" over the old
// trace), stays open, and once the DSP answers again it starts the mode the operator
// picked, with that mode's setup, and draws its results. A start whose result layout the
// graph cannot hold leaves the mode menu to the operator.
#include <gtest/gtest.h>

#include <algorithm>
#include <QCoreApplication>
#include <atomic>
#include <functional>
#include <thread>

#include "app/CVKAHXTDlg.h"
#include "core/CommandCode.h"
#include "core/DspLink.h"
#include "modes/spectrum/DPX_cont.h"
#include "modes/spectrum/SPANA_Test.h"
#include "platform/Clock.h"
#include "resources/StringTable.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"

namespace {
constexpr int kAnalyserItem = 0;
constexpr int kDpxItem = 2;
constexpr size_t kSetupFrom = 24, kSetupEnd = 152; // the mode's setup in a command
constexpr uint8_t kStartAcknowledgement = 0xF2;
constexpr size_t kStartedModeOffset = 290;

const std::string& ReconnectNotice()
{
    static const std::string text = LoadUiString(3568);
    return text;
}

DPX_cont* Dpx(CVKAHXTDlg& window) { return dynamic_cast<DPX_cont*>(window.Mode()); }
SPANA_Test* Analyser(CVKAHXTDlg& window) { return dynamic_cast<SPANA_Test*>(window.Mode()); }

std::vector<uint8_t> ModeSetup(const std::vector<uint8_t>& command)
{
    return std::vector<uint8_t>(command.begin() + kSetupFrom, command.begin() + kSetupEnd);
}

// How the silence begins.
enum class Onset { kModePick, kRestart };
struct SilenceCase {
    const char* name;
    Onset onset;
    int seconds;
};
} // namespace

class ReconnectLive : public LiveModeTest {};

class SilenceAtANewRun : public ReconnectLive, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(SilenceAtANewRun, ThePickedModeRunsWithItsSetupOnceTheDspAnswers)
{
    const SilenceCase c = GetParam();
    Run([&](CVKAHXTDlg& window, CDialog&) {
        // DPX started with its setup while everything answers: what the start
        // after the silence must carry.
        ASSERT_TRUE(ChooseMode(window, kDpxItem, [&] { return Dpx(window) && window.Measuring() && Redrawn(window); }));
        const std::vector<uint8_t> dpxStart = CommandsWithCode(*dsp, CommandCode::kStart).back();
        ASSERT_EQ(dpxStart[2], DPX_cont::kModeId);
        if (c.onset == Onset::kModePick) {
            ASSERT_TRUE(ChooseMode(window, kAnalyserItem,
                                   [&] { return Analyser(window) && window.Measuring() && Redrawn(window); }));
        }
        const size_t startsBefore = CommandsWithCode(*dsp, CommandCode::kStart).size();

        const int64_t from = SteadyMilliseconds();
        dsp->SetSilent(true);
        if (c.onset == Onset::kModePick) {
            steps.push_back(Pick(kDpxItem));
            window.OnCommand(120);
            EXPECT_TRUE(steps.empty());
        } else {
            window.StopMeasurement(StopReason::kRestartSameMode); // as a key that restarts the mode
        }
        // The stop goes unanswered: said after its first wait, well before its resends end.
        ASSERT_TRUE(Pump([&] { return window.StatusText() == ReconnectNotice(); }, 3 * DspLink::kResendIntervalMs))
            << window.StatusText();
        // From then on, for the rest of the silence: still open, still saying so, no run.
        const int64_t left = c.seconds * 1000 - (SteadyMilliseconds() - from);
        ASSERT_GT(left, 0);
        EXPECT_FALSE(Pump([&] {
            return window.ModalResult() >= 0 || window.StatusText() != ReconnectNotice() || window.Measuring();
        }, int(left)))
            << window.StatusText();
        dsp->SetSilent(false);

        ASSERT_TRUE(Pump([&] {
            return CommandsWithCode(*dsp, CommandCode::kStart).size() > startsBefore && window.Measuring();
        }, 30000))
            << window.StatusText();
        const auto starts = CommandsWithCode(*dsp, CommandCode::kStart);
        EXPECT_EQ(starts.size(), startsBefore + 1) << "one start, once the DSP answered";
        EXPECT_EQ(starts.back()[2], DPX_cont::kModeId);
        EXPECT_EQ(ModeSetup(starts.back()), ModeSetup(dpxStart)) << "DPX's own setup";
        ASSERT_NE(Dpx(window), nullptr);
        EXPECT_TRUE(Redrawn(window, 3));
        EXPECT_GT(Dpx(window)->PointCount(), 0);
        EXPECT_EQ(window.StatusText(), "Running");
        EXPECT_LT(window.ModalResult(), 0);
    });
}

INSTANTIATE_TEST_SUITE_P(Onsets, SilenceAtANewRun,
                         ::testing::Values(SilenceCase{"ModePick45s", Onset::kModePick, 45},
                                           SilenceCase{"Restart20s", Onset::kRestart, 20}),
                         [](const ::testing::TestParamInfo<SilenceCase>& info) { return std::string(info.param.name); });

// A start of the analyser announces eight traces, more than its graph holds: the window
// says so and the instrument is stopped. The mode menu still starts the mode the operator
// picks, and the status key resumes the refused mode.
TEST_F(ReconnectLive, ModeMenuStartsAModeAfterAnUnsupportedLayout)
{
    constexpr uint8_t kAnalyserMode = 0;
    std::atomic<bool> eightTraces{false};
    dsp->SetReplyFilter([&](std::vector<uint8_t> r) {
        if (eightTraces.load() && r.size() > kStartedModeOffset && r[3] == kStartAcknowledgement &&
            r[kStartedModeOffset] == kAnalyserMode)
            r[24] = 8;
        return std::vector<std::vector<uint8_t>>{r};
    });
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        ASSERT_TRUE(ChooseMode(window, kDpxItem, [&] { return Dpx(window) && window.Measuring(); }));
        eightTraces = true;
        auto refused = [&] { return window.StatusText() == "Unsupported result layout"; };
        ASSERT_TRUE(ChooseMode(window, kAnalyserItem, refused)) << window.StatusText();
        EXPECT_FALSE(window.Measuring());
        // The instrument was told to stop after the refused start.
        EXPECT_TRUE(Pump([&] {
            const auto commands = CommandsReceived(*dsp);
            return commands.size() >= 2 && commands[commands.size() - 2][1] == CommandCode::kStart &&
                   commands.back()[1] == CommandCode::kStop;
        }));

        // The mode menu is offered and starts the mode picked, whose results are drawn.
        QCoreApplication::processEvents(); // the key states the end queued
        EXPECT_TRUE(d.GetDlgItem(120)->IsWindowEnabled());
        const size_t startsBefore = CommandsWithCode(*dsp, CommandCode::kStart).size();
        ASSERT_TRUE(ChooseMode(window, kDpxItem, [&] { return Dpx(window) && window.Measuring(); }));
        const auto starts = CommandsWithCode(*dsp, CommandCode::kStart);
        ASSERT_EQ(starts.size(), startsBefore + 1);
        EXPECT_EQ(starts.back()[2], DPX_cont::kModeId);
        EXPECT_TRUE(Redrawn(window, 3));
        EXPECT_EQ(window.StatusText(), "Running");

        // Refused again: the status key resumes the refused mode, which the instrument now
        // starts with a layout the graph holds.
        ASSERT_TRUE(ChooseMode(window, kAnalyserItem, refused)) << window.StatusText();
        eightTraces = false;
        window.OnOK();
        EXPECT_TRUE(Pump([&] { return Analyser(window) && window.Measuring() && window.StatusText() == "Running"; },
                         15000))
            << window.StatusText();
        EXPECT_EQ(CommandsWithCode(*dsp, CommandCode::kStart).back()[2], kAnalyserMode);
        EXPECT_TRUE(Redrawn(window, 3));
    });
}

// After a start whose result layout the graph cannot hold no run sends what a key queues:
// the mode's keys, the markers' and the record/replay keys rest, the status key, More and
// the mode menu stay. A value typed then and a replay step reach nothing, and the mode
// picked next starts with its own settings and nothing of them on the wire.
TEST_F(ReconnectLive, AfterAnUnsupportedLayoutNoKeySendsIntoTheVoid)
{
    constexpr uint8_t kAnalyserMode = 0;
    constexpr int kAveragingKey = 111, kReplayForwardKey = 129, kStatusKey = 1;
    std::atomic<bool> eightTraces{false};
    dsp->SetReplyFilter([&](std::vector<uint8_t> r) {
        if (eightTraces.load() && r.size() > kStartedModeOffset && r[3] == kStartAcknowledgement &&
            r[kStartedModeOffset] == kAnalyserMode)
            r[24] = 8;
        return std::vector<std::vector<uint8_t>>{r};
    });
    // Keys 107..129, then the status key: '1' enabled, '.' grey.
    auto keyStates = [](CDialog& d) {
        std::string states;
        for (int id = 107; id <= 129; ++id)
            states += d.GetDlgItem(id)->IsWindowEnabled() ? '1' : '.';
        return states + (d.GetDlgItem(kStatusKey)->IsWindowEnabled() ? '1' : '.');
    };
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        ASSERT_TRUE(ChooseMode(window, kDpxItem, [&] { return Dpx(window) && window.Measuring(); }));
        eightTraces = true;
        ASSERT_TRUE(ChooseMode(window, kAnalyserItem, [&] { return window.StatusText() == "Unsupported result layout"; }))
            << window.StatusText();
        QCoreApplication::processEvents(); // the key states the end queued
        const std::string resting = "......1......1.........1";
        EXPECT_EQ(keyStates(d), resting);

        const size_t commandsBefore = CommandsReceived(*dsp).size();
        steps.push_back(Type("50"));
        EXPECT_FALSE(d.ClickDlgItem(kAveragingKey)) << "the averaging key takes no click";
        EXPECT_FALSE(d.ClickDlgItem(kReplayForwardKey)) << "Replay+ takes no click";
        steps.clear();
        EXPECT_EQ(window.Packet().Code(), 0) << "nothing queued";

        // Continuous DPX picked: its start, with its own averaging of 1, and nothing of the
        // keys pressed before it.
        ASSERT_TRUE(ChooseMode(window, kDpxItem, [&] { return Dpx(window) && window.Measuring(); }));
        EXPECT_TRUE(Redrawn(window, 3));
        const auto commands = CommandsReceived(*dsp);
        ASSERT_GT(commands.size(), commandsBefore);
        EXPECT_EQ(commands[commandsBefore][1], CommandCode::kStart);
        EXPECT_EQ(commands[commandsBefore][2], DPX_cont::kModeId);
        for (size_t i = commandsBefore; i < commands.size(); ++i) {
            EXPECT_NE(commands[i][1], CommandCode::kAveraging) << "command " << i;
            EXPECT_NE(commands[i][1], CommandCode::kReplay) << "command " << i;
        }
        EXPECT_EQ(window.Packet().Setting(Settings::kAveragingCount), 1u);
        EXPECT_EQ(d.GetDlgItem(kAveragingKey)->GetWindowText(), "Averaging: 1");
        EXPECT_TRUE(d.GetDlgItem(kAveragingKey)->IsWindowEnabled()) << "the new run's keys";
        EXPECT_EQ(window.StatusText(), "Running");
    });
}

namespace {

// The instrument asks for a mode whose start the graph cannot hold while a file job holds
// the keys: the run stops and the window waits for the operator, whose keys (the status
// key among them) rest until the job has ended, and then come back as they do after a
// refused start.
TEST_F(ReconnectLive, ARefusedStartDuringAFileJobLeavesTheKeysWithTheJob)
{
    constexpr uint8_t kAnalyserMode = 0;
    std::atomic<bool> eightTraces{false};
    dsp->SetReplyFilter([&](std::vector<uint8_t> r) {
        if (eightTraces.load() && r.size() > kStartedModeOffset && r[3] == kStartAcknowledgement &&
            r[kStartedModeOffset] == kAnalyserMode)
            r[24] = 8;
        return std::vector<std::vector<uint8_t>>{r};
    });
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        ASSERT_TRUE(ChooseMode(window, kDpxItem, [&] { return Dpx(window) && window.Measuring(); }));
        auto onWorker = [](const std::function<void()>& f) {
            std::thread worker(f);
            worker.join();
        };
        onWorker([&] { window.EnableFileJobKeys(false); });
        eightTraces = true;
        std::vector<uint8_t> push(4 + 64, 0);
        push[0] = kAnalyserMode;
        dsp->SendRaw(dsp->MakeReply(0xF5, push));
        ASSERT_TRUE(Pump([&] { return window.StatusText() == "Unsupported result layout"; }, 15000))
            << window.StatusText();
        Pump([] { return false; }, 300); // the key states the end queued
        EXPECT_FALSE(d.GetDlgItem(IDOK)->IsWindowEnabled()) << "the status key rests with the job";
        for (int id = 107; id <= 120; ++id)
            EXPECT_FALSE(d.GetDlgItem(id)->IsWindowEnabled()) << "key " << id;
        onWorker([&] { window.EnableFileJobKeys(true); });
        // As after a refused start: the status key, More and the mode menu; no run would
        // send what the mode's keys queue.
        EXPECT_TRUE(Pump([&] {
            return d.GetDlgItem(IDOK)->IsWindowEnabled() && d.GetDlgItem(113)->IsWindowEnabled() &&
                   d.GetDlgItem(120)->IsWindowEnabled() && !d.GetDlgItem(111)->IsWindowEnabled();
        }));
    });
}

} // namespace

// A capture being written holds the keys when the DSP falls silent, and its writer ends
// while the window looks for the DSP: the keys come back as the search has them (nothing
// to send: keys 107..129 rest; the embedded window keeps its mode menu for its close), not
// as the run had them. Once the DSP answers, the run's keys come back.
struct CaptureEndCase {
    const char* name;
    int guiType;
};

void PrintTo(const CaptureEndCase& c, std::ostream* out) { *out << c.name; }

class CaptureEndDuringASearch : public ReconnectLive, public ::testing::WithParamInterface<CaptureEndCase> {};

TEST_P(CaptureEndDuringASearch, TheKeysComeBackAsTheSearchHasThem)
{
    const CaptureEndCase c = GetParam();
    guiType = c.guiType;
    auto keyStates = [](CDialog& d) {
        std::string states;
        for (int id = 107; id <= 129; ++id)
            states += d.GetDlgItem(id)->IsWindowEnabled() ? '1' : '.';
        return states;
    };
    const std::string searching = c.guiType >= 400 ? ".............1........." : ".......................";
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        // What the capture writer does when it starts, and, below, when it has written.
        window.EnableCaptureKeys(false);
        const size_t handshakesBefore = CommandCount(*dsp, CommandCode::kTimeSync);
        dsp->SetSilent(true);
        ASSERT_TRUE(Pump([&] { return window.StatusText() == ReconnectNotice() && !window.Measuring(); }, 25000))
            << window.StatusText();
        // The search has begun: its first handshake reached the instrument.
        ASSERT_TRUE(Pump([&] { return CommandCount(*dsp, CommandCode::kTimeSync) > handshakesBefore; }, 10000));
        QCoreApplication::processEvents();
        EXPECT_EQ(keyStates(d), ".......................");

        window.EnableCaptureKeys(true);
        Pump([] { return false; }, 200); // the key states and the rules the end queued
        EXPECT_EQ(keyStates(d), searching);
        EXPECT_FALSE(window.Measuring());

        dsp->SetSilent(false);
        ASSERT_TRUE(Pump([&] { return window.Measuring() && window.StatusText() == "Running"; }, 20000))
            << window.StatusText();
        EXPECT_TRUE(Redrawn(window, 3));
        EXPECT_TRUE(d.GetDlgItem(111)->IsWindowEnabled()) << "the run's keys";
        EXPECT_TRUE(d.GetDlgItem(120)->IsWindowEnabled());
        if (c.guiType >= 400)
            steps.push_back(Acknowledge()); // the embedded close's caution
    });
}

INSTANTIATE_TEST_SUITE_P(Layouts, CaptureEndDuringASearch,
                         ::testing::Values(CaptureEndCase{"Desktop", 300}, CaptureEndCase{"Embedded", 400}),
                         [](const ::testing::TestParamInfo<CaptureEndCase>& info) { return std::string(info.param.name); });
