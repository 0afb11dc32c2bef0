#pragma once
// The oscilloscope as the simulated ultrasonic instrument measures it: the transmitter's
// tone burst received through a test piece, with one weaker echo and a little noise. The
// record starts at the transmit pulse; the received burst arrives a fifth of the way into
// the span, its echo two fifths later. The instrument keeps a trigger state (running,
// triggered, stopped, waiting) that the scope's change codes move, and pans a triggered
// record by the delay offset.
#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace sim {

inline constexpr uint8_t kScopeModeId = 7; // of the ultrasonic instrument

namespace ScopePiece {
inline constexpr uint16_t kPoints = 1000;       // samples across the span
inline constexpr uint32_t kArrivalSample = 200; // the received burst's first sample
inline constexpr uint32_t kEchoSample = 600;    // its echo's first sample
inline constexpr double kBurstVolts = 0.5;      // at 0 dB TX gain, before the external attenuator
inline constexpr double kEchoRatio = 0.3;
inline constexpr double kNoiseVolts = 0.002;
inline constexpr uint8_t kMaxTxCycles = 16;
inline constexpr uint32_t kDelayWidths = 4;     // a record holds this many widths beyond the screen
inline constexpr int kWaitingResults = 3;       // results until the next burst arrives when armed
} // namespace ScopePiece

// Setup offsets counted from the setup's start (packet byte 24).
namespace ScopeSetupBytes {
inline constexpr size_t kSpanUs = 0;
inline constexpr size_t kTxCycles = 2;
inline constexpr size_t kMaxTxCycles = 3;
inline constexpr size_t kRunStop = 4;
inline constexpr size_t kRateA = 6;
inline constexpr size_t kRateB = 8;
inline constexpr size_t kMaxVoltage = 12;
inline constexpr size_t kTxHz = 16;
inline constexpr size_t kGraphSamples = 20;
inline constexpr size_t kDelay = 24;
inline constexpr size_t kMaxDelay = 28;
inline constexpr size_t kChangeCode = 32;
inline constexpr size_t kAttenuation = 33;
} // namespace ScopeSetupBytes

struct ScopeRun {
    uint8_t state = 0;           // 0 running, 1 triggered, 2 stopped, 3 waiting
    uint32_t delay = 0;          // samples
    int waited = 0;              // results sent while waiting
    uint32_t frozenSeed = 0;     // the noise of the held record (triggered, stopped)
};

// Completes the setup at a start as the instrument does: the span to whole 10 us, a
// sample rate that spreads kPoints samples over it, the TX limits and the delay range.
// Returns the point count; the run starts in the state the setup's run/stop byte asks.
uint16_t PlanScope(std::array<uint8_t, 128>& setup, ScopeRun& run);

// Command 5: the change code in the setup moves the trigger state or the delay.
void ApplyScopeChange(const std::array<uint8_t, 128>& setup, ScopeRun& run, uint32_t seed);

// The input voltage at one sample after the transmit pulse (no noise).
double ScopeVolts(const std::array<uint8_t, 128>& setup, const std::array<uint32_t, 5>& settings, uint32_t sample);

// One result (E = 1: the delay in use) of the running scope; moves a waiting run on to
// triggered when the burst crosses the trigger level, a quarter of the full scale.
std::vector<uint8_t> ScopeResult(const std::array<uint8_t, 128>& setup, const std::array<uint32_t, 5>& settings,
                                 ScopeRun& run, std::mt19937& random);

} // namespace sim
