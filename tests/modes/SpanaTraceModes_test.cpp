// The trace mode key, the sync trigger key and the click on the graph: what they write
// into the command packet and which command they queue.
#include "core/CommandCode.h"
#include "core/DefaultSettingsImage.h"
#include "core/DisplayState.h"
#include "tests/modes/SpanaTraceSupport.h"
#include "ui/NumKeyPad_Dlg.h"

namespace {

// Scans the records from the newest, so the last enable or disable of the key decides; a key that
// was never recorded fails the test.
bool Enabled(const RecordingMainWindow& w, int key)
{
    for (auto it = w.enabledKeys.rbegin(); it != w.enabledKeys.rend(); ++it)
        if (it->first == key)
            return it->second;
    ADD_FAILURE() << "key " << key << " was never enabled or disabled";
    return false;
}

TEST_F(SpanaTraceTest, TraceModeChoiceWritesTheInstrumentFieldsAndQueuesTheCommand)
{
    // Sets the default averaging so that returning to the single trace can be seen writing 37 at
    // offset 142, while the other modes write 1.
    g_defaultSettings.SetU16(DefaultSettingsImage::kAveragingOffset, 37);
    struct Case {
        int from, choice;
        uint8_t detector;
        uint16_t averaging;
        const char* caption;
    } const cases[] = {
        {0, 1, 0, 1, "Trace Mode\n3-trace"},
        {1, 2, 3, 1, "Trace Mode\nPositive Peak"},
        {0, 3, 3, 1, "Trace Mode\nNegative Peak"},
        {2, 0, 0, 37, "Trace Mode\nSingle Trace"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        // Sets the starting mode directly, so each case opens the dialog from its own `from`
        // value.
        mode->SetTraceMode(uint8_t(c.from));
        packet.ClearCommand();
        window = RecordingMainWindow();
        // Cleared so that the 255 checked below can only come from this choice.
        g_redrawRequest = 0;
        int shownChoice = 0;
        Answer({[&](CDialog& d) {
            EXPECT_EQ(d.GetWindowText(), "Make a choice");
            EXPECT_EQ(d.GetDlgItem(kSelectionFirstKeyId + 1)->GetWindowText(), "3-trace: Min-Max-Hold+Real-time");
            shownChoice = dynamic_cast<Multi_SelectionDlg&>(d).m_currentChoice;
            return Choose(c.choice)(d);
        }});
        std::string caption;
        EXPECT_EQ(mode->OnSoftKey11(caption), 1);
        // The list marks the current mode one-based.
        EXPECT_EQ(shownChoice, c.from + 1);
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(mode->TraceMode(), c.choice);
        EXPECT_EQ(packet.Byte(140), c.choice);
        EXPECT_EQ(packet.Byte(141), c.detector);
        EXPECT_EQ(packet.U16(142), c.averaging);
        EXPECT_EQ(packet.Code(), CommandCode::kTraceMode);
        EXPECT_EQ(g_redrawRequest.load(), 255);
        // Key 111 stays enabled for modes 0 and 1 only, and key 118 for the single trace only.
        EXPECT_EQ(Enabled(window, 111), c.choice < 2);
        EXPECT_EQ(Enabled(window, 118), c.choice == 0);
        EXPECT_EQ(window.KeysRefreshed(), std::vector<int>{111});
    }

    // The same choice again, or Cancel, changes nothing.
    packet.ClearCommand();
    // The mode is 0 after the last case, so choosing 0 again or cancelling returns 0 and queues no
    // command.
    for (auto answer : {Choose(0), Cancel()}) {
        Answer({answer});
        std::string caption;
        EXPECT_EQ(mode->OnSoftKey11(caption), 0);
        EXPECT_EQ(packet.Code(), 0);
    }
    ClearModalResponder();
}

// In the three-trace mode the markers read the maximum hold.
TEST_F(SpanaTraceTest, MarkersOfTheThreeTraceModeReadTheMaximum)
{
    Answer({Choose(1)});
    std::string caption;
    ASSERT_EQ(mode->OnSoftKey11(caption), 1);
    ClearModalResponder();
    // The holds start over with the first results after the change.
    while (int8_t(g_redrawRequest.load()) < 1)
        Feed(-80.0);
    // Once the redraw request, read as a signed byte, reaches 1 (the 255 from the choice reads as
    // −1), point 200 gets −10 and then −50 dB. The maximum hold keeps −10, and 850000 + 200 × 125
    // kHz puts the marker at 875 MHz.
    Feed(-80.0, {{200, -10.0}});
    Feed(-80.0, {{200, -50.0}});
    EXPECT_EQ(mode->GetMarkerText(0, 200), "M1: -10.0dBm @ 875.000000MHz");
}

TEST_F(SpanaTraceTest, GraphClickMovesTheSyncTriggerOrRestartsTheAveraging)
{
    // Before a period is set, a click queues kAveraging with the averaging count 16 as its
    // argument.
    packet.SetSetting(Settings::kAveragingCount, 16);
    mode->OnGraphClick(500, 300);
    EXPECT_EQ(packet.Code(), CommandCode::kAveraging);
    EXPECT_EQ(packet.Argument(), 16u);
    packet.ClearCommand();

    // A nonzero period turns the same click into a sync trigger move written at offset 110, and
    // each status line carries a running count.
    packet.SetByte(109, 7);
    mode->OnGraphClick(500, 300);
    EXPECT_EQ(packet.Code(), CommandCode::kSyncTriggerMove);
    EXPECT_EQ(packet.U16(110), 700);
    packet.ClearCommand();
    mode->OnGraphClick(500, 300);
    EXPECT_EQ(window.statusTexts, (std::vector<std::string>{"Averaging Reset count=0", "Sync trigger move count=1",
                                                            "Sync trigger move count=2"}));

    // Without a period, only the single trace restarts its averaging.
    packet.ClearCommand();
    packet.SetByte(109, 0);
    mode->SetTraceMode(2);
    mode->OnGraphClick(500, 300);
    EXPECT_EQ(packet.Code(), 0);
}

// Types a value on the keypad and presses OK.
std::function<int(CDialog&)> Type(const std::string& digits)
{
    // Each digit is clicked as kNumKeyPadFirstDigitId plus its value before OK, and the range
    // label must not be empty.
    return [digits](CDialog& d) {
        EXPECT_EQ(d.GetDlgItem(kNumKeyPadRangeId)->GetWindowText().empty(), false);
        for (char c : digits)
            d.ClickDlgItem(kNumKeyPadFirstDigitId + (c - '0'));
        d.ClickDlgItem(IDOK);
        return d.ModalResult();
    };
}

TEST_F(SpanaTraceTest, SyncTriggerPeriodEntry)
{
    EXPECT_EQ(mode->GetSoftKeyText(119), "SyncTrig: No");
    struct Case {
        const char* digits;
        uint8_t period;
        const char* status; // empty: unchanged, nothing queued
    } const cases[] = {
        {"12", 12, "SA in sync trigger mode"},
        {"99", 30, "SA in sync trigger mode"}, // clamped to 30 ms
        {"30", 30, ""},
        {"0", 0, "SA Running"},
    };
    // The cases run in order, so 30 arrives after 99 has already been clamped to 30 and changes
    // nothing; 0 switches the trigger off and sets the caption back to No.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digits);
        packet.ClearCommand();
        window = RecordingMainWindow();
        std::string title;
        Answer({[&](CDialog& d) {
            title = d.GetWindowText();
            return Type(c.digits)(d);
        }});
        std::string caption;
        // The key returns 1 even when the period is unchanged.
        EXPECT_EQ(mode->OnSoftKey13(caption), 1);
        EXPECT_EQ(title, "Set Trigger Period in ms (0 means \"OFF\")");
        EXPECT_EQ(packet.Byte(109), c.period);
        EXPECT_EQ(caption, c.period ? "SyncTrig: " + std::to_string(c.period) : std::string("SyncTrig: No"));
        if (*c.status) {
            EXPECT_EQ(packet.Code(), CommandCode::kSyncTriggerPeriod);
            EXPECT_EQ(window.statusTexts, std::vector<std::string>{c.status});
        } else {
            EXPECT_EQ(packet.Code(), 0);
            EXPECT_TRUE(window.statusTexts.empty());
        }
    }
    ClearModalResponder();
}

TEST_F(SpanaTraceTest, DemodulationDetectionToggleWhereTheInstrumentHasIt)
{
    // With demodulation detection available, key 119 first offers a list. Item 0 is the sync
    // trigger; item 1 toggles kModDetOn, queues kApplySetup and rewrites the second caption line.
    SetSetup(SpectrumSetup::kModDetAvailable, 1);
    packet.SetByte(109, 5);
    EXPECT_EQ(mode->GetSoftKeyText(119), "SyncTrig: 5\nModDet: Off");
    // Starting from off, the first pass turns detection on and the second turns it off again.
    for (uint32_t expectedOn : {1u, 0u}) {
        packet.ClearCommand();
        Answer({[&](CDialog& d) {
            EXPECT_EQ(d.GetDlgItem(kSelectionFirstKeyId)->GetWindowText(), "Sync trigger (5)");
            EXPECT_EQ(d.GetDlgItem(kSelectionFirstKeyId + 1)->GetWindowText(),
                      expectedOn ? "Turn ON Demod Detection" : "Turn OFF Demod Detection");
            return Choose(1)(d);
        }});
        std::string caption;
        EXPECT_EQ(mode->OnSoftKey13(caption), 1);
        EXPECT_EQ(Setup(SpectrumSetup::kModDetOn), expectedOn);
        EXPECT_EQ(packet.Code(), CommandCode::kApplySetup);
        EXPECT_EQ(caption, expectedOn ? "SyncTrig: 5\nModDet: On" : "SyncTrig: 5\nModDet: Off");
    }
    // The first item opens the period keypad.
    packet.ClearCommand();
    Answer({Choose(0), Type("9")});
    std::string caption;
    EXPECT_EQ(mode->OnSoftKey13(caption), 1);
    // Choosing item 0 opens the keypad as a second dialog, and the 9 typed there is queued as the
    // new period.
    EXPECT_EQ(DialogsShown(), 2);
    EXPECT_EQ(packet.Byte(109), 9);
    EXPECT_EQ(packet.Code(), CommandCode::kSyncTriggerPeriod);
    ClearModalResponder();
}

} // namespace
