#pragma once
// What the instrument measures in each mode, as the result records the console client
// prints: spectrum traces, LTE / NR / NB-IoT cell records, GSM bursts, blind-scan counts,
// direction finding and multi-channel power. Deterministic for the generator's seed.
#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace sim {

struct ModeResult {
    std::vector<uint8_t> payload; // extra words, top and bottom level, samples
    uint8_t traces = 1;
    uint8_t extraWords = 0;
    uint16_t points = 0;
};

// One result of the mode with the instrument's settings words w0..w4.
ModeResult MakeModeResult(uint8_t mode, const std::array<uint32_t, 5>& settings, std::mt19937& random);

// One result of the real-time analyser (mode 0) with the geometry its setup asked for.
ModeResult MakeAnalyserResult(const std::array<uint32_t, 5>& settings, double spacingKhz, uint16_t points,
                              std::mt19937& random);

// The GNSS position the simulated receiver reports.
struct SimulatedFix {
    int32_t latitudeE6 = 37774929;
    int32_t longitudeE6 = -122419416;
    int32_t elevationCm = 1520;
    uint8_t satellites = 9;
};

// One spectrum record of the autonomous recording at the centre frequency (kHz): the
// record layout of a stored recording, with the fix, the time and the channel powers.
std::vector<uint8_t> MakeSpectrumRecord(uint32_t centreKhz, const SimulatedFix& fix, std::mt19937& random);

} // namespace sim
