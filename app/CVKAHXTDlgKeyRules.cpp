// Which keys the operator may press: every key as the mode gives it, then what the
// window's present state takes away (a task of the instrument's own, a recording or a
// replay, a paused display, a capture being written).
#include "app/CVKAHXTDlg.h"
#include "core/CommonSettingsBlock.h"
#include "core/InstrumentVariant.h"
#include "core/RecordReplaySource.h"
#include "core/TestBase.h"

namespace {
constexpr int kMoreKey = 113;
constexpr int kModeMenuKey = 120;
constexpr int kEmbeddedGuiType = 400;
constexpr int kReplayBackKey = 128, kReplayForwardKey = 129;
constexpr uint8_t kReplayByHand = 2;
constexpr uint32_t kReplaying = 2;
} // namespace

uint32_t CVKAHXTDlg::ShownRecordState() const
{
    const auto* source = dynamic_cast<const RecordReplaySource*>(mode_);
    return source ? source->RecordState() : 0;
}

// Results sent before the operator's record or stop command still report the state
// before it: the keys follow the operator's command until the results report it done.
uint32_t CVKAHXTDlg::KeysRecordState() const
{
    const uint32_t reported = ShownRecordState();
    switch (recordAsked_.load()) {
    case RecordAsked::kIdle: return 0;
    case RecordAsked::kRecording: return reported != 0 ? reported : 1;
    default: return reported;
    }
}

void CVKAHXTDlg::ApplyKeyRules(bool markerKeys)
{
    if (mode_ == nullptr)
        return;
    if (keysRestForCalibration_.load() != 0) {
        EnableSoftKeys(false);
        return;
    }
    // What a mode may have taken away in the mode before it comes back first: the keys
    // beside the graph, the mode menu and the marker keys 121 and 122. Keys 123..126
    // follow the active marker; the record/replay keys are the mode's to offer.
    for (int id = 107; id <= 122; ++id)
        EnableKey(id, true);
    for (int id : {127, kReplayBackKey, kReplayForwardKey})
        EnableKey(id, false);
    statusKey_.EnableWindow(true);
    if (markerKeys)
        SelectMarker();
    mode_->UpdateControlStates();

    const CommonSettingsBlock echo = Echo();
    if (echo.Get(Settings::kAdcState) != 0) {
        for (int id = 115; id <= 119; ++id)
            EnableKey(id, false);
        statusKey_.EnableWindow(false);
        EnableKey(127, false);
    }
    // A calibration or CW output of the instrument's own: only the More key stays usable,
    // the pause on the status key rests with the others.
    if (variant_ != InstrumentVariant::kHxt && echo.Get(Settings::kVkaFamilyBits) != 0) {
        for (int id = 107; id <= 129; ++id)
            if (id != kMoreKey)
                EnableKey(id, false);
        statusKey_.EnableWindow(false);
    }
    // While the instrument records or replays, the measurement keys and the pause rest;
    // the step keys serve a replay stepped by hand.
    const uint32_t record = KeysRecordState();
    keysRecordState_ = record;
    if (record != 0) {
        EnableTestKeys(false);
        statusKey_.EnableWindow(false);
        const bool stepping = record == kReplaying && replayPauseState_ == kReplayByHand;
        EnableKey(kReplayBackKey, stepping);
        EnableKey(kReplayForwardKey, stepping);
    } else if (paused_.load()) {
        EnableTestKeys(false);
    }
    if (captureHoldsKeys_.load()) {
        for (int id = 107; id <= 120; ++id)
            EnableKey(id, false);
        statusKey_.EnableWindow(false);
    }
}

void CVKAHXTDlg::RestKeysWhileIdle()
{
    for (int id = 107; id <= 129; ++id)
        EnableKey(id, id == kMoreKey || id == kModeMenuKey);
    statusKey_.EnableWindow(!captureHoldsKeys_.load()); // a job or a capture gives it back at its end
}

void CVKAHXTDlg::RestKeysWhileSearching()
{
    for (int id = 107; id <= 129; ++id)
        EnableKey(id, id == kModeMenuKey && guiType_ >= kEmbeddedGuiType);
}

void CVKAHXTDlg::WatchInstrumentTask(const CommonSettingsBlock& echo)
{
    // Its start rests the keys the mode does not own (the status key), its end gives
    // every key back as the mode and the window's state have them.
    const bool busy = variant_ != InstrumentVariant::kHxt && echo.Get(Settings::kVkaFamilyBits) != 0;
    if (instrumentBusy_.exchange(busy) != busy)
        PostMessage(kMsgKeyRulesBack);
}

void CVKAHXTDlg::WatchRecordState()
{
    const uint32_t reported = ShownRecordState();
    int asked = recordAsked_.load();
    if ((asked == RecordAsked::kIdle && reported == 0) || (asked == RecordAsked::kRecording && reported != 0))
        recordAsked_.compare_exchange_strong(asked, RecordAsked::kNothing);
    const uint32_t record = KeysRecordState();
    if (keysRecordState_.exchange(record) != record)
        PostMessage(kMsgKeyRulesBack);
}
