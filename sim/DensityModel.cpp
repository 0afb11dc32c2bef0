/*
 * Builds the density display's results. The run's point count comes from the graph width in setup
 * word 1. Each result holds several noise traces in which a carrier, a burst and a hopping tone
 * each cover three points. The running traceNumber, passed by reference, decides which traces
 * carry the burst and where the tone sits, so consecutive results continue one pattern.
 */
#include "sim/DensityModel.h"

#include <algorithm>
#include <cmath>

#include "sim/SignalModel.h"

namespace sim {

uint16_t PlanDensityRun(const std::array<uint8_t, 128>& setup)
{
    // Setup word 1 is assembled from bytes 4-7, least significant byte first.
    const uint32_t s1 = uint32_t(setup[4]) | uint32_t(setup[5]) << 8 | uint32_t(setup[6]) << 16 |
                        uint32_t(setup[7]) << 24;
    const uint32_t width = s1 & 0x7FF;
    // A width of 0 or 1 counts as no width, and the run then uses 1001 points.
    return uint16_t(width >= 2 ? width : 1001);
}

// Traces 0, 10, 20 and so on carry the burst.
bool DensityBurstPresent(uint32_t traceNumber) { return traceNumber % 10 == 0; }

// The tone moves every third trace through the four positions: traces 0-2 use the first, 3-5 the
// second, and trace 12 is back at the first.
size_t DensityHopIndex(uint32_t traceNumber) { return (traceNumber / 3) % kDensityHopsAt.size(); }

std::vector<uint8_t> DensityResult(uint16_t points, uint32_t& traceNumber, std::mt19937& random,
                                   const AmplitudeScale& scale, uint8_t traces)
{
    std::normal_distribution<float> noise(0.0f, 2.0f);
    std::vector<float> levels;
    levels.reserve(size_t(points) * traces);
    // Maps a fraction of the span to a point index: with 1001 points, 0.5 is point 500 and 0.75 is
    // point 750.
    const auto at = [&](double fraction) { return long(std::lround(fraction * (points - 1))); };
    for (int t = 0; t < traces; ++t, ++traceNumber) {
        const long hop = at(kDensityHopsAt[DensityHopIndex(traceNumber)]);
        for (long j = 0; j < points; ++j) {
            float level = kDensityNoiseDbm + noise(random);
            // Each signal covers its point and one neighbour on each side. Where signals meet, the
            // later test wins, so the tone overrides the burst and the burst overrides the
            // carrier.
            if (std::abs(j - at(kDensityCarrierAt)) <= 1)
                level = kDensityCarrierDbm;
            if (DensityBurstPresent(traceNumber) && std::abs(j - at(kDensityBurstAt)) <= 1)
                level = kDensityBurstDbm;
            if (std::abs(j - hop) <= 1)
                level = kDensityHopDbm;
            levels.push_back(level);
        }
    }
    // One extra word ahead of the levels, with a window from -20 to -120 dBm.
    return EncodeScaledTrace(std::move(levels), 1, kDensityTop, kDensityBottom, scale);
}

} // namespace sim
