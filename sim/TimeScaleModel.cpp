/*
 * Builds the time response. TimeScaleOf reads the scale S from bits 18-24 of setup word 2, and
 * ReflectionPoint places a reflection at round(ns x S / 20). TimeResponseTrace lays a seven-point
 * pulse there over the noise.
 */
#include "sim/TimeScaleModel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/ByteOrder.h"

namespace sim {

uint32_t TimeScaleOf(const std::array<uint8_t, 128>& setup) { return (ReadU32(&setup[8]) >> 18) & 0x7F; }

uint32_t ReflectionPoint(double ns, uint32_t scale)
{
    // At S = 40, the 10 ns reflection lands on point 20 and the 40 ns reflection on point 80.
    return uint32_t(std::lround(ns * scale / TimeScale::kNsPerScaleStep));
}

std::vector<float> TimeResponseTrace(uint32_t points, uint32_t scale, uint32_t averaging, int gainDb,
                                     std::mt19937& random)
{
    std::normal_distribution<float> noise(0.0f, 3.0f / std::sqrt(float(std::max<uint32_t>(averaging, 1))));
    std::vector<float> levels(points);
    for (uint32_t j = 0; j < points; ++j)
        levels[j] = TimeScale::kNoiseFloorDbm + noise(random);
    // Scale 0 is the frequency scale, so the trace is noise only.
    if (scale != 0) {
        for (const auto& r : TimeScale::kReflections) {
            const int64_t centre = ReflectionPoint(r.ns, scale);
            // Points beside the peak step down 12 dB each, reaching 36 dB down three points away.
            // Taking the max keeps any noise that stands higher.
            for (int64_t k = -3; k <= 3; ++k) {
                const int64_t j = centre + k;
                if (j >= 0 && j < int64_t(points))
                    levels[size_t(j)] = std::max(levels[size_t(j)], r.levelDbm - 12.0f * float(std::llabs(k)));
            }
        }
    }
    for (float& level : levels)
        level += float(gainDb);
    return levels;
}

} // namespace sim
