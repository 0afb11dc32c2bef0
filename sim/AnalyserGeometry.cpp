#include "sim/AnalyserGeometry.h"

#include <algorithm>
#include <cmath>

#include "platform/ByteOrder.h"

namespace sim {
namespace {
// The most points of an analyser trace this instrument sends.
constexpr uint32_t kMaxAnalyserPoints = 16384;

uint32_t GetBits(uint32_t word, int shift, int width) { return (word >> shift) & ((1u << width) - 1u); }
void SetBits(uint32_t& word, int shift, int width, uint32_t value)
{
    const uint32_t mask = ((1u << width) - 1u) << shift;
    word = (word & ~mask) | ((value << shift) & mask);
}
} // namespace

AnalyserGeometry PlanAnalyserGeometry(uint8_t* setupWords, const std::array<uint8_t, 256>& deviceInfo)
{
    // Setup word 0: span index (bits 0-3), point count (9-27), RBW choice (28-31: the fast
    // column in bit 28, the row in 29-31). Words 1 and 2: the fast column's numerator
    // (word 1 bits 21-30), divisor (11-20) and power of two (word 2 bits 0-4; the bits
    // above them hold other fields, such as the network analyser's time scale).
    uint32_t s0 = ReadU32(setupWords), s1 = ReadU32(setupWords + 4), s2 = ReadU32(setupWords + 8);
    AnalyserGeometry g;
    const uint32_t index = GetBits(s0, 0, 4);
    g.spanKhz = uint32_t(deviceInfo[53 + index]) * (index <= 9 ? 1000u : 10u);
    if (g.spanKhz == 0)
        g.spanKhz = 50000;
    const uint32_t row = GetBits(s0, 29, 3);
    uint32_t points;
    if (GetBits(s1, 21, 10) == 0 || GetBits(s1, 11, 10) == 0 || GetBits(s2, 0, 5) > 20) {
        // The instrument's own fast column: 125 MHz sampled into 2^(10 + row) points. It
        // goes back in the acknowledgement's setup whichever column was chosen, so that the
        // GUI can offer the fast choices.
        SetBits(s1, 21, 10, 1000);
        SetBits(s1, 11, 10, 1);
        SetBits(s2, 0, 5, 13);
    }
    if (GetBits(s0, 28, 1)) {
        const int exponent = int(row + GetBits(s2, 0, 5)) - 3;
        g.spacingKhz = GetBits(s1, 21, 10) * 125.0 / (std::ldexp(1.0, exponent) * GetBits(s1, 11, 10));
        points = uint32_t(std::lround(g.spanKhz / g.spacingKhz));
    } else {
        const uint32_t entry = row < 5 && deviceInfo[73 + row] != 0 ? deviceInfo[73 + row] : 10u;
        points = entry * 100;
        g.spacingKhz = double(g.spanKhz) / points;
    }
    g.points = std::clamp<uint32_t>(points, 2, kMaxAnalyserPoints);
    SetBits(s0, 9, 19, g.points);
    WriteU32(setupWords, s0);
    WriteU32(setupWords + 4, s1);
    WriteU32(setupWords + 8, s2);
    return g;
}

} // namespace sim
