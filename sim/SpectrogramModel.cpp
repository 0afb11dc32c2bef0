/*
 * Builds one spectrogram trace per call: noise around the density floor, a fixed three-point
 * carrier at mid-span, and a three-point tone. The tone sits where SpectrogramSweepAt puts it for
 * the caller's trace counter, which each call advances.
 */
#include "sim/SpectrogramModel.h"

#include <cmath>

#include "sim/DensityModel.h"
#include "sim/SignalModel.h"

namespace sim {

double SpectrogramSweepAt(uint32_t traceNumber)
{
    // Trace 0 gives 0.1, trace 100 gives 0.5, and trace 200 starts over.
    return 0.1 + 0.8 * double(traceNumber % kSpectrogramSweepTraces) / kSpectrogramSweepTraces;
}

std::vector<uint8_t> SpectrogramResult(uint16_t points, uint32_t& traceNumber, std::mt19937& random,
                                       const AmplitudeScale& scale)
{
    std::normal_distribution<float> noise(0.0f, 2.0f);
    std::vector<float> levels(points);
    const auto at = [&](double fraction) { return long(std::lround(fraction * (points - 1))); };
    const long sweep = at(SpectrogramSweepAt(traceNumber));
    for (long j = 0; j < long(points); ++j) {
        float level = kDensityNoiseDbm + noise(random);
        if (std::abs(j - at(kSpectrogramCarrierAt)) <= 1)
            level = kSpectrogramCarrierDbm;
        // This check comes second, so the sweep wins where it crosses the carrier.
        if (std::abs(j - sweep) <= 1)
            level = kSpectrogramSweepDbm;
        levels[size_t(j)] = level;
    }
    ++traceNumber;
    return EncodeScaledTrace(std::move(levels), 1, kDensityTop, kDensityBottom, scale);
}

} // namespace sim
