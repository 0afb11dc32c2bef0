// The operator picks continuous DPX from the mode menu and taps the status key while the
// run stops and the next one starts: the instrument falls silent at the stop or at the
// start, for a moment or for longer than their resends last, or it is healthy but answers
// late. The thread at work keeps the link to itself (no handshake goes out beside its
// resends), the window stays live, the picked mode runs once the instrument answers, and
// a signal ends the window within 2 s.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "core/CommandCode.h"
#include "core/DeviceInfoBlock.h"
#include "core/DspLink.h"
#include "core/WindowMessages.h"
#include "modes/spectrum/DPX_cont.h"
#include "platform/Clock.h"
#include "resources/StringTable.h"
#include "sim/BootImage.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"

namespace {
constexpr int kDpxItem = 2;
constexpr int kEndWithinMs = 2000;

const std::string& ReconnectNotice()
{
    static const std::string text = LoadUiString(3568);
    return text;
}

DPX_cont* Dpx(CVKAHXTDlg& window) { return dynamic_cast<DPX_cont*>(window.Mode()); }

struct TapCase {
    const char* name;
    uint8_t silentAt;  // the instrument falls silent as this command arrives (0: never)
    int silenceMs;     // for this long; 0: until every resend of it has gone unanswered
    int answerDelayMs; // a healthy instrument that answers this late
};

void PrintTo(const TapCase& c, std::ostream* out) { *out << c.name; }

// Where the first handshake after `from` stands among the commands, or their count.
size_t FirstHandshakeFrom(const std::vector<std::vector<uint8_t>>& commands, size_t from)
{
    for (size_t i = from; i < commands.size(); ++i)
        if (commands[i][1] == CommandCode::kTimeSync)
            return i;
    return commands.size();
}
} // namespace

class StatusKeyLive : public LiveModeTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(StatusKeyLive, TheTapStartsNoSecondBootAndThePickedModeRuns)
{
    const TapCase c = GetParam();
    int64_t closeAskedMs = 0;
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        const size_t commandsBefore = CommandsReceived(*dsp).size();
        const size_t stopsBefore = CommandCount(*dsp, CommandCode::kStop);
        const size_t startsBefore = CommandCount(*dsp, CommandCode::kStart);
        if (c.silentAt != 0)
            dsp->SilenceAtCommand(c.silentAt, c.silenceMs); // 0: until switched off
        if (c.answerDelayMs > 0)
            dsp->SetAnswerDelay(c.answerDelayMs);
        bool noticeShown = false;
        auto watch = [&] { noticeShown = noticeShown || window.StatusText() == ReconnectNotice(); };
        int taps = 0;
        auto tap = [&] {
            watch();
            taps += d.ClickDlgItem(IDOK) ? 1 : 0;
        };

        steps.push_back(Pick(kDpxItem));
        window.OnCommand(120);
        EXPECT_TRUE(steps.empty());
        // The operator taps as the stop reaches the instrument (no run can start before it is
        // answered) and while the command the instrument is silent at, or the slow one's
        // start, waits for its answer: a moment after it arrived, and once the window has
        // said that the instrument does not answer.
        ASSERT_TRUE(Pump([&] { return CommandCount(*dsp, CommandCode::kStop) > stopsBefore; }));
        tap();
        const uint8_t waiting = c.silentAt != 0 ? c.silentAt : uint8_t(CommandCode::kStart);
        const size_t waitingBefore = waiting == CommandCode::kStop ? stopsBefore : startsBefore;
        ASSERT_TRUE(Pump([&] {
            watch();
            return CommandCount(*dsp, waiting) > waitingBefore;
        }, 20000));
        tap();
        const int momentMs = std::min(c.silenceMs > 0 ? c.silenceMs : c.answerDelayMs, 1000) / 2;
        if (momentMs > 0) {
            Pump([&] {
                watch();
                return false;
            }, momentMs);
            tap();
        } else {
            ASSERT_TRUE(Pump([&] { return window.StatusText() == ReconnectNotice(); }, 3 * DspLink::kResendIntervalMs))
                << window.StatusText();
            tap();
        }
        EXPECT_GE(taps, 1) << "the status key could be tapped";

        if (c.silentAt != 0 && c.silenceMs == 0) {
            // Every resend went unanswered: the window looks for the instrument, and only
            // now does a handshake go out.
            ASSERT_TRUE(Pump([&] {
                const auto commands = CommandsReceived(*dsp);
                return FirstHandshakeFrom(commands, commandsBefore) < commands.size();
            }, DspLink::kMaxSends * DspLink::kResendIntervalMs + 5000))
                << window.StatusText();
            const auto commands = CommandsReceived(*dsp);
            const size_t firstHandshake = FirstHandshakeFrom(commands, commandsBefore);
            size_t sends = 0;
            for (size_t i = commandsBefore; i < commands.size(); ++i)
                if (commands[i][1] == c.silentAt) {
                    ++sends;
                    EXPECT_LT(i, firstHandshake) << "a handshake went out before the resends ended";
                }
            std::string codes;
            for (size_t i = commandsBefore; i < commands.size(); ++i)
                codes += std::to_string(commands[i][1]) + " ";
            EXPECT_EQ(sends, size_t(DspLink::kMaxSends)) << codes;
            tap();
            // Still open, still saying so, no run, for as long as the instrument is silent.
            EXPECT_FALSE(Pump([&] {
                tap();
                return window.ModalResult() >= 0 || window.StatusText() != ReconnectNotice() || window.Measuring();
            }, 4000))
                << window.StatusText();
            dsp->SetSilent(false);
        }

        ASSERT_TRUE(Pump([&] {
            watch();
            return Dpx(window) && window.Measuring() && window.StatusText() == "Running";
        }, 30000))
            << window.StatusText();
        EXPECT_TRUE(Redrawn(window, 3));
        const auto starts = CommandsWithCode(*dsp, CommandCode::kStart);
        ASSERT_GT(starts.size(), startsBefore);
        EXPECT_EQ(starts.back()[2], DPX_cont::kModeId);
        if (c.silentAt == 0 || c.silenceMs > 0) {
            // One owner of the link throughout: no handshake beside the stop and the start.
            const auto commands = CommandsReceived(*dsp);
            EXPECT_EQ(FirstHandshakeFrom(commands, commandsBefore), commands.size());
        }
        if (c.silentAt == 0) {
            EXPECT_FALSE(noticeShown) << "a slow instrument is no lost one";
            EXPECT_EQ(starts.size(), startsBefore + 1) << "one start";
        }
        EXPECT_TRUE(Redrawn(window, 3)) << "the window stays live";
        EXPECT_LT(window.ModalResult(), 0) << "the window never ends by itself";

        closeAskedMs = SteadyMilliseconds();
        window.CloseOnRequest(); // what the program does on a signal
    });
    EXPECT_LT(SteadyMilliseconds() - closeAskedMs, kEndWithinMs);
}

INSTANTIATE_TEST_SUITE_P(
    Taps, StatusKeyLive,
    ::testing::Values(TapCase{"StopSilentForAMoment", CommandCode::kStop, 1500, 0},
                      TapCase{"StopSilentBeyondItsResends", CommandCode::kStop, 0, 0},
                      TapCase{"StartSilentForAMoment", CommandCode::kStart, 1500, 0},
                      TapCase{"StartSilentBeyondItsResends", CommandCode::kStart, 0, 0},
                      TapCase{"SlowInstrument", 0, 0, 1500}),
    [](const ::testing::TestParamInfo<TapCase>& info) { return std::string(info.param.name); });

// A window opened again (after a new address or ADC clock) has found the instrument, whose
// handshakes then go unanswered while the boot waits for it: the operator picks continuous
// DPX from the mode menu (which the instrument's last information offers) and taps the
// status key meanwhile. No run starts beside the boot, and the first run, once the
// instrument answers, is DPX's.
class StatusKeyAtStartUp : public LiveModeTest {};

TEST_F(StatusKeyAtStartUp, APickWhileTheBootWaitsRunsWhenTheDspAnswers)
{
    DeviceInfoBlock known;
    const auto reported = dsp->DeviceInfo();
    std::copy(reported.begin(), reported.end(), known.bytes.begin());
    g_deviceInfo.Set(known);
    std::atomic<int> handshakeAnswers{0};
    std::atomic<bool> hold{true};
    dsp->SetReplyFilter([&](std::vector<uint8_t> r) {
        const bool handshakeAnswer = r.size() == 36 && r[3] == 0;
        if (handshakeAnswer && ++handshakeAnswers > 1 && hold.load())
            return std::vector<std::vector<uint8_t>>{}; // the start-up search's one passes
        return std::vector<std::vector<uint8_t>>{r};
    });
    CVKAHXTDlg window(dsp->Address(), guiType, false);
    window.Connection().port = dsp->Port();
    window.Connection().localPort = 0;
    int64_t closeAskedMs = 0;
    ScopedModalResponder responder([&](CDialog& d) {
        if (&d != &window)
            return Answer(d);
        d.Widget()->show();
        // The boot's handshake went unanswered: it owns the link.
        EXPECT_TRUE(Pump([&] { return handshakeAnswers.load() >= 2; })) << window.StatusText();
        steps.push_back(Pick(kDpxItem));
        window.OnCommand(120);
        EXPECT_TRUE(steps.empty());
        d.ClickDlgItem(IDOK);
        Pump([] { return false; }, 300);
        EXPECT_EQ(CommandCount(*dsp, CommandCode::kStart), 0u) << "no run beside the boot";
        hold = false;
        EXPECT_TRUE(Pump([&] { return Dpx(window) && window.Measuring() && window.StatusText() == "Running"; }, 15000))
            << window.StatusText();
        EXPECT_TRUE(Redrawn(window, 3));
        const auto starts = CommandsWithCode(*dsp, CommandCode::kStart);
        EXPECT_EQ(starts.size(), 1u) << "one start, the picked mode's";
        if (!starts.empty()) {
            EXPECT_EQ(starts[0][2], DPX_cont::kModeId);
        }
        closeAskedMs = SteadyMilliseconds();
        window.CloseOnRequest();
        Pump([&] { return d.ModalResult() >= 0; }, kEndWithinMs);
        return d.ModalResult();
    });
    window.DoModal();
    EXPECT_LT(SteadyMilliseconds() - closeAskedMs, kEndWithinMs);
}

// The window waits for the operator after a stop, and the instrument it measured with has
// fallen silent meanwhile: the status key resumes, and the instrument is looked for as
// long as the operator leaves the window open (the first boot's give-up, shortened here
// from minutes, ends nothing). Once it answers, the run goes on, and a signal ends the
// window within 2 s.
struct ResumeCase {
    const char* name;
    bool frozen; // the instrument's stop request froze the window; else a plain stop
};

void PrintTo(const ResumeCase& c, std::ostream* out) { *out << c.name; }

class ResumeAgainstASilentDsp : public LiveModeTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(ResumeAgainstASilentDsp, TheWindowLooksForItAndNeverEndsByItself)
{
    const ResumeCase c = GetParam();
    constexpr int kFirstBootGivesUpAfter = 1; // a handshake: about 2 s, then 5 s of its text
    int64_t closeAskedMs = 0;
    g_programExitStatus = ProgramExit::kNormal;
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        window.SetStartUpHandshakeLimitForTesting(kFirstBootGivesUpAfter);
        if (c.frozen) {
            DeviceInfoBlock info = g_deviceInfo.Get();
            info.bytes[0x13] = 1;
            g_deviceInfo.Set(info);
            window.PostWindowMessage(WindowMessage::MSG_STOP_REQUEST);
        } else {
            window.StopMeasurement(StopReason::kStopped);
        }
        const std::string waiting = c.frozen ? "GUI frozen. Click here to resume." : "Stopped. Click here to resume.";
        ASSERT_TRUE(Pump([&] { return window.StatusText() == waiting; })) << window.StatusText();
        const size_t startsBefore = CommandCount(*dsp, CommandCode::kStart);
        dsp->SetSilent(true);
        ASSERT_TRUE(d.ClickDlgItem(IDOK)) << "the status key resumes";
        bool gaveUp = false;
        EXPECT_FALSE(Pump([&] {
            gaveUp = gaveUp || window.StatusText() == "DSP incommunicado.";
            return window.ModalResult() >= 0;
        }, 10000))
            << "the window ended by itself";
        EXPECT_FALSE(gaveUp);
        EXPECT_EQ(window.StatusText(), ReconnectNotice());
        EXPECT_EQ(g_programExitStatus.load(), ProgramExit::kNormal);
        EXPECT_EQ(CommandCount(*dsp, CommandCode::kStart), startsBefore) << "no run into the silence";

        dsp->SetSilent(false);
        EXPECT_TRUE(Pump([&] { return window.Measuring() && window.StatusText() == "Running"; }, 15000))
            << window.StatusText();
        EXPECT_TRUE(Redrawn(window, 3));
        EXPECT_LT(window.ModalResult(), 0);
        closeAskedMs = SteadyMilliseconds();
        window.CloseOnRequest(); // what the program does on a signal
    });
    EXPECT_LT(SteadyMilliseconds() - closeAskedMs, kEndWithinMs);
}

INSTANTIATE_TEST_SUITE_P(Stops, ResumeAgainstASilentDsp,
                         ::testing::Values(ResumeCase{"PlainStop", false}, ResumeCase{"StopRequestFroze", true}),
                         [](const ::testing::TestParamInfo<ResumeCase>& info) { return std::string(info.param.name); });

// The operator asks for "Reset and Relaunch" while a command's resends wait for a DSP that
// has fallen silent, and picks continuous DPX from the mode menu before the run has ended:
// the pick does not undo the relaunch. The window ends for it once the run has, and no run
// of the picked mode starts.
class PickDuringARelaunch : public LiveModeTest {};

TEST_F(PickDuringARelaunch, TheRelaunchStands)
{
    constexpr int kRelaunchItem = 17;
    g_restartCode = RestartCode::kEnd;
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        const size_t startsBefore = CommandCount(*dsp, CommandCode::kStart);
        const size_t averagingBefore = CommandCount(*dsp, CommandCode::kAveraging);
        dsp->SilenceAtCommand(CommandCode::kAveraging, 4000);
        window.Packet().QueueCommand(CommandCode::kAveraging, 9);
        ASSERT_TRUE(Pump([&] { return CommandCount(*dsp, CommandCode::kAveraging) > averagingBefore; }));
        steps.push_back(Pick(kRelaunchItem));
        window.OnCommand(120);
        steps.push_back(Pick(kDpxItem));
        window.OnCommand(120);
        EXPECT_TRUE(steps.empty());
        EXPECT_TRUE(Pump([&] { return d.ModalResult() >= 0; }, 20000)) << window.StatusText();
        EXPECT_EQ(g_restartCode.load(), RestartCode::kRelaunchVka);
        EXPECT_EQ(CommandCount(*dsp, CommandCode::kStart), startsBefore) << "no run of the picked mode";
    });
    g_restartCode = RestartCode::kEnd;
}

// The status key resumes a stopped window whose instrument has fallen silent meanwhile,
// tapped twice, and while the window looks for it the operator ends the window (Escape,
// a signal, "Reset and Relaunch") or picks another mode. The end comes within 2 s and
// starts no run; the pick runs once the instrument answers. An instrument that rebooted
// meanwhile is booted again by the resume, and the run goes on.
enum class DuringResume { kEscape, kSignal, kRelaunch, kPickDpx, kRebooted };

struct ResumeEndCase {
    const char* name;
    DuringResume what;
};

void PrintTo(const ResumeEndCase& c, std::ostream* out) { *out << c.name; }

class ActDuringAResume : public LiveModeTest, public ::testing::WithParamInterface<ResumeEndCase> {};

TEST_P(ActDuringAResume, TheWindowEndsOrRunsAsAsked)
{
    constexpr int kRelaunchItem = 17;
    const ResumeEndCase c = GetParam();
    int64_t endAskedMs = 0;
    g_restartCode = RestartCode::kEnd;
    g_programExitStatus = ProgramExit::kNormal;
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        window.StopMeasurement(StopReason::kStopped);
        ASSERT_TRUE(Pump([&] { return window.StatusText() == "Stopped. Click here to resume."; }))
            << window.StatusText();
        const size_t startsBefore = CommandCount(*dsp, CommandCode::kStart);
        const size_t handshakesBefore = CommandCount(*dsp, CommandCode::kTimeSync);
        if (c.what == DuringResume::kRebooted) {
            const auto image = sim::MakeBootImageFile(20, 256, 3);
            std::ofstream("RF_DSP.bin", std::ios::binary)
                .write(reinterpret_cast<const char*>(image.data()), long(image.size()));
            dsp->Reboot();
        } else {
            dsp->SetSilent(true);
        }
        ASSERT_TRUE(d.ClickDlgItem(IDOK)) << "the status key resumes";
        d.ClickDlgItem(IDOK); // a second tap at once
        // A silent instrument is looked for: a handshake and then another.
        const size_t handshakesSeen = c.what == DuringResume::kRebooted ? 0 : 1;
        ASSERT_TRUE(Pump([&] { return CommandCount(*dsp, CommandCode::kTimeSync) > handshakesBefore + handshakesSeen; },
                         15000))
            << window.StatusText();
        endAskedMs = SteadyMilliseconds();
        switch (c.what) {
        case DuringResume::kEscape:
            window.OnCancel();
            break;
        case DuringResume::kSignal:
            window.CloseOnRequest();
            break;
        case DuringResume::kRelaunch:
            steps.push_back(Pick(kRelaunchItem));
            window.OnCommand(120);
            EXPECT_TRUE(steps.empty());
            break;
        case DuringResume::kRebooted:
            ASSERT_TRUE(Pump([&] { return window.Measuring() && window.StatusText() == "Running"; }, 30000))
                << window.StatusText();
            EXPECT_EQ(CommandCount(*dsp, CommandCode::kStart), startsBefore + 1);
            EXPECT_TRUE(Redrawn(window, 3));
            endAskedMs = SteadyMilliseconds();
            window.CloseOnRequest();
            return;
        case DuringResume::kPickDpx:
            steps.push_back(Pick(kDpxItem));
            window.OnCommand(120);
            EXPECT_TRUE(steps.empty());
            dsp->SetSilent(false);
            ASSERT_TRUE(Pump([&] { return Dpx(window) && window.Measuring() && window.StatusText() == "Running"; },
                             30000))
                << window.StatusText();
            EXPECT_TRUE(Redrawn(window, 3));
            EXPECT_EQ(CommandsWithCode(*dsp, CommandCode::kStart).back()[2], DPX_cont::kModeId);
            endAskedMs = SteadyMilliseconds();
            window.CloseOnRequest();
            return;
        }
        EXPECT_TRUE(Pump([&] { return window.ModalResult() >= 0; }, kEndWithinMs)) << window.StatusText();
        EXPECT_EQ(CommandCount(*dsp, CommandCode::kStart), startsBefore) << "no run after the end";
    });
    EXPECT_LT(SteadyMilliseconds() - endAskedMs, kEndWithinMs) << "the window's threads ended";
    EXPECT_EQ(g_restartCode.load(), c.what == DuringResume::kRelaunch ? RestartCode::kRelaunchVka : RestartCode::kEnd);
    EXPECT_EQ(g_programExitStatus.load(), ProgramExit::kNormal);
    g_restartCode = RestartCode::kEnd;
}

INSTANTIATE_TEST_SUITE_P(Acts, ActDuringAResume,
                         ::testing::Values(ResumeEndCase{"Escape", DuringResume::kEscape},
                                           ResumeEndCase{"Signal", DuringResume::kSignal},
                                           ResumeEndCase{"Relaunch", DuringResume::kRelaunch},
                                           ResumeEndCase{"PickDpx", DuringResume::kPickDpx},
                                           ResumeEndCase{"DspRebooted", DuringResume::kRebooted}),
                         [](const ::testing::TestParamInfo<ResumeEndCase>& info) { return std::string(info.param.name); });
