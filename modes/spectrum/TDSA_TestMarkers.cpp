// The read-outs of the time-domain power and spectrum mode: markers on the time trace
// read milliseconds, markers on the spectra megahertz; and the click that moves the focal
// window.
#include <algorithm>
#include <cmath>

#include "core/CommandCode.h"
#include "core/DspCommandPacket.h"
#include "core/TextFormat.h"
#include "modes/spectrum/PointRatio.h"
#include "modes/spectrum/TDSA_Test.h"

namespace {
constexpr int kTimeTrace = 2;
} // namespace

namespace {
// Level of point `point` of trace `trace` in hundredths of a dB.
bool TraceValue(const std::vector<int16_t>& decoded, int points, int trace, int point, int& value)
{
    if (point < 0 || point >= points || trace < 0)
        return false;
    const size_t index = size_t(trace) * size_t(points) + size_t(point);
    if (index >= decoded.size())
        return false;
    value = decoded[index];
    return true;
}
} // namespace

std::string TDSA_Test::GetMarkerText(int marker, int point)
{
    int value = 0;
    const int trace = std::clamp(shownTrace_, 0, kTimeTrace);
    if (!TraceValue(decoded_, points_, trace, point, value))
        return {};
    const bool linear = OwnSettings().Get(Settings::kDisplayMode) != 0;
    const double level = value * 0.01;
    if (trace == kTimeTrace) {
        const double ms = point * msPerPoint_.load();
        if (linear)
            return FormatText("M%d: %.1f @ %.3fms", marker + 1, level, ms);
        if (levelUnitState_ == 2)
            return FormatText("M%d: %.1fdBuV/m @ %.3fms", marker + 1, level + levelOffset_, ms);
        return FormatText("M%d: %.1fdBm @ %.3fms", marker + 1, level, ms);
    }
    const double offsetKhz = PointRatio{ratioNumerator_, ratioDenominator_}.OffsetKhz(point, points_);
    const double mhz = (GetCenterFrequency() + offsetKhz) * 0.001;
    if (linear)
        return FormatText("M%d: %.1f @ %.6fMHz", marker + 1, level, mhz);
    if (levelUnitState_ == 2)
        return FormatText("M%d: %.1fdBuV/m @ %.6fMHz", marker + 1, level + levelOffset_, mhz);
    return FormatText("M%d: %.1fdBm @ %.6fMHz", marker + 1, level, mhz);
}

std::string TDSA_Test::GetDeltaMarkerText(int first, int second)
{
    int a = 0, b = 0;
    const int trace = std::clamp(shownTrace_, 0, kTimeTrace);
    if (!TraceValue(decoded_, points_, trace, first, a) || !TraceValue(decoded_, points_, trace, second, b))
        return {};
    const double dy = (b - a) * 0.01;
    std::string text;
    if (trace == kTimeTrace) {
        text = FormatText("dt: %.3f ms; dy: %.1f", (second - first) * msPerPoint_.load(), dy);
    } else {
        const double dfKhz = PointRatio{ratioNumerator_, ratioDenominator_}.Khz(second - first);
        text = std::fabs(dfKhz) >= 1000.0 ? FormatText("df: %.3f MHz; dy: %.1f", dfKhz / 1000.0, dy)
                                          : FormatText("df: %.3f kHz; dy: %.1f", dfKhz, dy);
    }
    if (OwnSettings().Get(Settings::kDisplayMode) == 0)
        text += " dB";
    return text;
}

void TDSA_Test::OnGraphClick(int point, int)
{
    const uint32_t p = Points();
    const uint32_t spanMs = TimeSpanMs();
    const uint32_t widthUs = FocalWidthUs();
    const int a = std::clamp<int>(point, 0, int(p - 1));
    // The clicked time in us, rounded in single precision as the instrument's own
    // arithmetic does, and kept so that the whole window lies inside the span.
    const float us = float(spanMs) * (float(a) * 1000.0f / float(p - 1)) + 0.5f;
    const uint32_t clicked = uint32_t(us) & 0xFFFFFu;
    const uint32_t lastStart = spanMs * 1000 > widthUs ? spanMs * 1000 - widthUs : 0;
    packet_->SetSetupSetting(TdsaSetup::kFocalStartUs, std::min(clicked, lastStart));
    packet_->QueueCommand(CommandCode::kApplySetup, 0);
    const int length = windowLength_.load();
    windowStart_ = uint16_t(std::max(0, std::min(a, int(p) - length)));
}
