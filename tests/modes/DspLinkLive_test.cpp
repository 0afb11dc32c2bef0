// The operator's window against a simulated DSP that answers late, sends replies nobody
// asked for, and results that are damaged: what the window shows and what reaches the
// instrument stay those of a sound run, and a run whose every result is refused says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>

#include "app/AppGlobals.h"
#include "core/CommandCode.h"
#include "core/DeviceInfoBlock.h"
#include "core/DspReplyHeader.h"
#include "core/SettingsEchoCheck.h"
#include "core/SpectrumSetupFields.h"
#include "modes/cellular/MCHPWR_test.h"
#include "modes/spectrum/SPANA_Test.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "tests/modes/CellularLiveSupport.h"
#include "tests/modes/LiveModeFixture.h"

namespace {
constexpr const char* kRefusedText = "Results refused as damaged. Check the DSP.";
constexpr const char* kStoppedByDspText = "The DSP asked this program to stop. It ends now.";
constexpr const char* kRecordingAsAskedText = "The instrument records on its own, as asked. This program ends now.";

// What the operator reads of a spectrum run: the soft keys, the status line and the
// frequency axis.
struct Shown {
    std::map<int, std::string> keys;
    std::vector<std::string> labels;
    std::string status;
};

Shown Read(CVKAHXTDlg& window, CDialog& d)
{
    Shown s;
    for (int id = 107; id <= 120; ++id)
        s.keys[id] = d.GetDlgItem(id)->GetWindowText();
    for (int i = 0; i <= 10; ++i)
        s.labels.push_back(window.Mode()->FrequencyAxisLabel(i));
    s.status = window.StatusText();
    return s;
}

// Sends `count` results of the running spectrum mode, `intervalMs` apart, the window
// going on meanwhile: `make` gives each result's datagrams.
void Flood(sim::DspSimulator& dsp, int count, int intervalMs,
           const std::function<std::vector<std::vector<uint8_t>>(int)>& make)
{
    for (int i = 0; i < count; ++i) {
        for (const auto& d : make(i))
            dsp.SendRaw(d);
        const int64_t next = SteadyMilliseconds() + intervalMs;
        Pump([&] { return SteadyMilliseconds() >= next; }, intervalMs + 1000);
    }
}

// A spectrum result of `samples` points with the level range +10..-150 dBm, every point
// at the top: a point drawn from it reads +10 dBm, where the simulated signal never goes.
std::vector<uint8_t> TopLevelResult(size_t samples)
{
    std::vector<uint8_t> r(8 + 8 + samples, 0);
    const float top = 10.0f, bottom = -150.0f;
    std::memcpy(&r[8], &top, 4);
    std::memcpy(&r[12], &bottom, 4);
    return r;
}
} // namespace

class DspLinkLive : public LiveModeTest {
protected:
    // Messages beyond the scripted steps are read and acknowledged.
    int Answer(CDialog& d) override
    {
        if (auto* message = dynamic_cast<Display_Dlg*>(&d); message && steps.empty()) {
            asked.push_back(message->m_message);
            return IDOK;
        }
        return LiveModeTest::Answer(d);
    }
};

// Answers 30, 150 and 500 ms late: the handshake connects, and the first results, which
// leave before the start's answer, are not taken for it. Span, RBW and the frequency axis
// read as with prompt answers.
TEST_F(DspLinkLive, LateAnswersShowWhatPromptAnswersShow)
{
    // Each run starts as a fresh program does: nothing known of the instrument yet.
    Shown prompt;
    g_deviceInfo.Set(DeviceInfoBlock{});
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        ASSERT_TRUE(Redrawn(window, 3));
        prompt = Read(window, d);
    });
    ASSERT_EQ(prompt.status, "Running");
    ASSERT_NE(prompt.labels.front(), prompt.labels.back()) << "a span of its own";
    for (int delayMs : {30, 150, 500}) {
        SCOPED_TRACE(testing::Message() << "answers " << delayMs << " ms late");
        dsp->SetAnswerDelay(delayMs);
        dsp->ClearReceived();
        g_deviceInfo.Set(DeviceInfoBlock{});
        Run([&](CVKAHXTDlg& window, CDialog& d) {
            ASSERT_TRUE(Redrawn(window, 3));
            const Shown late = Read(window, d);
            EXPECT_EQ(late.keys, prompt.keys);
            EXPECT_EQ(late.labels, prompt.labels);
            EXPECT_EQ(late.status, "Running");
            EXPECT_GT(dsp->ResultsSent(), 0);
        });
        EXPECT_EQ(CommandsWithCode(*dsp, CommandCode::kStart).size(), 1u) << "one start, answered once";
    }
}

// Device information naming another mode, sent unasked in the middle of a run: the run
// goes on, and every later command carries the mode the window runs.
TEST_F(DspLinkLive, UnaskedDeviceInformationOfAnotherModeLeavesTheRunGoing)
{
    Run([&](CVKAHXTDlg& window, CDialog&) {
        const uint8_t running = window.Packet().ModeId();
        std::vector<uint8_t> payload(DeviceInfoReply::kMinPayloadWithSetup + 32, 0);
        const auto info = dsp->DeviceInfo();
        std::copy(info.begin(), info.end(), payload.begin());
        payload[DeviceInfoReply::kModeIdOffset - Reply::kHeaderSize] = uint8_t(running + 5);
        std::fill_n(payload.begin() + (DeviceInfoReply::kSetupOffset - Reply::kHeaderSize), 128, 0xEE);
        dsp->SendRaw(dsp->MakeReply(ReplyType::kDeviceInfoWithSetup, payload));

        EXPECT_TRUE(Redrawn(window, 10)) << "the display goes on";
        EXPECT_EQ(window.StatusText(), "Running");
        EXPECT_EQ(window.Packet().ModeId(), running);
        // A command after it reaches the instrument with the running mode.
        const size_t before = CommandsWithCode(*dsp, CommandCode::kAveraging).size();
        ASSERT_TRUE(window.Packet().QueueCommand(CommandCode::kAveraging, 4));
        ASSERT_TRUE(Pump([&] { return CommandsWithCode(*dsp, CommandCode::kAveraging).size() > before; }));
        EXPECT_TRUE(Redrawn(window, 3));
        for (const auto& c : CommandsReceived(*dsp)) {
            if (c[1] != CommandCode::kTimeSync) {
                EXPECT_EQ(c[2], running) << "command " << int(c[1]);
            }
        }
    });
}

// 80 results shorter than the run needs (10 points each), or longer than any result of
// the run can be: none is drawn over the last whole trace, and with nothing but such
// results for a few seconds the operator reads that they are refused; the next whole
// result brings "Running" back.
TEST_F(DspLinkLive, RefusedResultsAreNotDrawnAndTheOperatorIsTold)
{
    Run([&](CVKAHXTDlg& window, CDialog&) {
        auto* mode = dynamic_cast<SPANA_Test*>(window.Mode());
        ASSERT_NE(mode, nullptr);
        const uint16_t points = uint16_t(mode->PointCount());
        ASSERT_GT(points, 10);
        struct Case {
            const char* what;
            size_t samples;
        } const cases[] = {{"ten points", 10}, {"five fragments", 5 * 1440}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            dsp->SetSilent(true); // only the refused results come now
            Flood(*dsp, 80, 50,
                  [&](int) { return dsp->MakeResultFragments(0, TopLevelResult(c.samples), 1, 2, points); });
            EXPECT_TRUE(Pump([&] { return window.StatusText() == kRefusedText; }, 10000)) << window.StatusText();
            {
                const auto& decoded = mode->DecodedValues();
                ASSERT_GE(decoded.size(), 10u);
                for (size_t i = 0; i < 10; ++i)
                    EXPECT_LT(decoded[i], 0) << "point " << i << " holds a refused result's +10 dBm";
            }
            dsp->SetSilent(false);
            EXPECT_TRUE(Pump([&] { return window.StatusText() == "Running"; }, 10000)) << window.StatusText();
            EXPECT_TRUE(Redrawn(window, 3));
        }
    });
}

// A flood of the running mode's results whose settings echo is garbage: each echo that no
// setting could take is refused with its result. The window measures on with settings
// that are all in their ranges (or, had an echo that passes asked it to stop, ended
// telling the operator why).
TEST_F(DspLinkLive, RandomEchoesNeitherEndTheProgramSilentlyNorCorruptItsSettings)
{
    std::mt19937 random(20260427);
    bool ended = false;
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        auto* mode = dynamic_cast<SPANA_Test*>(window.Mode());
        ASSERT_NE(mode, nullptr);
        const uint16_t points = uint16_t(mode->PointCount());
        Flood(*dsp, 400, 5, [&](int) {
            auto fragments = dsp->MakeResultFragments(0, TopLevelResult(points), 1, 2, points);
            for (auto& f : fragments)
                for (size_t i = Reply::kEchoOffset; i < Reply::kEchoOffset + 20; ++i)
                    f[i] = uint8_t(random());
            return fragments;
        });
        ended = d.ModalResult() >= 0;
        if (ended)
            return;
        EXPECT_TRUE(Pump([&] { return window.Measuring() && window.StatusText() == "Running"; }, 20000))
            << window.StatusText();
        EXPECT_TRUE(Redrawn(window, 3));
        const CommonSettingsBlock settings = window.Packet().Settings();
        EXPECT_TRUE(SettingsEchoInRange(settings, window.Variant()));
        EXPECT_LE(window.Packet().SetupSetting(SpectrumSetup::kSpanIndex), 13u);
        const auto& decoded = mode->DecodedValues();
        EXPECT_LT(*std::max_element(decoded.begin(), decoded.end()), 1000) << "a garbage echo's result was drawn";
    });
    if (ended) {
        EXPECT_NE(std::find(asked.begin(), asked.end(), kStoppedByDspText), asked.end());
        EXPECT_EQ(g_programExitStatus.load(), ProgramExit::kDspTakenOver);
    }
    g_programExitStatus = ProgramExit::kNormal;
}

namespace {
class DspLinkCellularLive : public CellularLiveTest {
protected:
    static MCHPWR_test* Power(CVKAHXTDlg& window) { return dynamic_cast<MCHPWR_test*>(window.Mode()); }
    void RunPower(const Body& body)
    {
        RunMode<MCHPWR_test>(15, [](CVKAHXTDlg& w) { return !Power(w)->Row(1)[0].empty(); }, body);
    }
};

// Chooses the list item that reads `text`.
DialogStep PickText(const std::string& text)
{
    return [text](CDialog& d) {
        auto* list = dynamic_cast<Multi_SelectionDlg*>(&d);
        if (!list) {
            ADD_FAILURE() << "not a list";
            return IDCANCEL;
        }
        const auto* end = list->m_items + list->m_itemCount;
        const auto* found = std::find(list->m_items, end, text);
        if (found == end) {
            ADD_FAILURE() << "no item " << text;
            return IDCANCEL;
        }
        return Pick(int(found - list->m_items))(d);
    };
}
} // namespace

// Multi-channel power at RBW 122.070 kHz over 200 kHz: two points a result, and results a
// few bytes longer than the geometry's count. The table is drawn, promptly.
TEST_F(DspLinkCellularLive, NarrowSpanMultiChannelPowerDrawsItsTable)
{
    RunPower([&](CVKAHXTDlg& window, CDialog& d) {
        size_t starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        steps.push_back(PickText("200 kHz"));
        Press(window, d, 115);
        Restarted(starts);
        starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        steps.push_back(PickText("122.070 kHz"));
        Press(window, d, 116);
        ASSERT_TRUE(Pump([&] { return CommandsWithCode(*dsp, CommandCode::kStart).size() > starts; }));
        ASSERT_TRUE(Pump([&] { return window.Measuring() && Power(window) && Power(window)->PointCount() == 2; }))
            << "two points: " << (Power(window) ? Power(window)->PointCount() : -1);
        EXPECT_EQ(d.GetDlgItem(115)->GetWindowText(), "Span\n200 kHz");
        EXPECT_EQ(d.GetDlgItem(116)->GetWindowText(), "RBW\n122.070 kHz");

        // The rows refill from the results of the narrow run within 2 s.
        MCHPWR_test& mode = *Power(window);
        const uint32_t drawnBefore = window.RedrawsRequested();
        const int64_t started = SteadyMilliseconds();
        ASSERT_TRUE(Pump([&] { return window.RedrawsRequested() >= drawnBefore + 3; }, 2000))
            << "no result drawn: " << window.StatusText();
        EXPECT_LE(SteadyMilliseconds() - started, 2000);
        for (int row = 1; row <= 3; ++row)
            EXPECT_TRUE(Pump([&] { return !mode.Row(row)[0].empty(); }, 2000)) << "row " << row;
        EXPECT_EQ(window.StatusText(), "Running");
    });
}

// The instrument asked to record on its own stops the program: the operator reads that it
// records as asked (not that the DSP asked for the stop), and the program's exit status
// is not that of an ordinary end.
TEST_F(DspLinkCellularLive, TheRecordingTheOperatorStartsEndsTheProgramWithAMessage)
{
    RunPower([&](CVKAHXTDlg& window, CDialog& d) {
        steps.push_back(Pick(0)); // start the instrument's own recording
        steps.push_back(Acknowledge());
        Press(window, d, 119);
        EXPECT_TRUE(Pump([&] { return d.ModalResult() >= 0; }, 15000)) << window.StatusText();
    });
    EXPECT_NE(std::find(asked.begin(), asked.end(), kRecordingAsAskedText), asked.end());
    EXPECT_EQ(std::find(asked.begin(), asked.end(), kStoppedByDspText), asked.end());
    EXPECT_EQ(g_recordingAskedByOperator.load(), 0) << "taken with the message";
    EXPECT_EQ(g_programExitStatus.load(), ProgramExit::kDspTakenOver);
    g_programExitStatus = ProgramExit::kNormal;
}
