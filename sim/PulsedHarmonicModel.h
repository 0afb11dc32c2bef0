#pragma once
// The pulsed test as the simulated ultrasonic instrument measures it: raised-cosine tone
// bursts of the setup's carrier and length, sent once per pulse interval into a test
// object that answers 20 us later (and once more, 12 dB lower, after two further
// transits). The
// received burst's spectrum holds the carrier and its second and third harmonic at known
// levels below it; the instrument reports the nonlinearity figures beta0 and gamma0 and
// the spectrum points of the three tones.
#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace sim {

namespace PulsedTest {
inline constexpr uint8_t kModeId = 4;
inline constexpr uint8_t kTraces = 3;
inline constexpr uint8_t kExtraWords = 5;      // beta0, gamma0, three point indices
inline constexpr double kClockMhz = 100.0;     // the carrier is this clock divided by a whole number
inline constexpr double kTransitUs = 20.0;     // TX to the first received burst
inline constexpr float kBurstDbm = -20.0f;     // the received burst and the carrier in its spectrum
inline constexpr float kEchoDb = -12.0f;       // the later echo against the first burst
inline constexpr float kSecondHarmonicDbc = -30.0f;
inline constexpr float kThirdHarmonicDbc = -45.0f;
inline constexpr float kNoiseFloorDbm = -90.0f;
// The level window of its results: 0 dBm down to -127.5 dBm in 0.5 dB steps (so the tones
// above fall on whole steps), or 100 % down to 0 in a linear display.
inline constexpr float kTopDbm = 0.0f, kBottomDbm = -127.5f;
inline constexpr float kBeta0 = 3.5f;
inline constexpr float kGamma0 = 0.8f;
// Bursts shorter than this many cycles give no third-order figure (gamma0 -1).
inline constexpr uint32_t kGammaMinCycles = 3;
// What the instrument fills in when the setup leaves it 0: R, F, M give 20 kHz per
// spectrum point; the interval unit and the point count.
inline constexpr uint8_t kOwnRate = 100, kOwnDivider = 5;
inline constexpr uint16_t kOwnMultiplier = 1000, kOwnUnitUs = 200, kOwnPoints = 1001;
inline constexpr uint16_t kMinPoints = 16, kMaxPoints = 4096;
} // namespace PulsedTest

// Setup offsets from packet byte 24.
namespace PulsedSetup {
inline constexpr size_t kCarrierMhz = 0, kCycles = 1, kRate = 2, kDivider = 3, kUnitUs = 4, kWindowUs = 6,
                        kPoints = 8, kMultiplier = 10, kExactCarrierMhz = 12;
} // namespace PulsedSetup

struct PulsedRun {
    double carrierMhz = 5;  // the exact carrier
    uint32_t cycles = 5;
    uint32_t unitUs = 200;
    uint32_t windowUs = 100;
    uint16_t points = 1001;
    double khzPerPoint = 20; // of the spectrum traces
};

// Completes the setup at a start as the instrument does (terms it leaves 0, the exact
// carrier, a window inside the interval unit) and returns the run.
PulsedRun PlanPulsedTest(std::array<uint8_t, 128>& setup);

// The exact carrier the instrument makes of a carrier in whole MHz.
double ExactCarrierMhz(uint32_t carrierMhz);

// Levels of one result: trace 0 the amplitude against time over the window, trace 1 the
// received burst's spectrum, trace 2 the transmitted burst's (the carrier alone); dB, or
// percent of full scale in a linear display.
std::vector<float> PulsedTestLevels(const PulsedRun& run, const std::array<uint32_t, 5>& settings,
                                    std::mt19937& random);

// The spectrum points of the carrier and its two harmonics (0xFFFFFFFF past the span).
std::array<uint32_t, 3> HarmonicPoints(const PulsedRun& run);

// One whole result: the figures and point indices, then the three traces.
std::vector<uint8_t> PulsedTestResult(const PulsedRun& run, const std::array<uint32_t, 5>& settings,
                                      std::mt19937& random);

} // namespace sim
