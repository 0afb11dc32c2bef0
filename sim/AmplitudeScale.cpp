/*
 * Converts dB traces to the linear percent display when the GUI asks for it. AmplitudeScaleOf
 * decodes the scale from settings word 0, and AmplitudePercent maps a single level.
 * EncodeScaledTrace applies that mapping across a trace before calling EncodeTraceResult.
 */
#include "sim/AmplitudeScale.h"

#include <algorithm>
#include <cmath>

#include "sim/SignalModel.h"

namespace sim {

namespace {
constexpr float kFullScalePercent = 100.0f;
constexpr double kUnitDisplayGain = 4.0;
} // namespace

AmplitudeScale AmplitudeScaleOf(uint32_t settingsWord0)
{
    AmplitudeScale scale;
    scale.linear = ((settingsWord0 >> 21) & 3u) != 0;
    // A gain field of 0 counts as 1, so the factor runs from 0.25 to 7.75 in quarters; e.g. 8
    // gives 2.
    scale.displayGain = std::max<uint32_t>(1, (settingsWord0 >> 16) & 0x1Fu) / kUnitDisplayGain;
    return scale;
}

float AmplitudePercent(float levelDb, float fullScaleDb, double displayGain)
{
    // An amplitude ratio: 20 dB below full scale at gain 1 gives 10 %, 0 dB at gain 2 gives 200,
    // clamped to 100.
    const double percent = kFullScalePercent * std::pow(10.0, (double(levelDb) - fullScaleDb) / 20.0) * displayGain;
    return float(std::clamp(percent, 0.0, double(kFullScalePercent)));
}

std::vector<uint8_t> EncodeScaledTrace(std::vector<float> levels, uint8_t extraWords, float top, float bottom,
                                       const AmplitudeScale& scale)
{
    if (!scale.linear)
        return EncodeTraceResult(levels, extraWords, top, bottom);
    for (float& level : levels)
        level = AmplitudePercent(level, top, scale.displayGain);
    // Linear traces always use the fixed window of 100 down to 0.
    return EncodeTraceResult(levels, extraWords, kFullScalePercent, 0.0f);
}

} // namespace sim
