#pragma once
// The spectrogram of the simulated instrument (mode 4 of the RF analyser): one trace per
// result over 50 MHz around the centre, in which a steady carrier stands at the middle
// and a tone sweeps slowly across the span, so that the waterfall shows a straight and a
// slanted line.
#include <cstdint>
#include <random>
#include <vector>

#include "sim/AmplitudeScale.h"

namespace sim {

inline constexpr uint8_t kSpectrogramModeId = 4;
inline constexpr float kSpectrogramCarrierDbm = -30.0f, kSpectrogramSweepDbm = -40.0f;
inline constexpr double kSpectrogramCarrierAt = 0.5;
// The sweeping tone crosses from a tenth to nine tenths of the span in this many traces.
inline constexpr uint32_t kSpectrogramSweepTraces = 200;

// Where the sweeping tone stands in trace `traceNumber`, as a fraction of the span.
double SpectrogramSweepAt(uint32_t traceNumber);

// One result: the extra word (0), the level window -20 .. -120 dB and one trace (on a
// linear scale in percent of -20 dBm); moves `traceNumber` on by one.
std::vector<uint8_t> SpectrogramResult(uint16_t points, uint32_t& traceNumber, std::mt19937& random,
                                       const AmplitudeScale& scale = {});

} // namespace sim
