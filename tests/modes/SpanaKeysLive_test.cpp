// The analyser's trace-mode and sync-trigger keys in the operator's window against the
// simulated instrument: the key's dialog, the command that reaches the instrument with
// its packet fields, and the key's new caption.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <filesystem>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "core/CommandCode.h"
#include "modes/ModeFactories.h"
#include "resources/UiGlobals.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"
#include "ui/Multi_SelectionDlg.h"
#include "ui/NumKeyPad_Dlg.h"

namespace fs = std::filesystem;

namespace {

// The last command datagram with this code, or empty.
std::vector<uint8_t> LastCommand(const sim::DspSimulator& dsp, uint8_t code)
{
    const auto commands = CommandsReceived(dsp);
    for (auto it = commands.rbegin(); it != commands.rend(); ++it)
        if ((*it)[1] == code)
            return *it;
    return {};
}
} // namespace

// A list answers with item 2; a keypad takes the digits of `typed`.
class SpanaKeysLive : public LiveModeTest {
protected:
    int Answer(CDialog& d) override
    {
        if (typed.empty()) {
            d.ClickDlgItem(kSelectionFirstKeyId + 2);
        } else {
            for (char c : typed)
                d.ClickDlgItem(kNumKeyPadFirstDigitId + (c - '0'));
            d.ClickDlgItem(IDOK);
        }
        return d.ModalResult();
    }

    std::string typed; // the keypad's digits; empty: a list answers with item 2
};

TEST_F(SpanaKeysLive, TraceModeAndSyncTriggerReachTheInstrument)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        EXPECT_EQ(d.GetDlgItem(117)->GetWindowText(), "Trace Mode\nSingle Trace");

        d.ClickDlgItem(117);
        EXPECT_EQ(d.GetDlgItem(117)->GetWindowText(), "Trace Mode\nPositive Peak");
        EXPECT_TRUE(Pump([&] { return !LastCommand(*dsp, CommandCode::kTraceMode).empty(); }));
        const auto traceMode = LastCommand(*dsp, CommandCode::kTraceMode);
        if (!traceMode.empty()) {
            EXPECT_EQ(traceMode[140], 2);
            EXPECT_EQ(traceMode[141], 3);
            EXPECT_EQ(traceMode[142] | traceMode[143] << 8, 1);
        }
        EXPECT_FALSE(d.GetDlgItem(118)->IsWindowEnabled());

        typed = "12";
        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        d.ClickDlgItem(119);
        EXPECT_EQ(d.GetDlgItem(119)->GetWindowText(), "SyncTrig: 12");
        EXPECT_TRUE(Pump([&] { return !LastCommand(*dsp, CommandCode::kSyncTriggerPeriod).empty(); }));
        const auto period = LastCommand(*dsp, CommandCode::kSyncTriggerPeriod);
        if (!period.empty()) {
            EXPECT_EQ(period[109], 12);
        }
    });
}
