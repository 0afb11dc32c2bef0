// The sync trigger and the demodulation detection (key 119), and the click on the graph
// that moves the trigger or restarts the averaging.
#include "core/CommandCode.h"
#include "core/DspCommandPacket.h"
#include "core/MainWindowKeys.h"
#include "core/SpectrumSetupFields.h"
#include "core/TextFormat.h"
#include "modes/spectrum/SPANA_Test.h"
#include "resources/StringTable.h"
#include "ui/Multi_SelectionDlg.h"
#include "ui/NumKeyPad_Dlg.h"

namespace {
namespace Text {
constexpr int kSyncTrigger = 1778;       // "SyncTrig: "
constexpr int kTriggerPeriodTitle = 1782;
constexpr int kModDet = 1798;            // "ModDet: "
constexpr int kSyncTriggerItem = 1866;   // "Sync trigger "
constexpr int kTurnOnDetection = 1870;
constexpr int kTurnOffDetection = 1874;
} // namespace Text

// A period of 0 turns the sync trigger off; GetSoftKey13Text then shows "No".
constexpr size_t kSyncTriggerPeriodOffset = 109; // ms, 0 = off
// The move command carries period × 100, so the 30 ms maximum gives 3000, which fits the u16.
constexpr size_t kSyncTriggerMoveOffset = 110;   // u16, period x 100
constexpr uint32_t kMaxSyncTriggerPeriodMs = 30;
} // namespace

void SPANA_Test::OnGraphClick(int, int)
{
    // With the sync trigger on, a click moves the trigger; otherwise it restarts averaging. Both
    // paths count in the same clickCount_.
    const uint8_t period = packet_->Byte(kSyncTriggerPeriodOffset);
    if (period != 0) {
        packet_->SetU16(kSyncTriggerMoveOffset, uint16_t(period * 100));
        packet_->QueueCommand(CommandCode::kSyncTriggerMove, 0);
        if (mainWindow_)
            mainWindow_->SetStatusText(FormatText(UiText("Sync trigger move count=%u").c_str(), clickCount_));
        ++clickCount_;
    } else {
        RestartAveraging();
    }
}

void SPANA_Test::RestartAveraging()
{
    // Only single-trace mode averages. OnSoftKey11 sets averaging to 1 for the other modes, so
    // there is nothing to restart and the count stays.
    if (traceMode_ != kSingleTrace)
        return;
    // The argument is the averaging count from this mode's own settings.
    packet_->QueueCommand(CommandCode::kAveraging, OwnSettings().Get(Settings::kAveragingCount));
    if (mainWindow_)
        mainWindow_->SetStatusText(FormatText(UiText("Averaging Reset count=%u").c_str(), clickCount_));
    ++clickCount_;
}

std::string SPANA_Test::GetSoftKey13Text()
{
    const uint8_t period = packet_->Byte(kSyncTriggerPeriodOffset);
    std::string text = LoadUiString(Text::kSyncTrigger) + (period ? FormatText("%d", period) : UiText("No"));
    if (packet_->SetupSetting(SpectrumSetup::kModDetAvailable))
        text += "\n" + LoadUiString(Text::kModDet) + UiText(packet_->SetupSetting(SpectrumSetup::kModDetOn) ? "On" : "Off");
    return text;
}

int SPANA_Test::OnSoftKey13(std::string& caption)
{
    // Without demodulation detection there is no menu, and the key goes straight to the period
    // keypad.
    if (packet_->SetupSetting(SpectrumSetup::kModDetAvailable)) {
        const bool on = packet_->SetupSetting(SpectrumSetup::kModDetOn) != 0;
        const std::string items[2] = {
            LoadUiString(Text::kSyncTriggerItem) + FormatText("(%d)", packet_->Byte(kSyncTriggerPeriodOffset)),
            LoadUiString(on ? Text::kTurnOffDetection : Text::kTurnOnDetection)};
        int choice = -1;
        Multi_SelectionDlg dialog(2, items, &choice, LoadUiString(StringId::MakeASelection), nullptr, nullptr,
                                  kSelection10Keys, 0, 0);
        // A cancel or a choice out of range leaves the setup and the caption untouched.
        if (dialog.DoModal() != IDOK || choice < 0 || choice > 1)
            return 0;
        if (choice == 1) {
            // Flips the detection setting and sends the whole setup; detectionValid_ is cleared
            // after the change.
            packet_->SetSetupSetting(SpectrumSetup::kModDetOn, on ? 0 : 1);
            packet_->QueueCommand(CommandCode::kApplySetup, 0);
            detectionValid_ = false;
            caption = GetSoftKey13Text();
            return 1;
        }
    }
    // Reached by choosing the sync-trigger item, or directly when detection is not available.
    EnterSyncTriggerPeriod();
    caption = GetSoftKey13Text();
    return 1;
}

void SPANA_Test::EnterSyncTriggerPeriod()
{
    const uint8_t current = packet_->Byte(kSyncTriggerPeriodOffset);
    // The keypad is limited to 0..30 ms and starts at the current period.
    NumKeyPad_Dlg keypad(NumKeyPadKind::UnsignedInteger, LoadUiString(Text::kTriggerPeriodTitle), 0, 0, nullptr, 0,
                         kMaxSyncTriggerPeriodMs, current);
    if (keypad.DoModal() != IDOK)
        return;
    // Clamped again to 30 ms; an unchanged value queues nothing.
    const uint32_t period = std::min(keypad.m_value, kMaxSyncTriggerPeriodMs);
    if (period == current)
        return;
    packet_->SetByte(kSyncTriggerPeriodOffset, uint8_t(period));
    packet_->QueueCommand(CommandCode::kSyncTriggerPeriod, 0);
    if (mainWindow_)
        mainWindow_->SetStatusText(UiText(period == 0 ? "SA Running" : "SA in sync trigger mode"));
}
