/*
 * Numbers the continuous density traces into blocks and flags automatic captures.
 * PlanBlockDensityRun fills in a missing longest block length and starts both clocks at nowMs.
 * Each BlockDensityResult numbers its block from the run start. It sets the end flag on the first
 * result of a new block once the capture interval has passed.
 */
#include "sim/BlockDensityModel.h"

#include "sim/DensityModel.h"

namespace sim {

uint32_t BlockDensityLength(const std::array<uint8_t, 128>& setup)
{
    const uint32_t s2 = uint32_t(setup[8]) | uint32_t(setup[9]) << 8 | uint32_t(setup[10]) << 16 |
                        uint32_t(setup[11]) << 24;
    // Bits 8-17 of the little-endian word at bytes 8-11: bytes 00 32 00 00 give 50, i.e. 500 ms
    // blocks.
    const uint32_t length = (s2 >> 8) & 0x3FF;
    return length != 0 ? length : 2;
}

BlockDensityRun PlanBlockDensityRun(std::array<uint8_t, 128>& setup, uint32_t nowMs, int secondMs)
{
    if (setup[kBlockLongestOffset] == 0 && setup[kBlockLongestOffset + 1] == 0) {
        setup[kBlockLongestOffset] = uint8_t(kBlockDensityLongest);
        setup[kBlockLongestOffset + 1] = uint8_t(kBlockDensityLongest >> 8);
    }
    BlockDensityRun run;
    run.startMs = run.lastCaptureMs = nowMs;
    run.secondMs = secondMs > 0 ? secondMs : 1000;
    return run;
}

std::vector<uint8_t> BlockDensityResult(BlockDensityRun& run, const std::array<uint8_t, 128>& setup, uint16_t points,
                                        uint32_t nowMs, std::mt19937& random, bool& iqCapture,
                                        const AmplitudeScale& scale, uint8_t traces)
{
    std::vector<uint8_t> result = DensityResult(points, run.traceNumber, random, scale, traces);
    const uint32_t blockMs = 10 * BlockDensityLength(setup);
    // With 20 ms blocks, 1234 ms in gives block 61; the byte wraps at 256.
    result[0] = uint8_t((nowMs - run.startMs) / blockMs);
    const bool newBlock = result[0] != run.lastBlock;
    run.lastBlock = result[0];
    iqCapture = false;
    const uint8_t kind = setup[kAutoKindOffset];
    const uint32_t intervalMs = uint32_t(setup[kAutoIntervalOffset]) * uint32_t(run.secondMs);
    if (kind == 0 || intervalMs == 0) {
        // Kept current so that an interval counts from when capture is switched on.
        run.lastCaptureMs = nowMs;
        return result;
    }
    if (newBlock && nowMs - run.lastCaptureMs >= intervalMs) {
        run.lastCaptureMs = nowMs;
        result[1] = 1;
        iqCapture = kind == 2;
    }
    return result;
}

} // namespace sim
