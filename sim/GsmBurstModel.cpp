/*
 * Builds one GSM/EDGE result for the simulated instrument. The centre frequency in settings word 1
 * is mapped to an ARFCN and then to a cell in a fixed deployment, and the clock gives a TDMA frame
 * number. GsmBurstOf describes each of the frame's eight slots. GsmResult turns those bursts into
 * a power-against-time trace and writes a 32-byte record per slot, followed by the last BSIC, over
 * the first 260 bytes of the encoded result. The caller's GsmRun carries the previous frame number
 * between calls, so that synchronisation frames passed between results update the last BSIC.
 */
#include "sim/GsmBurstModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ByteOrder.h"
#include "sim/SignalModel.h"

namespace sim {
namespace {
// With kGsmPoints = 1250 = 8 x 156.25, the trace has one point per symbol.
constexpr double kSymbolsPerSlot = 156.25;
constexpr int kUsefulSymbols = 147; // the burst's useful part; ramps and guard around it

constexpr double kNoiseDbm = -112.0;

// fn % 51 of 0, 10, 20, 30 or 40; frame 50 also ends in 0 but is excluded, being the idle frame.
bool FcchFrame(int32_t fn) { return fn % 51 % 10 == 0 && fn % 51 != 50; }
// fn % 51 of 1, 11, 21, 31 or 41; e.g. fn = 173 gives 173 % 51 = 20, not an SCH frame.
bool SchFrame(int32_t fn) { return fn % 51 % 10 == 1; }

// Copies the float's bytes in host representation; no byte swap, unlike WriteU32.
void PutF32(uint8_t* p, float v) { std::memcpy(p, &v, sizeof v); }
} // namespace

const std::vector<GsmCell>& GsmDeployment()
{
    // Built once on first use; GsmCellAt hands out pointers into this vector, which stay valid for
    // the program's life.
    static const std::vector<GsmCell> cells = {
        {62, 3, 5, -58.5, 42.0},    // 947.4 MHz
        {700, 1, 2, -71.2, -63.0},  // 1842.8 MHz
        {990, 6, 0, -84.0, 18.0},   // 928.2 MHz
    };
    return cells;
}

uint32_t GsmDownlinkKhz(uint16_t n)
{
    // E.g. n = 62 gives 947400 kHz, n = 990 gives 935000 - 200 x 34 = 928200 kHz, and n = 700
    // gives 1805200 + 200 x 188 = 1842800 kHz; 0 means no channel.
    if (n >= 1 && n <= 124)
        return 935000 + 200u * n;
    if (n >= 975 && n <= 1023)
        return uint32_t(935000 - 200 * (1024 - int(n)));
    if (n >= 512 && n <= 885)
        return 1805200 + 200u * (n - 512u);
    return 0;
}

std::optional<uint16_t> GsmArfcnOfKhz(uint32_t khz)
{
    // Rounds the distance from the band's base to whole 200 kHz steps and shifts it into the
    // band's numbering. E.g. 928210 kHz gives steps = -34 and n = 990, with a residual of 10 kHz,
    // which is within 20.
    auto near = [&](int64_t base, int first, int last, int offset) -> std::optional<uint16_t> {
        const int64_t steps = std::llround(double(int64_t(khz) - base) / 200.0);
        const int n = int(steps) + offset;
        if (n < first || n > last || std::llabs(int64_t(khz) - (base + 200 * steps)) > 20)
            return std::nullopt;
        return uint16_t(n);
    };
    // The three bands' n ranges do not overlap, so the order of trials only decides which check
    // runs first; 935000 kHz itself (n = 0) fails all three.
    if (auto n = near(935000, 1, 124, 0))
        return n;
    if (auto n = near(935000, 975, 1023, 1024))
        return n;
    return near(1805200, 512, 885, 512);
}

const GsmCell* GsmCellAt(uint32_t centreKhz)
{
    const auto arfcn = GsmArfcnOfKhz(centreKhz);
    if (!arfcn)
        return nullptr;
    for (const GsmCell& c : GsmDeployment())
        if (c.arfcn == *arfcn)
            return &c;
    return nullptr;
}

// Frames last 120/26 ms, so nowMs = 1200 gives 1200 x 26 / 120 = 260. The integer division
// truncates.
int32_t GsmFrameNumber(int64_t nowMs) { return int32_t((nowMs * 26 / 120) % kGsmHyperframe); }

GsmBurst GsmBurstOf(const GsmCell& c, int32_t fn, int slot)
{
    GsmBurst b;
    // Slots 6 and 7 keep the defaults (type -1, 300 dBm), which GsmResult renders as noise.
    if (slot >= 6)
        return b; // idle
    b.frameNumber = fn;
    b.powerDbm = float(c.powerDbm + 0.1 * slot);
    b.frequencyErrorHz = float(c.frequencyErrorHz);
    b.evm = 0.012f + 0.002f * float(slot);
    b.phaseErrorDeg = 1.35f + 0.25f * float(slot);
    if (slot == 0 && FcchFrame(fn)) {
        b.type = 1;
        return b;
    }
    if (slot == 0 && SchFrame(fn)) {
        b.type = 4;
        b.bsic = int8_t(c.Bsic());
        // SCH frames 1, 11, ..., 41 give SBC 0..4.
        b.sbc = int8_t(fn % 51 / 10);
        return b;
    }
    if (slot == 5 || (slot == 0 && fn % 51 == 50)) {
        b.type = 2; // dummy bursts fill the idle frame and the unused slot
        return b;
    }
    // Only normal and EDGE bursts carry a training sequence.
    b.tsc = int8_t(c.bcc);
    if (slot == 2 || slot == 3) {
        b.type = 6;
        b.evm = 0.031f + 0.004f * float(slot);
        b.phaseErrorDeg = 2.6f + 0.3f * float(slot);
    } else {
        b.type = 3;
    }
    return b;
}

std::vector<uint8_t> GsmResult(GsmRun& run, const std::array<uint32_t, 5>& settings, int64_t nowMs,
                               std::mt19937& random)
{
    const uint32_t centre = settings[1] & 0x0FFFFFFFu;
    const GsmCell* cell = GsmCellAt(centre);
    const int32_t fn = GsmFrameNumber(nowMs);
    if (cell) {
        // The synchronisation bursts passed since the last result.
        int32_t from = run.previousFrame < 0 ? fn : run.previousFrame + 1;
        // On a gap of more than one multiframe, or on a wrap of the frame number, only the last 51
        // frames are scanned.
        if (fn - from > 51 || fn < from)
            from = std::max(0, fn - 51);
        for (int32_t f = from; f <= fn; ++f)
            if (SchFrame(f))
                run.lastBsic = int8_t(cell->Bsic());
    }
    // Updated even without a cell, so a later tune only scans frames from here on.
    run.previousFrame = fn;

    std::array<GsmBurst, 8> bursts{};
    for (int s = 0; s < 8; ++s)
        bursts[size_t(s)] = cell ? GsmBurstOf(*cell, fn, s) : GsmBurst{};

    // Power against time: each burst's useful part at its level, ramps of four symbols,
    // the receiver's noise in the guard periods and idle slots.
    std::normal_distribution<double> wobble(0.0, 0.3);
    std::vector<float> levels(kGsmPoints);
    for (size_t i = 0; i < levels.size(); ++i) {
        // E.g. i = 400 gives 400 / 156.25 = 2.56, so slot 2 with inSlot = 87.5; min(7, ...) guards
        // against rounding at the end.
        const int slot = std::min(7, int(double(i) / kSymbolsPerSlot));
        const double inSlot = double(i) - slot * kSymbolsPerSlot;
        const GsmBurst& b = bursts[size_t(slot)];
        double level = kNoiseDbm;
        // Both tests exclude the default burst of idle slots and of results with no cell.
        if (b.type >= 0 && b.powerDbm < 300.0f) {
            const double start = 4.0, end = start + kUsefulSymbols;
            // The useful part spans symbols 4..151, with ramps over 0..4 and 151..155. E.g. inSlot
            // = 2 gives rise 0.5, so the burst's power minus 30 dB, never below the noise.
            const double rise = std::clamp(std::min(inSlot - (start - 4.0), end + 4.0 - inSlot) / 4.0, 0.0, 1.0);
            level = std::max(kNoiseDbm, b.powerDbm - 60.0 * (1.0 - rise));
        }
        levels[i] = float(level + wobble(random));
    }
    std::vector<uint8_t> result = EncodeTraceResult(levels, kGsmExtraWords, -20.0f, -120.0f);

    uint8_t* r = result.data();
    for (size_t s = 0; s < 8; ++s) {
        uint8_t* p = r + 32 * s;
        const GsmBurst& b = bursts[s];
        p[0] = uint8_t(b.tsc);
        p[1] = uint8_t(b.sbc);
        p[2] = uint8_t(b.bsic);
        p[3] = uint8_t(b.type);
        PutF32(p + 4, b.powerDbm);
        WriteU32(p + 8, uint32_t(b.frameNumber));
        PutF32(p + 12, b.frequencyErrorHz);
        std::memset(p + 16, 0, 4);
        PutF32(p + 20, b.evm);
        PutF32(p + 24, b.phaseErrorDeg);
        std::memset(p + 28, 0, 4);
    }
    // -1 is written as 0xFF when no cell is tuned, whatever lastBsic holds.
    r[256] = uint8_t(cell ? run.lastBsic : -1);
    r[257] = r[258] = r[259] = 0;
    return result;
}

} // namespace sim
