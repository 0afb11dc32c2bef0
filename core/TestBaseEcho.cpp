// The settings echo: every reply carries the DSP's view of the five settings words. The
// mode takes it over, refreshes the captions of what changed and asks for a redraw.
#include "core/DisplayState.h"
#include "core/DspCommandPacket.h"
#include "core/InstrumentVariant.h"
#include "core/MainWindowKeys.h"
#include "core/TestBase.h"
#include "core/WindowMessages.h"

namespace {
constexpr uint32_t kStopRequestEvent = 12;

bool Differs(const CommonSettingsBlock& a, const CommonSettingsBlock& b, SettingsField f) { return a.Get(f) != b.Get(f); }

void Take(DspCommandPacket& p, const CommonSettingsBlock& echo, SettingsField f) { p.SetSetting(f, echo.Get(f)); }
} // namespace

bool TestBase::ApplyEchoChanges(const CommonSettingsBlock& own, const CommonSettingsBlock& echo, int displayModeKey)
{
    DspCommandPacket& p = *packet_;
    g_redrawRequest.store(kRedrawAfterSettings);
    if (Differs(own, echo, Settings::kDspEventCounter) && echo.Get(Settings::kDspEventCode) == kStopRequestEvent &&
        mainWindow_)
        mainWindow_->PostWindowMessage(WindowMessage::MSG_STOP_REQUEST);

    const bool frequencyChanged = own.w[1] != echo.w[1];
    if (frequencyChanged) {
        p.SetSettingsWord(1, echo.w[1]);
        RefreshKey(114);
        UpdateStartFrequency(GetCenterFrequency());
    }
    if (Differs(own, echo, Settings::kReceiverGainCode) || Differs(own, echo, Settings::kGainOption)) {
        Take(p, echo, Settings::kReceiverGainCode);
        Take(p, echo, Settings::kGainOption);
        RefreshKey(109);
        RefreshKey(110);
    }
    // The keys these fields rule come back by the window's rules (the mode's own among
    // them), not past a rest the window holds: a recording or replay, a pause, a capture,
    // the instrument's own task, a calibration.
    if (Differs(own, echo, Settings::kDigitalGain)) {
        Take(p, echo, Settings::kDigitalGain);
        ApplyKeyRulesAgain();
    }
    if (Differs(own, echo, Settings::kAveragingCount)) {
        Take(p, echo, Settings::kAveragingCount);
        RefreshKey(111);
    }
    if (Differs(own, echo, Settings::kDisplayMode)) {
        Take(p, echo, Settings::kDisplayMode);
        RecomputeLevelScale();
        RefreshKey(displayModeKey);
        ApplyKeyRulesAgain();
    }
    return frequencyChanged;
}

int TestBase::ApplySettingsEcho(const CommonSettingsBlock& echo)
{
    if (variant_ < InstrumentVariant::kVka)
        return ApplyHxtSettingsEcho(echo);
    DspCommandPacket& p = *packet_;

    // The instrument's own state (reference, trace rate, battery, effective span) is
    // taken over without a caption.
    Take(p, echo, Settings::kReferenceState);
    Take(p, echo, Settings::kInstrumentState);
    Take(p, echo, Settings::kEffectiveSpanCode);
    const CommonSettingsBlock own = OwnSettings();
    if (own == echo)
        return 0;

    const int result = ApplyEchoChanges(own, echo, 108) ? 1 : 2;
    p.SetSettings(echo);
    RefreshKey(110);
    return result;
}

int TestBase::ApplyHxtSettingsEcho(const CommonSettingsBlock& echo)
{
    DspCommandPacket& p = *packet_;
    Take(p, echo, Settings::kReferenceState);
    Take(p, echo, Settings::kInstrumentState);
    const CommonSettingsBlock own = OwnSettings();
    if (own == echo)
        return 0;

    ApplyEchoChanges(own, echo, 109);
    // TX gain, TX pause cycles and TX pause unit share key 117.
    if (Differs(own, echo, Settings::kModeFamilyBits) || Differs(own, echo, Settings::kHxtTxPauseCycles) ||
        Differs(own, echo, Settings::kHxtTxSettings)) {
        Take(p, echo, Settings::kModeFamilyBits);
        Take(p, echo, Settings::kHxtTxPauseCycles);
        Take(p, echo, Settings::kHxtTxSettings);
        RefreshKey(117);
    }
    p.SetSettingsWord(4, echo.w[4]);
    return 2;
}
