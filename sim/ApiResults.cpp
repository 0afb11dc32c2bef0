/*
 * Builds the simulated result payloads the instrument sends for each mode, and one record of a
 * stored recording. Trace is the shared path. It decodes averaging, gain and centre from the
 * settings words, asks SpectrumLevels for levels, and encodes them in a fixed -20 to -120 window.
 * It then lays the mode's extra block over the payload's leading words. MakeModeResult picks that
 * block and the point count per mode, and all randomness comes from the caller's generator.
 */
#include "sim/ApiResults.h"

#include <algorithm>
#include <cmath>

#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "sim/SignalModel.h"

namespace sim {
namespace {
constexpr float kTop = -20.0f;
constexpr float kBottom = -120.0f;

// Only the low 28 bits of word 1 hold the centre, so 0x1000C350 gives 50000 kHz.
uint32_t CentreKhz(const std::array<uint32_t, 5>& w) { return w[1] & 0x0FFFFFFF; }

ModeResult Trace(const std::array<uint32_t, 5>& w, std::vector<uint8_t> extra, uint16_t points, std::mt19937& random)
{
    // Pads the extra block to whole 32-bit words, e.g. 13 bytes become 16.
    extra.resize((extra.size() + 3) / 4 * 4, 0);
    // Averaging is bits 0-8 of word 0, raised to 1 when the field is 0. Gain is bits 9-15 less 60,
    // so a field of 60 means 0 dB and the range is -60 to 67.
    const uint32_t averaging = std::max<uint32_t>(1, w[0] & 0x1FF);
    const int gainDb = int((w[0] >> 9) & 0x7F) - 60;
    std::vector<float> levels = SpectrumLevels(CentreKhz(w), 50000, points, averaging, gainDb, random);
    ModeResult r;
    // The copy below relies on the encoded payload opening with extraWords words of room, ahead of
    // the levels and samples.
    r.extraWords = uint8_t(extra.size() / 4);
    r.points = points;
    r.payload = EncodeTraceResult(levels, r.extraWords, kTop, kBottom);
    std::copy(extra.begin(), extra.end(), r.payload.begin());
    return r;
}

// The cell record of the LTE family: two cells with their powers, qualities, identities,
// timing and MIB (TS 36.331 layout for LTE; NR with the SFN bits of its PBCH payload).
std::vector<uint8_t> CellRecord(uint8_t mode, std::mt19937& random)
{
    // 236 bytes: a cell count, then fields with room for eight cells and a fixed tail. The fields
    // are u16 arrays every 16 bytes from byte 2, byte arrays at 178 and 186, and u32 MIB slots at
    // 196. Only two cells are filled.
    std::vector<uint8_t> c(236, 0);
    const int cells = 2;
    c[0] = cells;
    std::uniform_int_distribution<int> jitter(-30, 30);
    // Mode 9 identities are scaled by 8 with an offset added, so 123 becomes 986.
    const uint16_t ids[2] = {uint16_t(mode == 9 ? 123 * 8 + 2 : 123), uint16_t(mode == 9 ? 301 * 8 + 5 : 301)};
    for (int k = 0; k < 8; ++k)
        WriteU32(&c[196 + 4 * size_t(k)], 0xFFFFFFFFu);
    for (int k = 0; k < cells; ++k) {
        const size_t i = 2 * size_t(k);
        // Cell 0 sits near -8500 and cell 1 near -9700, each moved up to 30 either way. Negatives
        // go out as 16-bit two's complement.
        const int base = -8500 - 1200 * k + jitter(random);
        WriteU16(&c[2 + i], uint16_t(int16_t(base)));
        WriteU16(&c[18 + i], uint16_t(int16_t(base - 50)));
        WriteU16(&c[34 + i], uint16_t(int16_t(base - 120)));
        WriteU16(&c[50 + i], uint16_t(int16_t(base - 80)));
        for (size_t q : {66u, 82u, 98u, 114u})
            WriteU16(&c[q + i], uint16_t(64000 - 9000 * k));
        WriteU16(&c[130 + i], ids[k]);
        WriteU16(&c[146 + i], uint16_t(int16_t(3 + k)));
        WriteU16(&c[162 + i], uint16_t(int16_t(k == 0 ? 45 : -120)));
        c[178 + size_t(k)] = 0x80;
        c[186 + size_t(k)] = uint8_t(int8_t(-10 - 2 * k));
        // For frame 677, mode 9 puts 42 in bits 25-30 and 5 in bits 4-7; the other modes put 169
        // in bits 10-17.
        const uint32_t frame = uint32_t(random() % 1024);
        uint32_t mib;
        if (mode == 9) // SFN high bits 25-30, low bits 4-7
            mib = ((frame >> 4) << 25) | ((frame & 0xF) << 4);
        else           // bandwidth 20 MHz, SFN / 4 in bits 10-17, two antenna ports
            mib = (5u << 21) | ((frame >> 2) << 10) | (2u << 24);
        WriteU32(&c[196 + 4 * size_t(k)], mib);
    }
    WriteU16(&c[228], 200);
    c[230] = 0;
    WriteU16(&c[232], uint16_t(int16_t(-6200)));
    return c;
}
} // namespace

ModeResult MakeModeResult(uint8_t mode, const std::array<uint32_t, 5>& w, std::mt19937& random)
{
    switch (mode) {
    case 6: {
        std::vector<uint8_t> extra(16, 0);
        WriteU32(&extra[0], 3);                // channels measured
        return Trace(w, extra, 1001, random);
    }
    case 8:
    case 9:
    case 10: return Trace(w, CellRecord(mode, random), 504, random);
    case 11: {
        std::vector<uint8_t> extra(260, 0);
        extra[256] = 5 * 8 + 3;                // last BSIC: NCC 5, BCC 3
        return Trace(w, extra, 1250, random);
    }
    case 13: {
        std::vector<uint8_t> extra(12, 0);
        extra[0] = 4;                          // cells found so far
        return Trace(w, extra, 504, random);
    }
    case 14: {
        std::vector<uint8_t> extra(12 + 256, 0);
        WriteU16(&extra[8], 135);              // bearing in degrees
        for (size_t j = 0; j < 256; ++j) {
            // The cosine peaks at 255 where j/256 equals 135/360, i.e. bin 96, and falls to 0 half
            // a turn away.
            double angle = 2 * 3.14159265358979 * double(j) / 256.0 - 2 * 3.14159265358979 * 135.0 / 360.0;
            extra[12 + j] = uint8_t(127.5 + 127.5 * std::cos(angle));
        }
        return Trace(w, extra, 1001, random);
    }
    case 15: {
        std::vector<uint8_t> extra(16, 0);
        extra[3] = 70;                         // trigger level -110 dB + 180
        WriteU16(&extra[4], uint16_t(int16_t(-4550)));
        WriteU16(&extra[6], uint16_t(int16_t(-3820)));
        WriteU32(&extra[8], uint32_t(random() % 100)); // triggers so far
        WriteU16(&extra[12], 1);
        return Trace(w, extra, 1001, random);
    }
    default: return Trace(w, {}, 1001, random);
    }
}

ModeResult MakeAnalyserResult(const std::array<uint32_t, 5>& w, double spacingKhz, uint16_t points,
                              std::mt19937& random)
{
    const uint32_t averaging = std::max<uint32_t>(1, w[0] & 0x1FF);
    const int gainDb = int((w[0] >> 9) & 0x7F) - 60;
    const std::vector<float> levels = AnalyserTrace(CentreKhz(w), spacingKhz, points, averaging, gainDb, random);
    ModeResult r;
    r.points = points;
    r.payload = EncodeTraceResult(levels, 0, kTop, kBottom);
    return r;
}

std::vector<uint8_t> MakeSpectrumRecord(uint32_t centreKhz, const SimulatedFix& fix, std::mt19937& random)
{
    const uint16_t points = 200;
    std::vector<uint8_t> r(48 + points, 0);
    SYSTEMTIME t{};
    GetSystemTime(&t);
    // Record length in words: 248 bytes give 62.
    WriteU32(&r[0], uint32_t(r.size() / 4));
    // Milliseconds since midnight from the system clock: 01:02:03.004 gives 3723004.
    WriteU32(&r[4], ((t.wHour * 60u + t.wMinute) * 60u + t.wSecond) * 1000u + t.wMilliseconds);
    WriteU32(&r[8], uint32_t(fix.latitudeE6));
    WriteU32(&r[12], uint32_t(fix.longitudeE6));
    WriteU16(&r[16], uint16_t(fix.elevationCm / 100));
    r[18] = fix.satellites & 0x3F;
    r[19] = 10;                                // 10 MHz span
    WriteU32(&r[20], centreKhz);
    WriteU16(&r[24], 50);
    r[26] = uint8_t(std::max(0, t.wYear - 2024));
    WriteU16(&r[28], 1);
    r[30] = uint8_t(t.wMonth);
    r[31] = uint8_t(t.wDay);
    WriteU16(&r[32], uint16_t(int16_t(-4550)));
    WriteU16(&r[34], uint16_t(int16_t(-3820)));
    WriteU16(&r[36], points);
    std::vector<float> levels = SpectrumLevels(centreKhz, 10000, points, 1, 0, random);
    std::vector<uint8_t> trace = EncodeTraceResult(levels, 0, kTop, kBottom);
    std::copy(trace.begin(), trace.end(), r.begin() + 40);
    return r;
}

} // namespace sim
