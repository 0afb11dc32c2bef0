// Keys 127..129 of the operator's window against the simulated instrument: the menus by
// record/replay state, the replay command's fields as they reach the instrument, the key
// enabling and the status line while recording and replaying.
#include <gtest/gtest.h>

#include <QMouseEvent>

#include <deque>
#include <filesystem>
#include <functional>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "app/StatusLine.h"
#include "core/CommandCode.h"
#include "core/DefaultSettingsImage.h"
#include "core/RecordReplaySource.h"
#include "core/TestBase.h"
#include "modes/ModeFactories.h"
#include "resources/StringTable.h"
#include "resources/UiGlobals.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"
#include "ui/Multi_SelectionDlg.h"
#include "ui/NumKeyPad_Dlg.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRecordReplayKey = 127, kReplayBackKey = 128, kReplayForwardKey = 129;

std::vector<std::vector<uint8_t>> ReplayCommands(const sim::DspSimulator& dsp)
{
    std::vector<std::vector<uint8_t>> out;
    for (auto& c : CommandsReceived(dsp))
        if (c[1] == CommandCode::kReplay)
            out.push_back(c);
    return out;
}

uint16_t U16At(const std::vector<uint8_t>& p, size_t at) { return uint16_t(p[at] | p[at + 1] << 8); }
uint32_t U32At(const std::vector<uint8_t>& p, size_t at) { return U16At(p, at) | uint32_t(U16At(p, at + 2)) << 16; }

// One main window against one simulator; the dialogs the keys open are answered in turn
// by the queued answers.
class RecordReplayLive : public LiveModeTest {
protected:
    int Answer(CDialog& d) override
    {
        ++dialogsShown_;
        if (steps.empty()) {
            ADD_FAILURE() << "unexpected dialog";
            d.ClickDlgItem(IDCANCEL);
            return d.ModalResult();
        }
        return LiveModeTest::Answer(d);
    }

    // Runs the window; `body` runs once traces are drawn, then the window closes.
    void Run(const std::function<void()>& body)
    {
        LiveModeTest::Run([&](CVKAHXTDlg&, CDialog&) {
            body();
            EXPECT_TRUE(steps.empty()) << "a dialog did not open";
        });
    }

    // Presses a key once the command in flight has been exchanged; returns the replay
    // command it sent (empty when none reached the instrument).
    std::vector<uint8_t> Press(int key)
    {
        EXPECT_TRUE(Pump([&] { return window_->Packet().Code() == 0; }));
        const size_t before = ReplayCommands(*dsp).size();
        Click(key);
        // Once the instrument has the command the packet is freed: either shows it was sent.
        if (window_->Packet().Code() != CommandCode::kReplay && ReplayCommands(*dsp).size() == before)
            return {};
        EXPECT_TRUE(Pump([&] { return ReplayCommands(*dsp).size() > before; }));
        const auto sent = ReplayCommands(*dsp);
        return sent.size() > before ? sent.back() : std::vector<uint8_t>{};
    }
    void Click(int key) { window_->ClickDlgItem(key); }

    // A menu answer: checks the items offered and picks one.
    void AnswerMenu(std::vector<std::string> items, int pick)
    {
        steps.push_back([items, pick](CDialog& d) {
            auto* menu = dynamic_cast<Multi_SelectionDlg*>(&d);
            EXPECT_NE(menu, nullptr);
            if (!menu)
                return IDCANCEL;
            EXPECT_EQ(menu->m_title, "Select an action");
            EXPECT_EQ(std::vector<std::string>(menu->m_items, menu->m_items + menu->m_itemCount), items);
            d.ClickDlgItem(kSelectionFirstKeyId + pick);
            return d.ModalResult();
        });
    }
    // A keypad answer: checks title, limits and starting value, types the digits.
    void AnswerKeypad(std::string title, uint32_t minimum, uint32_t maximum, uint32_t current, std::string typed)
    {
        steps.push_back([=](CDialog& d) {
            auto* pad = dynamic_cast<NumKeyPad_Dlg*>(&d);
            EXPECT_NE(pad, nullptr);
            if (!pad)
                return IDCANCEL;
            EXPECT_EQ(pad->m_title, title);
            EXPECT_EQ(pad->m_kind, NumKeyPadKind::UnsignedInteger);
            EXPECT_EQ(pad->m_minimum, minimum);
            EXPECT_EQ(pad->m_maximum, maximum);
            EXPECT_EQ(pad->m_value, current);
            for (char c : typed)
                d.ClickDlgItem(kNumKeyPadFirstDigitId + (c - '0'));
            d.ClickDlgItem(IDOK);
            return d.ModalResult();
        });
    }

    const RecordReplaySource* Source() const { return dynamic_cast<const RecordReplaySource*>(window_->Mode()); }
    std::string StatusLine() const { return StatusLineText(window_->CurrentStatusLineInputs(window_->Echo())); }
    bool Enabled(int key) const { return window_->GetDlgItem(key)->IsWindowEnabled(); }

    int dialogsShown_ = 0;
};

} // namespace

TEST_F(RecordReplayLive, RecordsStopsReplaysStepsAndJumps)
{
    dsp->SetTraceRate(50);
    Run([&] {
        // The window has loaded its settings by now.
        g_defaultSettings.SetU16(DefaultSettingsImage::kRecordSecondsOffset, 0);
        g_defaultSettings.SetU16(DefaultSettingsImage::kReplayIntervalOffset, 250);
        // Idle: 50 traces per second allow 10000 s; a stored length of 0 is offered as 1 s.
        AnswerKeypad("Number of seconds to record", 1, 10000, 1, "60");
        auto sent = Press(kRecordReplayKey);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[96], 1);
        EXPECT_EQ(U16At(sent, 98), 250);
        EXPECT_EQ(U32At(sent, 100), 3000u);
        EXPECT_EQ(g_defaultSettings.U16(DefaultSettingsImage::kRecordSecondsOffset), 60);
        EXPECT_EQ(window_->ReplayPauseState(), 1);
        for (int key : {107, 111, 114, 119, kReplayBackKey, kReplayForwardKey, IDOK})
            EXPECT_FALSE(Enabled(key)) << key;

        // Recording: the status line counts the traces recorded.
        EXPECT_TRUE(Pump([&] { return Source()->RecordState() == 1 && Source()->RecordIndex() > 0; }));
        EXPECT_EQ(StatusLine().rfind("Recording: ", 0), 0u) << StatusLine();
        AnswerMenu({"Stop Recording", "Continue Recording"}, 1);
        EXPECT_TRUE(Press(kRecordReplayKey).empty()); // continuing sends nothing
        EXPECT_FALSE(Enabled(107));
        AnswerMenu({"Stop Recording", "Continue Recording"}, 0);
        sent = Press(kRecordReplayKey);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[96], 0);
        for (int key : {107, 111, 114, IDOK})
            EXPECT_TRUE(Enabled(key)) << key;
        EXPECT_FALSE(Enabled(kReplayBackKey));
        EXPECT_FALSE(Enabled(kReplayForwardKey));
        EXPECT_TRUE(Pump([&] { return Source()->RecordState() == 0; }));

        // A short recording turns into a replay of its 50 traces.
        AnswerKeypad("Number of seconds to record", 1, 10000, 60, "1");
        sent = Press(kRecordReplayKey);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(U32At(sent, 100), 50u);
        EXPECT_TRUE(Pump([&] { return Source()->RecordState() == 2; }));
        EXPECT_EQ(Source()->RecordTraceCount(), 50u);
        EXPECT_EQ(StatusLine().rfind("Replaying: ", 0), 0u) << StatusLine();

        // Continuous -> by hand: the step keys come on.
        AnswerMenu({"Stop Replaying", "Enter Manual Stop/Go Replaying", "Change Replaying Speed"}, 1);
        sent = Press(kRecordReplayKey);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[96], 2);
        EXPECT_EQ(sent[97], 2);
        EXPECT_EQ(U16At(sent, 98), 0);
        EXPECT_EQ(window_->ReplayPauseState(), 2);
        EXPECT_TRUE(Enabled(kReplayBackKey));
        EXPECT_TRUE(Enabled(kReplayForwardKey));

        // The step keys send one command each and change nothing in the window.
        for (auto [key, subCommand] : {std::pair{kReplayForwardKey, 3}, std::pair{kReplayBackKey, 4}}) {
            sent = Press(key);
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(sent[96], subCommand);
            EXPECT_EQ(window_->ReplayPauseState(), 2);
        }

        // Jump to a trace, within 0..count - 1.
        AnswerMenu({"Stop Replaying", "Enter Continuous Replaying", "Jump to a specific trace"}, 2);
        steps.push_back([&](CDialog& d) {
            auto* pad = dynamic_cast<NumKeyPad_Dlg*>(&d);
            EXPECT_TRUE(pad && pad->m_title == "Enter replaying trace index" && pad->m_minimum == 0 &&
                        pad->m_maximum == 49);
            d.ClickDlgItem(kNumKeyPadFirstDigitId + 7);
            d.ClickDlgItem(IDOK);
            return d.ModalResult();
        });
        sent = Press(kRecordReplayKey);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[96], 5);
        EXPECT_EQ(U32At(sent, 100), 7u);
        EXPECT_TRUE(Pump([&] { return Source()->RecordIndex() == 7; }));
        EXPECT_TRUE(Pump([&] { return StatusLine().rfind("Replaying: 7", 0) == 0; })) << StatusLine();

        // Back to continuous with the stored interval; the step keys go off.
        AnswerMenu({"Stop Replaying", "Enter Continuous Replaying", "Jump to a specific trace"}, 1);
        sent = Press(kRecordReplayKey);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[96], 2);
        EXPECT_EQ(sent[97], 1);
        EXPECT_EQ(U16At(sent, 98), 250);
        EXPECT_FALSE(Enabled(kReplayBackKey));

        // A new interval is stored and sent.
        AnswerMenu({"Stop Replaying", "Enter Manual Stop/Go Replaying", "Change Replaying Speed"}, 2);
        AnswerKeypad("Enter replaying time interval in ms", 0, 1000, 250, "400");
        sent = Press(kRecordReplayKey);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[96], 6);
        EXPECT_EQ(U16At(sent, 98), 400);
        EXPECT_EQ(g_defaultSettings.U16(DefaultSettingsImage::kReplayIntervalOffset), 400);

        AnswerMenu({"Stop Replaying", "Enter Manual Stop/Go Replaying", "Change Replaying Speed"}, 0);
        sent = Press(kRecordReplayKey);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[96], 0);
        EXPECT_EQ(sent[97], 0);
        EXPECT_EQ(window_->ReplayPauseState(), 0);
        EXPECT_TRUE(Enabled(107));
        EXPECT_TRUE(Enabled(IDOK));
        EXPECT_TRUE(Pump([&] { return Source()->RecordState() == 0; }));
        EXPECT_EQ(StatusLine().find("Replaying"), std::string::npos);
    });
}

TEST_F(RecordReplayLive, UnknownTraceRateRecordsNothing)
{
    dsp->SetTraceRate(0);
    Run([&] {
        steps.push_back([](CDialog& d) {
            EXPECT_EQ(dynamic_cast<NumKeyPad_Dlg*>(&d), nullptr); // a message, no entry
            d.ClickDlgItem(IDOK);
            return d.ModalResult();
        });
        EXPECT_TRUE(Press(kRecordReplayKey).empty());
        EXPECT_EQ(dialogsShown_, 1);
        EXPECT_TRUE(ReplayCommands(*dsp).empty());
        EXPECT_EQ(window_->ReplayPauseState(), 0);
        EXPECT_TRUE(Enabled(107));
    });
}

namespace {
void MouseAt(QWidget* w, QEvent::Type type, QPoint at)
{
    const bool press = type == QEvent::MouseButtonPress;
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                  press ? Qt::MouseButtons(Qt::LeftButton) : Qt::MouseButtons(Qt::NoButton), Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}
} // namespace

// While a recording is replayed, a tap on the graph pauses and resumes it and a drag
// seeks through it, wrapping at its ends.
TEST_F(RecordReplayLive, TapPausesAndDragSeeksTheReplay)
{
    dsp->SetTraceRate(50);
    Run([&] {
        g_defaultSettings.SetU16(DefaultSettingsImage::kReplayIntervalOffset, 250);
        AnswerKeypad("Number of seconds to record", 1, 10000, 1, "1");
        ASSERT_FALSE(Press(kRecordReplayKey).empty());
        ASSERT_TRUE(Pump([&] { return Source()->RecordState() == 2; }));
        QWidget* w = window_->Widget();
        const CRect graph = window_->Mode()->MainGraph();
        const QPoint centre((graph.left + graph.right) / 2, (graph.top + graph.bottom) / 2);
        auto gesture = [&](QPoint to) {
            EXPECT_TRUE(Pump([&] { return window_->Packet().Code() == 0; }));
            const size_t before = ReplayCommands(*dsp).size();
            MouseAt(w, QEvent::MouseButtonPress, centre);
            MouseAt(w, QEvent::MouseButtonRelease, to);
            EXPECT_TRUE(Pump([&] { return ReplayCommands(*dsp).size() > before; }));
            return ReplayCommands(*dsp).back();
        };

        auto sent = gesture(centre);
        EXPECT_EQ(sent[96], 2);
        EXPECT_EQ(sent[97], 2) << "paused";
        EXPECT_TRUE(Enabled(kReplayBackKey));
        sent = gesture(centre);
        EXPECT_EQ(sent[96], 2);
        EXPECT_EQ(sent[97], 1) << "running again";
        EXPECT_EQ(U16At(sent, 98), 250);
        EXPECT_FALSE(Enabled(kReplayBackKey));

        // A drag of 80 pixels to the right seeks 80 traces back: wrapped into 0..49.
        const uint32_t index = Source()->RecordIndex();
        sent = gesture(centre + QPoint(80, 0));
        EXPECT_EQ(sent[96], 5);
        const uint32_t expected = uint32_t(((int64_t(index) + 80) % 50 + 50) % 50);
        // The replay moves on meanwhile: the index sought is near the expected one.
        const uint32_t got = U32At(sent, 100);
        EXPECT_LT(std::min((got + 50 - expected) % 50, (expected + 50 - got) % 50), 5u);
    });
}

// Key 127 while the display is paused: a paused display reads no results and would never
// learn that the instrument records, so the display runs again with the recording, and
// the operator can pause and resume once it has stopped.
TEST_F(RecordReplayLive, RecordingAskedForWhilePausedRunsTheDisplayAgain)
{
    dsp->SetTraceRate(50);
    const std::string paused = LoadUiString(4796);
    Run([&] {
        g_defaultSettings.SetU16(DefaultSettingsImage::kRecordSecondsOffset, 0);
        Click(IDOK);
        ASSERT_EQ(window_->StatusText(), paused);
        EXPECT_FALSE(Enabled(107));
        EXPECT_TRUE(Enabled(kRecordReplayKey));

        AnswerKeypad("Number of seconds to record", 1, 10000, 1, "60");
        const auto sent = Press(kRecordReplayKey);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[96], 1);
        EXPECT_NE(window_->StatusText(), paused);
        EXPECT_TRUE(Pump([&] { return Source()->RecordState() == 1 && Source()->RecordIndex() > 0; }));
        EXPECT_EQ(StatusLine().rfind("Recording: ", 0), 0u) << StatusLine();
        EXPECT_FALSE(Enabled(IDOK)) << "no pause while recording";

        AnswerMenu({"Stop Recording", "Continue Recording"}, 0);
        ASSERT_FALSE(Press(kRecordReplayKey).empty());
        EXPECT_TRUE(Pump([&] { return Source()->RecordState() == 0 && Enabled(IDOK) && Enabled(107); }));
        Click(IDOK);
        EXPECT_EQ(window_->StatusText(), paused);
        Click(IDOK);
        EXPECT_NE(window_->StatusText(), paused);
        EXPECT_TRUE(Enabled(107));
    });
}

// Replay+ pressed ten times, 10 ms apart, against an instrument that answers each command
// 20 ms late: no press is lost, the replay index moves by ten.
TEST_F(RecordReplayLive, ReplayStepsWaitTheirTurnAndNoneIsLost)
{
    dsp->SetTraceRate(50);
    Run([&] {
        AnswerKeypad("Number of seconds to record", 1, 10000, 1, "1");
        ASSERT_FALSE(Press(kRecordReplayKey).empty());
        ASSERT_TRUE(Pump([&] { return Source()->RecordState() == 2; }));
        AnswerMenu({"Stop Replaying", "Enter Manual Stop/Go Replaying", "Change Replaying Speed"}, 1);
        ASSERT_FALSE(Press(kRecordReplayKey).empty());
        ASSERT_TRUE(Enabled(kReplayForwardKey));
        // Stepping by hand: the index stands still between the steps.
        ASSERT_TRUE(Pump([&] {
            const uint32_t index = Source()->RecordIndex();
            Pump([] { return false; }, 200);
            return Source()->RecordIndex() == index;
        }));
        const uint32_t start = Source()->RecordIndex();
        const size_t before = ReplayCommands(*dsp).size();

        dsp->SetCommandDelay(20);
        for (int i = 0; i < 10; ++i) {
            Click(kReplayForwardKey);
            Pump([] { return false; }, 10);
        }
        EXPECT_TRUE(Pump([&] { return ReplayCommands(*dsp).size() >= before + 10; }));
        int forward = 0;
        const auto sent = ReplayCommands(*dsp);
        for (size_t i = before; i < sent.size(); ++i)
            forward += sent[i][96] == 3;
        EXPECT_EQ(forward, 10);
        EXPECT_TRUE(Pump([&] { return Source()->RecordIndex() == (start + 10) % 50; }))
            << Source()->RecordIndex() << " from " << start;
        dsp->SetCommandDelay(0);
    });
}

// A mode change during a replay: the instrument goes on replaying, and in every mode the
// keys and the status line agree: "Replaying" with the measurement keys and the pause at
// rest, or neither.
TEST_F(RecordReplayLive, AfterAModeChangeDuringAReplayKeysAndStatusLineAgree)
{
    dsp->SetTraceRate(50);
    Run([&] {
        AnswerKeypad("Number of seconds to record", 1, 10000, 1, "1");
        ASSERT_FALSE(Press(kRecordReplayKey).empty());
        ASSERT_TRUE(Pump([&] { return Source()->RecordState() == 2; }));
        auto agree = [&] {
            const bool replaying = StatusLine().rfind("Replaying: ", 0) == 0;
            return replaying ? !Enabled(107) && !Enabled(114) && !Enabled(IDOK) : Enabled(107) && Enabled(IDOK);
        };
        auto agreeOverResults = [&](const std::string& where) {
            Settle(3);
            EXPECT_TRUE(Pump(agree)) << where << ": " << StatusLine();
            // ... and stay so while results come.
            for (int i = 0; i < 5; ++i) {
                Settle(1);
                EXPECT_TRUE(agree()) << where << ": " << StatusLine();
            }
        };
        agreeOverResults("analyser");
        EXPECT_EQ(StatusLine().rfind("Replaying: ", 0), 0u) << StatusLine();

        for (int mode : {1, 0}) {
            EXPECT_TRUE(Pump([&] { return window_->Packet().Code() == 0; }));
            const size_t starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
            ASSERT_TRUE(ChooseMode(*window_, mode, [&] {
                return window_->Packet().ModeId() == mode && window_->Measuring() &&
                       CommandsWithCode(*dsp, CommandCode::kStart).size() > starts;
            }));
            agreeOverResults("mode " + std::to_string(mode));
        }
        // Back in the analyser the replay can be stopped, and the keys come back.
        EXPECT_EQ(StatusLine().rfind("Replaying: ", 0), 0u) << StatusLine();
        AnswerMenu({"Stop Replaying", "Enter Manual Stop/Go Replaying", "Change Replaying Speed"}, 0);
        ASSERT_FALSE(Press(kRecordReplayKey).empty());
        EXPECT_TRUE(Pump([&] { return Source()->RecordState() == 0 && Enabled(107) && Enabled(IDOK); }));
        EXPECT_TRUE(agree());
    });
}
