/*
 * Runs the spectrogram mode on top of DPX_cont. The persistency number lives both in persistence_
 * and in setup word 3 bits 19 to 22. TakePersistencyFromSetup reconciles the two on construction
 * and at each measurement start, and it requests a reset when the shown value changes. Key 119
 * enters the number and sends it with the setup, while keys 111 and 118 are disabled. The level
 * axis labels only the lower divisions where the live trace is drawn.
 */
#include "modes/spectrum/Spectrogram.h"

#include <algorithm>
#include <cstdio>

#include "core/CommandCode.h"
#include "core/DisplayState.h"
#include "core/DspCommandPacket.h"
#include "core/KeyEntryDialogs.h"
#include "core/MainWindowKeys.h"
#include "platform/gui/DeviceContext.h"
#include "resources/StringTable.h"

namespace {
namespace Text {
constexpr int kTitleDbm = 2320;
constexpr int kTitleLinear = 2324;
constexpr int kTitleDbuvPerM = 2328;
} // namespace Text
constexpr int kLiveTraceDivisions = 4;
constexpr int kLabelBoxHeight = 30;
constexpr int kEndLabelShift = 6;
constexpr int kLabelGap = 4;
} // namespace

Spectrogram::Spectrogram(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog)
    : DPX_cont(mainWindow, packet, variant, debugLog)
{
    packet_->SetModeId(kModeId);
    ResumeOwnSetup(kModeId);
    TakePersistencyFromSetup();
}

// The persistency shown is the one the instrument is sent: a valid one in the setup is
// taken, else the one shown goes into the setup.
void Spectrogram::TakePersistencyFromSetup()
{
    const uint32_t stored = packet_->SetupSetting(kPersistency);
    // A value outside 1..9, such as the 0 of an unused field, is replaced in the setup by the
    // value already shown.
    if (stored < kMinPersistency || stored > kMaxPersistency) {
        packet_->SetSetupSetting(kPersistency, persistence_.load());
        return;
    }
    // exchange stores the new value and returns the old one, so a reset happens only when the
    // shown persistency actually changes.
    if (persistence_.exchange(uint8_t(stored)) != stored)
        RequestReset();
}

void Spectrogram::OnMeasurementStart()
{
    // The instrument may have pushed a setup of this mode since the last start.
    TakePersistencyFromSetup();
    DPX_cont::OnMeasurementStart();
}

std::string Spectrogram::GetModeName() { return "SPG"; }

void Spectrogram::UpdateControlStates()
{
    DPX_cont::UpdateControlStates();
    mainWindow_->EnableKey(111, false);
    // The caption is set to "not available" before the key is disabled.
    mainWindow_->SetKeyText(118, GetSoftKey12Text());
    mainWindow_->EnableKey(118, false);
}

std::string Spectrogram::GetSoftKey12Text() { return LoadUiString(StringId::NotAvailable); }

int Spectrogram::OnSoftKey12(std::string&) { return 0; }

void Spectrogram::DrawLevelAxis(CDC* dc, bool secondGraph, int)
{
    if (secondGraph)
        return;
    const int divisions = g_graticule.verticalDivisions;
    // With 10 vertical divisions the labels run from division 6 to 10, giving five labels across
    // the four live-trace divisions.
    const int first = std::max(0, divisions - kLiveTraceDivisions);
    // The step between labels is the level scale × 10 / 4, so a scale of 10 gives 25 per division.
    const int step = (g_levelScale.load() * 10) >> 2;
    const int textHeight = dc->GetTextExtent("0").cy;
    const int previousMode = dc->SetBkMode(TRANSPARENT);
    int level = levelOffset_ + topLevel_;
    for (int i = first; i <= divisions; ++i, level -= step) {
        // Each label box starts one text height above its division line. The first and last boxes
        // are shifted 6 px inward.
        int top = divisionPixelsY_ * i + mainGraph_.top - textHeight;
        if (i == first)
            top += kEndLabelShift;
        else if (i == divisions)
            top -= kEndLabelShift;
        char text[16];
        std::snprintf(text, sizeof text, "%i", level);
        CRect box(0, top, mainGraph_.left - kLabelGap, top + kLabelBoxHeight);
        dc->DrawText(text, &box, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    }
    dc->SetBkMode(previousMode);
}

std::string Spectrogram::GetStatusText()
{
    // A nonzero display mode takes the linear title. Otherwise level unit state 2 gives dBµV/m and
    // any other state gives dBm.
    if (packet_->Setting(Settings::kDisplayMode) != 0)
        return LoadUiString(Text::kTitleLinear);
    return LoadUiString(levelUnitState_ == 2 ? Text::kTitleDbuvPerM : Text::kTitleDbm);
}

int Spectrogram::OnSoftKey13(std::string& caption)
{
    // The entry is bounded to 1..9 and preset to the current number; it is empty when cancelled.
    const auto value =
        KeyEntry::EnterUnsigned("Enter persistency number: ", kMinPersistency, kMaxPersistency, persistence_);
    if (!value)
        return 0;
    persistence_ = uint8_t(*value);
    // Both the setup field and the shown value change, and the apply-setup command sends the new
    // number to the instrument.
    packet_->SetSetupSetting(kPersistency, *value);
    QueueSettingCommand(CommandCode::kApplySetup);
    caption = GetSoftKey13Text();
    return 1;
}

TestBase* CreateSpectrogram(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant,
                            std::FILE* debugLog)
{
    return new Spectrogram(mainWindow, packet, variant, debugLog);
}
