#pragma once
// The nonlinear ultrasound test as the simulated ultrasonic instrument measures it. Two
// tones spaced about the tone frequency (f1 below, f2 above) drive a mildly nonlinear test
// object: the IMD3 test sees both tones and their third-order products 2f1 - f2 and
// 2f2 - f1; the HD2 test (tones at half the frequencies) sees the second-order products
// 2f1, f1 + f2 and 2f2 about the tone. The levels of the products and the coefficients are
// the model's constants. An automatic frequency search runs through a few searching
// results, whose spacing moves to the one the object answers best, then one report of the
// frequency offset, and measures on with the spacing found.
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "sim/AmplitudeScale.h"

namespace sim {

namespace Intermodulation {
inline constexpr uint8_t kModeId = 2;
inline constexpr uint8_t kExtraWords = 5;   // the result word and four point indices
inline constexpr float kToneDbm = -20.0f;   // each tone
inline constexpr uint32_t kImd3TenthsDb = 400;   // the third-order products, 40.0 dB below
inline constexpr uint32_t kImd2TenthsDb = 450;   // the second-order products, 45.0 dB below
inline constexpr uint32_t kGamma = 8000;    // 0.8000 in 1e-4
inline constexpr uint32_t kBeta = 12345;    // 1.2345 in 1e-4
inline constexpr uint32_t kOffsetHundredthsKhz = 1234; // the search's report: 12.34 kHz
inline constexpr int kSearchingResults = 10;
inline constexpr int kReportResults = 5;
inline constexpr float kNoiseFloorDbm = -90.0f;
// The level window of its results: 0 dB down to -127.5 dB in 0.5 dB steps.
inline constexpr float kTopDb = 0.0f, kBottomDb = -127.5f;
// The point spacing it fills in: R x 1000 / (F x 2^e) kHz with e picked for 512 or more
// points over the span.
inline constexpr uint32_t kOwnRate = 125, kOwnDivider = 1;
inline constexpr uint32_t kMinPoints = 512, kMaxPoints = 4096;
inline constexpr uint32_t kNoIndex = 0xFFFFFFFFu;
} // namespace Intermodulation

struct IntermodulationRun {
    uint32_t toneKhz = 2000;
    uint32_t kind = 1;        // 0 HD2, 1 IMD3, 2 resonance, 3 response
    uint32_t spacingKhz = 100;
    double startKhz = 1500;   // of point 0
    double khzPerPoint = 1;
    uint32_t indexOffset = 0; // point 0's index from 0 Hz
    uint16_t points = 2;
};

// Completes the setup at a start as the instrument does (spacing terms, the index offset
// of the first point) and returns the run.
IntermodulationRun PlanIntermodulation(std::array<uint8_t, 128>& setup);

// The spacing the test object answers best at this tone.
uint32_t BestSpacingKhz(uint32_t toneKhz);

// The automatic frequency search: started by a setup with the search bit, it gives the
// result words of its steps and then the spacing the measurement goes on with.
class IntermodulationSearch {
public:
    void Begin(uint32_t fromKhz, uint32_t toneKhz);
    bool Running() const { return step_ < Intermodulation::kSearchingResults + Intermodulation::kReportResults; }
    // The word of the next result while the search runs; the spacing it stands at.
    uint32_t NextWord(uint32_t kind, uint32_t& spacingKhz);

private:
    int step_ = Intermodulation::kSearchingResults + Intermodulation::kReportResults;
    uint32_t fromKhz_ = 0, toKhz_ = 0;
};

// The result word of a measurement of this kind (no search).
uint32_t MeasurementWord(uint32_t kind);

// The spectrum points of the tones and products the word's markers stand on.
std::array<uint32_t, 4> ProductPoints(const IntermodulationRun& run, uint32_t spacingKhz);

// One whole result with the given word and spacing, its trace on the amplitude scale
// the display asks for (on a linear scale in percent of the window's 0 dB).
std::vector<uint8_t> IntermodulationResult(const IntermodulationRun& run, uint32_t word, uint32_t spacingKhz,
                                           uint32_t averaging, std::mt19937& random, const AmplitudeScale& scale = {});

// The test as the simulator runs it: started with a setup, told of each applied setup,
// asked for each result.
class IntermodulationTest {
public:
    // A start of the mode (completes the setup); a search bit in it starts a search.
    void Start(std::array<uint8_t, 128>& setup);
    // An applied setup (command 5) during the run: its spacing, and a search when asked.
    void Apply(const std::array<uint8_t, 128>& setup);
    void End() { run_.reset(); }
    bool Running() const { return run_.has_value(); }
    const IntermodulationRun& Run() const { return *run_; }
    std::vector<uint8_t> NextResult(uint32_t averaging, std::mt19937& random, const AmplitudeScale& scale = {});

private:
    std::optional<IntermodulationRun> run_;
    IntermodulationSearch search_;
    uint32_t spacingKhz_ = 0;
};

} // namespace sim
