// Dragging on the graph: across steps the centre frequency (by band channel, NR raster
// or a share of the span), up and down moves the reference level or the digital gain.
#include <algorithm>
#include <cmath>

#include "core/BandSelection.h"
#include "core/CommandCode.h"
#include "core/DeviceInfoBlock.h"
#include "core/DisplayState.h"
#include "core/DspCommandPacket.h"
#include "core/InstrumentVariant.h"
#include "core/NrRaster.h"
#include "core/TestBase.h"

namespace {
constexpr int64_t kLowestRasterNumber = 100;
constexpr int kMaxDigitalGain = 30;
constexpr int kReferenceLevelLimit = 100;

// (distance x span) / width, rounded half away from zero.
int64_t SpanShare(int distance, int64_t spanKhz, int width)
{
    const int64_t n = int64_t(distance) * spanKhz;
    const int64_t half = width / 2;
    return (n >= 0 ? n + half : n - half) / width;
}

struct FrequencyLimits {
    int64_t lowKhz = 0, highKhz = 0; // highKhz 0: the instrument reported none
};

FrequencyLimits InstrumentLimits()
{
    const DeviceInfoBlock info = g_deviceInfo.Get();
    const int64_t lowest = int64_t(info.LowestFrequencyMhz()) * 1000;
    const int64_t highest = int64_t(info.HighestFrequencyMhz()) * 1000;
    if (highest < 1 || lowest > highest)
        return {};
    return {lowest, highest};
}

// A raster number moved by `distance`, kept to the numbers from 100 up to the raster's top
// whose points lie inside the instrument's range: a drag stays on the raster and within
// what the keypad offers.
int64_t MovedRasterNumber(int64_t from, int distance, int64_t top, uint32_t (*toNumber)(uint32_t),
                          uint32_t (*toKhz)(uint32_t))
{
    int64_t low = kLowestRasterNumber, high = top;
    if (const FrequencyLimits limits = InstrumentLimits(); limits.highKhz > 0) {
        // The first point at or above the lowest frequency, the last at or below the highest.
        int64_t first = toNumber(uint32_t(limits.lowKhz));
        if (toKhz(uint32_t(first)) < limits.lowKhz)
            ++first;
        const int64_t last = toNumber(uint32_t(limits.highKhz));
        if (first <= last) {
            low = std::max(low, first);
            high = std::min(high, last);
        }
    }
    return std::clamp(from + distance, std::min(low, high), high);
}
} // namespace

bool TestBase::OnHorizontalDrag(int distance)
{
    if (variant_ < InstrumentVariant::kVka || !horizontalDragEnabled_)
        return false;
    const int32_t selection = g_bandSelection;
    int64_t khz = 0;
    int32_t channel = g_bandChannelOffset;
    if (selection >= 0 && selection < kEutraBandRowCount) {
        const EutraBandRow& row = EutraBandTable[size_t(selection)];
        const bool uplink = g_bandUplink != 0;
        const int64_t channels = row.ChannelCount(uplink);
        if (channels < 1)
            return false;
        channel = int32_t(std::clamp(int64_t(g_bandChannelOffset) + distance, int64_t(0), channels - 1));
        khz = row.FrequencyKhz(uplink, uint32_t(channel));
    } else if (selection == kBandSelectionGscn) {
        khz = GscnToFreq(uint32_t(
            MovedRasterNumber(FreqToGscn(CentreOnItsWay()), distance, kGscnMax, FreqToGscn, GscnToFreq)));
    } else if (selection == kBandSelectionNrArfcn) {
        khz = NrArfcnToFreq(uint32_t(
            MovedRasterNumber(FreqToNrArfcn(CentreOnItsWay()), distance, kNrArfcnMax, FreqToNrArfcn, NrArfcnToFreq)));
    } else {
        if (graphWidth_ < 1)
            return false;
        khz = int64_t(CentreOnItsWay()) + SpanShare(distance, spanKhz_, graphWidth_);
        if (spanKhz_ >= 5000) // whole 100 kHz, rounded up
            khz = khz >= 0 ? (khz + 99) / 100 * 100 : -((-khz) / 100 * 100);
        if (const FrequencyLimits limits = InstrumentLimits(); limits.highKhz > 0) // limits the instrument reported
            khz = std::clamp(khz, limits.lowKhz, limits.highKhz);
        khz = std::max<int64_t>(khz, 0);
    }
    // With a command still on its way the drag waits its turn (a later drag replaces it).
    QueueSettingCommand(CommandCode::kCenterFrequency, uint32_t(khz));
    if (selection >= 0 && selection < kEutraBandRowCount)
        g_bandChannelOffset = channel;
    return true;
}

bool TestBase::OnVerticalDrag(int distance)
{
    if (!verticalDragEnabled_ || levelDivisor_ < 1)
        return false;
    const CommonSettingsBlock own = OwnSettings();
    if (own.Get(Settings::kDisplayMode) != 0) {
        const int64_t present = SettingOnItsWay(Settings::kDigitalGain, CommandCode::kDigitalGain);
        const int64_t gain = present + int64_t(distance) * kMaxDigitalGain / levelDivisor_;
        QueueSettingCommand(CommandCode::kDigitalGain, uint32_t(std::clamp<int64_t>(gain, 0, kMaxDigitalGain)));
        return true;
    }
    const double divisionsMoved = std::round(double(distance) * g_graticule.verticalDivisions / levelDivisor_);
    const double level = double(topLevel_) - double(g_levelScale.load()) * divisionsMoved;
    g_referenceLevel = int8_t(std::clamp(level, double(-kReferenceLevelLimit), double(kReferenceLevelLimit)));
    RecomputeLevelScale();
    UpdateControlStates();
    OnLevelScaleChanged();
    return true;
}
