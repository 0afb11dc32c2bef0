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
        const int64_t gscn = std::max(kLowestRasterNumber, int64_t(FreqToGscn(CentreOnItsWay())) + distance);
        khz = GscnToFreq(uint32_t(std::min<int64_t>(gscn, kGscnMax)));
    } else if (selection == kBandSelectionNrArfcn) {
        const int64_t arfcn = std::max(kLowestRasterNumber, int64_t(FreqToNrArfcn(CentreOnItsWay())) + distance);
        khz = NrArfcnToFreq(uint32_t(std::min<int64_t>(arfcn, kNrArfcnMax)));
    } else {
        if (graphWidth_ < 1)
            return false;
        khz = int64_t(CentreOnItsWay()) + SpanShare(distance, spanKhz_, graphWidth_);
        if (spanKhz_ >= 5000) // whole 100 kHz, rounded up
            khz = khz >= 0 ? (khz + 99) / 100 * 100 : -((-khz) / 100 * 100);
        const DeviceInfoBlock info = g_deviceInfo.Get();
        const int64_t lowest = int64_t(info.LowestFrequencyMhz()) * 1000;
        const int64_t highest = int64_t(info.HighestFrequencyMhz()) * 1000;
        if (highest >= 1 && lowest <= highest) // limits the instrument reported
            khz = std::clamp(khz, lowest, highest);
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
