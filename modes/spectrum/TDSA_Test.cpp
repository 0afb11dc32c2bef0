#include "modes/spectrum/TDSA_Test.h"

#include <algorithm>
#include <cmath>

#include "core/DefaultSettingsImage.h"
#include "core/DisplayState.h"
#include "core/DspCommandPacket.h"
#include "core/MainWindowKeys.h"
#include "core/SpectrumSetupFields.h"
#include "core/TextFormat.h"
#include "modes/spectrum/ColumnPolyline.h"
#include "modes/spectrum/PointRatio.h"
#include "platform/gui/DeviceContext.h"
#include "resources/StringTable.h"

namespace {
namespace Text {
constexpr int kStatusTop = 2780;    // " Top: power vs time in span of "
constexpr int kStatusBottom = 2785; // "Bottom: spectrum in frequency span of "
} // namespace Text

// The mode's slot of the settings image.
constexpr size_t kSetupStoreOffset = 204;
constexpr size_t kSetupStoreSize = 20;
constexpr int kSecondGraphShare = 50;
// Keys that only running mode offers.
constexpr int kRunningOnlyKeys[] = {110, 111, 114, 115, 116, 118, 119};
constexpr int kReplayKey = 117;
constexpr uint8_t kDrawsBeforeReplay = 3;
// The rate factors and the RBW choice a setup without them starts with: 1000 / 2^13 MHz
// per point, the left RBW.
constexpr uint32_t kDefaultRateNumerator = 1000, kDefaultRateDivisor = 1, kDefaultRateExponent = 13;
constexpr uint32_t kDefaultRbwCode = 1;
constexpr uint32_t kDefaultSpanIndex = 1;
} // namespace

TDSA_Test::TDSA_Test(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog)
    : SPANA_Test(mainWindow, packet, variant, debugLog)
{
    packet_->SetModeId(kModeId);
    packet_->WriteBytes(DspCommandPacket::kSetupOffset, g_defaultSettings.bytes.data() + kSetupStoreOffset,
                        kSetupStoreSize);
    DspCommandPacket& p = *packet_;
    // A stored setup this mode cannot measure with (none yet, or another program's) takes
    // the factory values of the fields it lacks: a time span of 0 or a rate factor of 0
    // would leave nothing to divide by.
    const uint32_t span = p.SetupSetting(TdsaSetup::kTimeSpanMs);
    if (span < TdsaSetup::kMinTimeSpanMs || span > TdsaSetup::kMaxTimeSpanMs)
        p.SetSetupSetting(TdsaSetup::kTimeSpanMs, TdsaSetup::kDefaultTimeSpanMs);
    if (p.SetupSetting(TdsaSetup::kRateNumerator) == 0 || p.SetupSetting(TdsaSetup::kRateDivisor) == 0) {
        p.SetSetupSetting(TdsaSetup::kRateNumerator, kDefaultRateNumerator);
        p.SetSetupSetting(TdsaSetup::kRateDivisor, kDefaultRateDivisor);
        p.SetSetupSetting(TdsaSetup::kRateExponent, kDefaultRateExponent);
    }
    const uint32_t code = p.SetupSetting(SpectrumSetup::kRbwCode);
    if (code != 1 && code != 3)
        p.SetSetupSetting(SpectrumSetup::kRbwCode, kDefaultRbwCode);
    if (p.SetupSetting(SpectrumSetup::kSpanIndex) > SpectrumSetup::kMaxStoredSpanIndex)
        p.SetSetupSetting(SpectrumSetup::kSpanIndex, kDefaultSpanIndex);
    p.SetSetupSetting(TdsaSetup::kReplayIndex, 0);
    p.SetU32(DspCommandPacket::kSetupOffset + 16, TdsaSetup::kFocalReset);
    horizontalDragEnabled_ = false;
    replayIndex_ = 0;
    drawCount_ = 0;
}

std::string TDSA_Test::GetModeName() { return "TDSA"; }

int TDSA_Test::GetSecondGraphShare() { return kSecondGraphShare; }

uint32_t TDSA_Test::TimeSpanMs() const
{
    return std::clamp(packet_->SetupSetting(TdsaSetup::kTimeSpanMs), TdsaSetup::kMinTimeSpanMs,
                      TdsaSetup::kMaxTimeSpanMs);
}

uint32_t TDSA_Test::FocalStartUs() const { return packet_->SetupSetting(TdsaSetup::kFocalStartUs); }
uint32_t TDSA_Test::FocalWidthUs() const { return packet_->SetupSetting(TdsaSetup::kFocalWidthUs); }

uint32_t TDSA_Test::Points() const
{
    const uint32_t p = points_ > 0 ? uint32_t(points_) : packet_->SetupSetting(SpectrumSetup::kPointCount);
    return std::max<uint32_t>(2, p);
}

void TDSA_Test::RecomputeWindowLength()
{
    const uint64_t p1 = Points() - 1;
    const uint64_t spanMs = TimeSpanMs();
    const uint64_t length = (uint64_t(FocalWidthUs()) * p1 + spanMs * 500) / (spanMs * 1000);
    windowLength_ = uint16_t(std::min<uint64_t>(length, Points()));
}

void TDSA_Test::OnMeasurementStart()
{
    SPANA_Test::OnMeasurementStart();
    RecomputeWindowLength();
    windowStart_ = 0;
    msPerPoint_ = double(TimeSpanMs()) / double(Points() - 1);
    keyStatesPending_ = true;
    RefreshKey(111);
}

void TDSA_Test::UpdateSpanParameters()
{
    SPANA_Test::UpdateSpanParameters();
    // Point spacing: R x 1000 / (2^(exponent + row) x F) kHz, that is R x 125 over
    // 2^(exponent + row - 3) x F, the power of two moved up when it is negative.
    const DspCommandPacket& p = *packet_;
    const int64_t exponent = int64_t(p.SetupSetting(TdsaSetup::kRateExponent)) +
                             int64_t(p.SetupSetting(SpectrumSetup::kRbwRow)) - 3;
    uint64_t numerator = uint64_t(p.SetupSetting(TdsaSetup::kRateNumerator)) * 125;
    uint64_t denominator = p.SetupSetting(TdsaSetup::kRateDivisor);
    if (exponent > 32)
        denominator = 0;
    else if (exponent >= 0)
        denominator <<= exponent;
    else
        numerator <<= -exponent;
    if (const auto ratio = PointRatio::Reduced(numerator, denominator)) {
        ratioNumerator_ = ratio->numerator;
        ratioDenominator_ = ratio->denominator;
    }
}

int TDSA_Test::ApplySettingsEcho(const CommonSettingsBlock& echo)
{
    const uint32_t sync = echo.Get(Settings::kReferenceState);
    if (sync != packet_->Setting(Settings::kReferenceState)) {
        packet_->SetSetting(Settings::kReferenceState, sync);
        RefreshKey(119);
    }
    return SPANA_Test::ApplySettingsEcho(echo);
}

std::string TDSA_Test::GetStatusText()
{
    return LoadUiString(Text::kStatusTop) + FormatText("%u ms; ", TimeSpanMs()) + LoadUiString(Text::kStatusBottom) +
           FormatText("%u MHz ", unsigned(spanKhz_ / 1000));
}

void TDSA_Test::ApplyKeyStates()
{
    if (!mainWindow_)
        return;
    const bool running = replayIndex_.load() == 0;
    for (int key : kRunningOnlyKeys)
        mainWindow_->EnableKey(key, running);
    mainWindow_->EnableKey(kReplayKey, drawCount_.load() >= kDrawsBeforeReplay);
}

void TDSA_Test::UpdateControlStates()
{
    SPANA_Test::UpdateControlStates();
    ApplyKeyStates();
}

void TDSA_Test::OnStopRestart()
{
    packet_->SetU32(DspCommandPacket::kSetupOffset + 16, TdsaSetup::kFocalReset);
    RefreshKey(111);
    shownTrace_ = 0;
    drawCount_ = 0;
}

int TDSA_Test::SecondGraphCoordinate(int value) const
{
    // The second graph counts its own ten divisions of the level scale over its height,
    // which differs from the main graph's: its coordinates are scaled so that the trace
    // meets the second graph's level labels.
    const int top = levelOffset1_;
    const int bottom = levelLow_ - 1;
    const int64_t range100 = int64_t(levelRange_) * 100;
    if (bottom <= top || range100 <= 0)
        return top;
    const int64_t below = int64_t(topLevel_) * 100 - value;
    const int64_t y = top + below * (bottom + 1 - top) / range100;
    return int(std::clamp<int64_t>(y, top, bottom));
}

ResultUse TDSA_Test::ProcessTrace(ResultWords result)
{
    if (!DecodeTrace(result))
        return ResultUse::kRefused;
    const size_t n = size_t(points_);
    const size_t count = std::min(n * size_t(traces_), tracePoints_.size());
    const size_t spectra = std::min(count, 2 * n);
    for (size_t k = 0; k < spectra; ++k)
        tracePoints_[k].y = LevelCoordinate(decoded_[k]);
    for (size_t k = spectra; k < count; ++k)
        tracePoints_[k].y = HasSecondGraph() ? SecondGraphCoordinate(decoded_[k]) : LevelCoordinate(decoded_[k]);
    if (keyStatesPending_.exchange(false))
        ApplyKeyStates();
    return ResultUse::kDrawn;
}

void TDSA_Test::DrawGraticule(CDC* dc, CPen* pen, CPen*)
{
    CPen* previous = dc->SelectObject(pen);
    if (gridPointCount_ > 1)
        dc->Polyline(grid_.data(), gridPointCount_);
    if (secondGridPointCount_ > 1)
        dc->Polyline(secondGrid_.data(), secondGridPointCount_);
    dc->SelectObject(previous);
}

void TDSA_Test::DrawAxisLabels(CDC* dc, int colourIndex)
{
    DrawLevelAxis(dc, false, colourIndex);
    if (HasSecondGraph())
        DrawLevelAxis(dc, true, colourIndex);
    DrawFrequencyAxis(dc, colourIndex);
}

void TDSA_Test::DrawPoints(CDC* dc, const POINT* points, int count, CPen* pen)
{
    if (count < 1)
        return;
    const int columns = mainGraph_.Width();
    if (columns > 0 && count >= 2 * columns) {
        ColumnRuns(*dc, points, count, runs_);
        DrawColumnRuns(dc, runs_, pen->Colour());
        return;
    }
    dc->SelectObject(pen);
    dc->Polyline(points, count);
}

void TDSA_Test::DrawTraces(CDC* dc, CPen* const* pens, int colourIndex)
{
    const int n = points_;
    if (n < 1 || tracePoints_.size() < size_t(n) * size_t(std::max(traces_, 1)))
        return;
    const int b = ((colourIndex + 1) % 256 + 256) % 256 % 3;
    CPen* previous = dc->SelectObject(pens[b]);
    auto trace = [&](int k) { return tracePoints_.data() + size_t(k) * size_t(n); };
    if (replayIndex_.load() == 0) {
        for (int k = 0; k < traces_ && k < kMaxTraces; ++k)
            DrawPoints(dc, trace(k), n, pens[(b + k) % 3]);
    } else {
        DrawPoints(dc, trace(0), n, pens[b]);
        if (traces_ > 2)
            DrawPoints(dc, trace(2), n, pens[(b + 2) % 3]);
    }
    // The focal window is drawn over the time trace in the first trace's colour.
    if (traces_ > 2) {
        const int start = std::min<int>(windowStart_.load(), n - 1);
        const int length = std::min<int>(windowLength_.load(), n - start);
        DrawPoints(dc, trace(2) + start, length, pens[b]);
    }
    dc->SelectObject(previous);
    const uint8_t drawn = drawCount_.load();
    if (drawn < kDrawsBeforeReplay) {
        drawCount_ = uint8_t(drawn + 1);
        if (drawn + 1 == kDrawsBeforeReplay)
            ApplyKeyRulesAgain(); // the replay key by the rules, now that there is a time trace
    }
}

bool TDSA_Test::CanSwitchMarkerTrace() { return true; }

int TDSA_Test::SwitchMarkerTrace()
{
    // Running: spectrum, second spectrum, time trace; replaying, the second spectrum is
    // not drawn, so the markers go between the first spectrum and the time trace.
    int trace = std::clamp(shownTrace_, 0, 2);
    if (replayIndex_.load() != 0 && trace == 0)
        trace = 1;
    trace = (trace + 1) % 3;
    shownTrace_ = trace;
    return trace == 2 ? 1 : 0;
}

TestBase* CreateTdsaTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog)
{
    return new TDSA_Test(mainWindow, packet, variant, debugLog);
}
