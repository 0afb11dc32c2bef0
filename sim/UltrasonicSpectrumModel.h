#pragma once
// The spectrum analyser of the simulated ultrasonic instrument: what its receiver sees from
// 0 Hz to the span. A transducer's passband, centred at a quarter of the span, stands
// above the noise; with the TX tone on, the tone the instrument drives its TX port with
// stands as a narrow peak whose level follows the TX gain.
#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace sim {

namespace UltrasonicSpectrum {
inline constexpr float kNoiseFloorDbm = -100.0f;
inline constexpr float kPassbandPeakDbm = -60.0f; // the passband's top at 0 dB receiver gain
inline constexpr float kToneDbm = -20.0f;         // the tone at 0 dB TX and receiver gain
// The instrument's own spacing when the setup holds none: a rate of 100 over 2^13 x 1.
inline constexpr uint32_t kOwnRate = 100, kOwnDivider = 1, kOwnExponent = 6;
inline constexpr uint32_t kMaxPoints = 16384;
} // namespace UltrasonicSpectrum

struct UltrasonicSpectrumRun {
    double spanHz = 0;
    double hzPerPoint = 1;
    uint32_t toneHz = 0;
    uint16_t points = 2;
};

// The run a start asks for: the span from the span table byte of setup word 0 bits 0..3,
// the point spacing R x 10^6 / (2^(e + 7) x F) Hz from the setup (the instrument's own
// when a term is 0), the tone from setup word 4.
UltrasonicSpectrumRun PlanUltrasonicSpectrum(const std::array<uint8_t, 128>& setup,
                                             const std::array<uint8_t, 256>& deviceInfo);

// One spectrum: levels in dBm per point for the receiver gain and TX gain in dB.
std::vector<float> UltrasonicSpectrumTrace(const UltrasonicSpectrumRun& run, uint32_t averaging, int gainDb,
                                           int txGainDb, std::mt19937& random);

} // namespace sim
