#pragma once
// The pulse-echo test as the simulated ultrasonic instrument measures it: a steel plate
// with one flaw, seen through a transducer at the setup's centre frequency. The echoes
// arrive at the times the plate's wave speed gives their depths, moved by the delay
// offset; the levels follow the receiver and transmitter gains and the amplitude scale.
#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace sim {

namespace EchoPiece {
inline constexpr double kWaveSpeedMps = 5893.0; // steel-1020
inline constexpr double kFlawDepthMm = 12.0;
inline constexpr double kThicknessMm = 25.0;   // the back wall, repeated at multiples
inline constexpr double kDelayStepUs = 0.1;    // one step of the delay offset
inline constexpr uint16_t kPoints = 1001;
// Levels at 0 dB gains: the back wall's first echo and the flaw's.
inline constexpr double kBackWallAmplitude = 0.5; // -6 dB, each repeat 6 dB lower
inline constexpr double kFlawAmplitude = 0.25;    // -12 dB
} // namespace EchoPiece

// Packet offsets of the pulse-echo setup, counted from the setup's start (packet byte 24).
namespace EchoSetup {
inline constexpr size_t kCompression = 1;
inline constexpr size_t kCentreKhz = 2;
inline constexpr size_t kDomain = 5;
inline constexpr size_t kTimeSpanUs = 6;
inline constexpr size_t kDenominator = 8;
inline constexpr size_t kNumerator = 10;
} // namespace EchoSetup

// The time after the pulse at which the echo of a reflector at this depth returns.
double EchoTimeUs(double depthMm);

// Completes the setup at a start as the instrument does: the time scale puts the points
// over the whole span (point i at i x span / 1000 us). Returns the point count.
uint16_t PlanEchoTest(std::array<uint8_t, 128>& setup);

// True when the compression ratio is too low for the centre frequency: the instrument
// then raises its compression event.
bool CompressionTooLow(const std::array<uint8_t, 128>& setup);

// One result (no extra words) of the running test with the instrument's settings words.
std::vector<uint8_t> EchoTestResult(const std::array<uint8_t, 128>& setup, const std::array<uint32_t, 5>& settings,
                                    std::mt19937& random);

} // namespace sim
