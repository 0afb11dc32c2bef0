#pragma once
// The block density display of the simulated instrument (mode 3 of the RF analyser): the
// traces of the continuous density display, gathered into blocks of the length the GUI
// chose (setup word 2 bits 8-17, 10 ms units). With an automatic capture asked for (setup
// bytes 18 = interval in seconds, 19 = kind: 1 screen, 2 IQ and screen) the result at the
// end of each interval carries the end-of-block flag, and for kind 2 the instrument also
// sends one IQ block as a capture at that moment.
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "sim/AmplitudeScale.h"
#include "sim/DensityModel.h"

namespace sim {

inline constexpr uint8_t kBlockDensityModeId = 3;
// The longest block the instrument allows, in 10 ms units, handed back in setup bytes
// 16-17 with the start acknowledgement when the GUI sent none.
inline constexpr uint16_t kBlockDensityLongest = 50;
inline constexpr size_t kBlockLongestOffset = 16, kAutoIntervalOffset = 18, kAutoKindOffset = 19;

struct BlockDensityRun {
    uint32_t startMs = 0;
    uint32_t lastCaptureMs = 0;
    uint32_t traceNumber = 0;
    int lastBlock = -1;
    int secondMs = 1000; // how long a second of the capture interval lasts (tests shorten it)
};

// Starts a run: fills in the longest block length when the setup has none.
BlockDensityRun PlanBlockDensityRun(std::array<uint8_t, 128>& setup, uint32_t nowMs, int secondMs);

// The block length in 10 ms units (2 when the setup holds none).
uint32_t BlockDensityLength(const std::array<uint8_t, 128>& setup);

// One result at nowMs: byte 0 of the extra word is the block number, byte 1 the end flag,
// which the first result of a new block carries once the capture interval has passed.
// `iqCapture` tells whether an IQ capture goes with it. The traces (`traces` of them) are
// on the amplitude scale the display asks for, as the continuous density display's.
std::vector<uint8_t> BlockDensityResult(BlockDensityRun& run, const std::array<uint8_t, 128>& setup, uint16_t points,
                                        uint32_t nowMs, std::mt19937& random, bool& iqCapture,
                                        const AmplitudeScale& scale = {}, uint8_t traces = kDensityTracesPerResult);

} // namespace sim
