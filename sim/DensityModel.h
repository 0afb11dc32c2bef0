#pragma once
// The continuous density display of the simulated instrument (mode 2 of the RF analyser):
// several traces per result over 50 MHz around the centre, in which a steady carrier, a
// burst that is present in one trace of ten and a tone hopping between four frequencies
// stand over the noise, so that the density image shows how often each was there.
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "sim/AmplitudeScale.h"

namespace sim {

inline constexpr uint8_t kDensityModeId = 2;
inline constexpr uint8_t kDensityTracesPerResult = 8;
// The most traces a result of a density display may carry here.
inline constexpr uint8_t kDensityMaxTracesPerResult = 64;
inline constexpr float kDensityTop = -20.0f, kDensityBottom = -120.0f;
// The signals, in dBm and as fractions of the span from its left edge.
inline constexpr float kDensityCarrierDbm = -30.0f, kDensityBurstDbm = -40.0f, kDensityHopDbm = -50.0f;
inline constexpr double kDensityCarrierAt = 0.5, kDensityBurstAt = 0.75;
inline constexpr std::array<double, 4> kDensityHopsAt = {0.12, 0.22, 0.32, 0.42};
inline constexpr float kDensityNoiseDbm = -100.0f;

// The points of a run: the graph width the GUI wrote into setup word 1 (bits 0-10), or
// 1001 when it wrote none.
uint16_t PlanDensityRun(const std::array<uint8_t, 128>& setup);

// One result: the extra word (byte 0 block number, byte 1 end flag, byte 2 reset count,
// all 0), the level window and `traces` traces (kDensityTracesPerResult unless the
// instrument was told otherwise) on the amplitude scale the display asks for (on a linear
// scale in percent of the window's top, -20 dBm). `traceNumber` counts the traces sent in
// the run and moves on by the traces of this result.
std::vector<uint8_t> DensityResult(uint16_t points, uint32_t& traceNumber, std::mt19937& random,
                                   const AmplitudeScale& scale = {}, uint8_t traces = kDensityTracesPerResult);

// The levels of trace `traceNumber` without noise, as a test expects the signals.
bool DensityBurstPresent(uint32_t traceNumber);
size_t DensityHopIndex(uint32_t traceNumber);

} // namespace sim
