#pragma once
// The adjacent channel power measurement of the simulated instrument (mode 6 of the RF
// analyser). The GUI chooses the channels (setup word 2 bits 28-31 the count, word 3
// bits 0-16 the bandwidth and word 4 the spacing, both kHz) and the span: word 0 bit 4
// set takes a wide span (bits 0-3 its index, bits 28-31 its RBW code, 500 kHz / divisor
// per point), clear a real-time span (bits 0-3 its index, RBW code 4: 400 points). Each
// result carries nine extra words, the channel block, ahead of one spectrum trace in
// which every channel is a flat band holding its power.
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "sim/AmplitudeScale.h"

namespace sim {

inline constexpr uint8_t kAcpModeId = 6;
inline constexpr uint8_t kAcpExtraWords = 9;
// The channels' powers (dBm) from the lowest channel of seven to the highest; fewer
// channels take the middle ones. Each differs, so that a read-out shows which it is.
inline constexpr std::array<float, 7> kAcpChannelDbm = {-71.5f, -64.0f, -53.5f, -20.0f, -56.0f, -66.5f, -73.0f};
// The occupied share of each channel's bandwidth.
inline constexpr double kAcpOccupiedShare = 0.9;

struct AcpRun {
    uint16_t points = 400;
    double khzPerPoint = 50.0;
    uint32_t count = 1;
    uint32_t bandwidthKhz = 0, spacingKhz = 0;
};

AcpRun PlanAcpRun(const std::array<uint8_t, 128>& setup, const std::array<uint8_t, 256>& deviceInfo);

// The channel block as the GUI reads it: layout word, first channel's start point, seven
// powers (0.01 dBm) and seven occupied bandwidths.
std::array<uint32_t, kAcpExtraWords> AcpChannelBlock(const AcpRun& run);

// One result: the block, then the trace around the centre with the receiver gain applied,
// in the display's amplitude scale. The block's powers are in dBm whatever the display.
std::vector<uint8_t> AcpResult(const AcpRun& run, uint32_t averaging, int gainDb, std::mt19937& random,
                               const AmplitudeScale& scale = {});

} // namespace sim
