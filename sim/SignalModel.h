#pragma once
// The signals the simulated instrument measures: a few carriers at fixed frequencies over
// a noise floor. Levels follow the centre frequency, span, gain and averaging; the noise
// is drawn from the simulator's seeded generator, so a seed repeats a run.
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace sim {

struct Carrier {
    uint32_t frequencyKhz;
    float levelDbm;
    uint32_t widthKhz; // occupied bandwidth; 0 for a continuous wave
};

const std::vector<Carrier>& Carriers();

// Levels in dBm of `points` frequencies spread over the span around the centre.
std::vector<float> SpectrumLevels(uint32_t centreKhz, uint32_t spanKhz, uint16_t points, uint32_t averaging,
                                  int gainDb, std::mt19937& random);

// The spectrum analyser's trace: point j lies at centre + (j - points/2) x spacing, every
// point seeing a filter as wide as the spacing. The noise floor rises with the spacing, its
// spread shrinks with the averaging, and the whole trace moves with the receiver gain
// (gain code - 60 dB), so that carriers read at their levels at 0 dB.
std::vector<float> AnalyserTrace(uint32_t centreKhz, double spacingKhz, uint32_t points, uint32_t averaging, int gainDb,
                                 std::mt19937& random);

// The top and bottom level (dB) of a 100-dB window that holds the levels: -20 dB at the
// top unless a level stands above it, then the next multiple of 10 dB.
std::pair<float, float> LevelWindow(const std::vector<float>& levels);

// A trace result as the GUI decodes it: `extraWords` zero words, the top and bottom level
// (f32, dB) and one byte per point (0 = top, 255 = bottom).
std::vector<uint8_t> EncodeTraceResult(const std::vector<float>& levels, uint8_t extraWords, float top, float bottom);

} // namespace sim
