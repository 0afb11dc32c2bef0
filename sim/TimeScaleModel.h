#pragma once
// The network-analyser instrument on a time scale: the analyser's trace is then a time
// response, point j at j x 20 / S ns for the scale S of setup word 2 (bits 18-24), with
// two reflections standing above the noise.
#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace sim {

namespace TimeScale {
struct Reflection {
    double ns;
    float levelDbm; // at 0 dB receiver gain
};
inline constexpr std::array<Reflection, 2> kReflections{{{10.0, -20.0f}, {40.0, -45.0f}}};
inline constexpr float kNoiseFloorDbm = -90.0f;
inline constexpr double kNsPerScaleStep = 20.0;
} // namespace TimeScale

// The time scale of a start's setup; 0 is the frequency scale.
uint32_t TimeScaleOf(const std::array<uint8_t, 128>& setup);

// The point a reflection falls on for a scale (nearest point).
uint32_t ReflectionPoint(double ns, uint32_t scale);

// One time response in dB per point: each reflection a pulse 12 dB down per point beside
// it, over noise whose spread shrinks with the averaging, all moved by the receiver gain.
std::vector<float> TimeResponseTrace(uint32_t points, uint32_t scale, uint32_t averaging, int gainDb,
                                     std::mt19937& random);

} // namespace sim
