#pragma once
// The multi-antenna direction finder of the simulated instrument (mode 14 of the RF
// analyser): the spectrum around the centre, and from the switched antennas the pattern of
// one emitter whose bearing turns clockwise by a fixed step per result.
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "sim/AmplitudeScale.h"

namespace sim {

inline constexpr uint8_t kDirectionFindingModeId = 14;
// The direction block ahead of the levels: 67 words.
inline constexpr uint8_t kDirectionBlockWords = 67;
inline constexpr int kDirectionCount = 256;
// The emitter's bearing in result k of a run: 30 + 3k degrees, modulo 360.
inline constexpr int kEmitterStartDegrees = 30;
inline constexpr int kEmitterDegreesPerResult = 3;

struct DirectionFindingRun {
    uint16_t points = 500;
    double spacingKhz = 20.0;
    uint32_t antennas = 8;
    uint32_t bandPercent = 50;
    bool peakDetector = false;
    uint32_t results = 0; // sent in this run

    // The analysed band: centred on the trace, bandPercent of its points.
    uint16_t BandCount() const;
    uint16_t BandStart() const;
};

// The run the setup asks for: the span of the span table's entry (setup word 0 bits 0-3)
// over the points of its RBW row (bits 29-31), the antennas (word 3 bits 25-29), the
// detector (word 3 bit 30) and the band (word 4, percent). Writes the point count back
// into the setup (word 0 bits 9-27), which the start acknowledgement returns.
DirectionFindingRun PlanDirectionFinding(std::array<uint8_t, 128>& setup, const std::array<uint8_t, 256>& deviceInfo);
// A new setup during the run (command 5): antennas, detector and band.
void RetuneDirectionFinding(DirectionFindingRun& run, const std::array<uint8_t, 128>& setup);

// The emitter's bearing in result `result` of a run, whole degrees 0..359.
int EmitterBearing(uint32_t result);
// The pattern the antennas see of an emitter at `bearingDegrees`: 255 x ((1 + cos(a - b)) /
// 2)^(antennas / 2) towards direction a, plus a little noise; more antennas, a narrower beam.
std::array<uint8_t, kDirectionCount> DirectionPattern(int bearingDegrees, uint32_t antennas, std::mt19937& random);

// One result: the direction block (band start and count, its integrated and peak level in
// hundredths of a dB, the bearing, two unused bytes, 256 magnitudes), then the spectrum in
// the display's amplitude scale. Moves the run's result count on by one.
std::vector<uint8_t> DirectionFindingResult(DirectionFindingRun& run, uint32_t centreKhz, uint32_t averaging,
                                            int gainDb, std::mt19937& random, const AmplitudeScale& scale = {});

} // namespace sim
