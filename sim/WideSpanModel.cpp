/*
 * Plans a wide-span sweep from the device information and the setup, writes the completed setup
 * fields back into the caller's setup bytes, and shapes one swept trace. PlanWideSpanSweep runs
 * first. Its WideSpanSweep feeds WideSpanTrace, which takes the analyser trace from AnalyserTrace
 * and subtracts CaptureDroopDb at each point's offset from its capture's oscillator.
 */
#include "sim/WideSpanModel.h"

#include <algorithm>
#include <cmath>

#include "platform/ByteOrder.h"
#include "sim/SignalModel.h"

namespace sim {
namespace {
constexpr size_t kWideSpans = 67;     // device information: six spans x 100 MHz
constexpr size_t kRbwDivisors = 78;   // six divisors of 500 kHz per point
constexpr int kChoices = 6;
constexpr uint32_t kDefaultSpanKhz = 200000;
// The capture is flat to 40 MHz either side of its oscillator, then droops to 3 dB at
// its 50 MHz edge.
constexpr double kFlatKhz = 40000, kEdgeKhz = 50000, kEdgeDroopDb = 3.0;

// A width of 32 makes the mask 0 - 1u, that is all ones, instead of an undefined 32-bit shift;
// WithField uses the same rule.
uint32_t Field(uint32_t w, int shift, int width) { return (w >> shift) & ((width >= 32 ? 0 : (1u << width)) - 1u); }
uint32_t WithField(uint32_t w, int shift, int width, uint32_t v)
{
    const uint32_t mask = ((width >= 32 ? 0 : (1u << width)) - 1u) << shift;
    return (w & ~mask) | ((v << shift) & mask);
}
} // namespace

WideSpanSweep PlanWideSpanSweep(const std::array<uint8_t, 256>& info, std::array<uint8_t, 128>& setup,
                                uint32_t centreKhz)
{
    uint32_t s0 = ReadU32(&setup[0]), s1 = ReadU32(&setup[4]), s2 = ReadU32(&setup[8]);
    const uint32_t s4 = ReadU32(&setup[16]);
    uint32_t index = Field(s0, 0, 4);
    // An index of 6 or more, or one whose table entry is 0, falls back to 0. If entry 0 is also 0,
    // the span falls back to kDefaultSpanKhz.
    if (index >= uint32_t(kChoices) || info[kWideSpans + index] == 0)
        index = 0;
    WideSpanSweep sweep;
    sweep.spanKhz = info[kWideSpans + index] != 0 ? info[kWideSpans + index] * 100000u : kDefaultSpanKhz;

    // RBW choice c gives span x divisor / 500 points; the choices that fit come first.
    int fitting = 0;
    // The count stops at the first zero divisor or the first one that overflows the trace. For
    // example, a 200000 kHz span with divisor 40 gives 200000 x 40 / 500 = 16000 points, which
    // fits; divisor 50 would give 20000, which does not. The 64-bit product keeps large spans from
    // wrapping.
    while (fitting < kChoices && info[kRbwDivisors + size_t(fitting)] != 0 &&
           uint64_t(sweep.spanKhz) * info[kRbwDivisors + size_t(fitting)] / 500 <= kMaxWideSpanPoints)
        ++fitting;
    // At least one choice is always counted, so code and fitting - 1 never go negative, even when
    // no divisor fits.
    fitting = std::max(fitting, 1);
    uint32_t code = Field(s0, 28, 4);
    if (code >= uint32_t(fitting))
        code = uint32_t(fitting - 1);
    const uint32_t divisor = std::max<uint32_t>(info[kRbwDivisors + code], 1);
    sweep.spacingKhz = 500.0 / divisor;
    // Rounded and then clamped to 2..kMaxWideSpanPoints; a zero divisor counts as 1, so the
    // spacing is never infinite.
    sweep.points = std::clamp<uint32_t>(uint32_t(std::lround(sweep.spanKhz / sweep.spacingKhz)), 2, kMaxWideSpanPoints);
    sweep.stepKhz = Field(s0, 5, 1) ? 50000 : 100000;

    if (Field(s1, 31, 1)) {
        centreKhz = s4;
        s1 = WithField(s1, 31, 1, 0);
    }
    // With a 200000 kHz span the centre is at least 100000 kHz, so the sweep never starts below 0
    // Hz.
    sweep.centreKhz = std::max(centreKhz, LowestWideSpanCentreKhz(sweep.spanKhz));

    s0 = WithField(s0, 0, 4, index);
    s0 = WithField(s0, 28, 4, code);
    s0 = WithField(s0, 9, 19, sweep.points);
    // s2 bits 0-7 hold the number of fitting choices minus one; the clamped code and the point
    // count are written into s0 above.
    s2 = WithField(s2, 0, 8, uint32_t(fitting - 1));
    WriteU32(&setup[0], s0);
    WriteU32(&setup[4], s1);
    WriteU32(&setup[8], s2);
    return sweep;
}

double CaptureDroopDb(double offsetKhz)
{
    const double d = std::fabs(offsetKhz);
    if (d <= kFlatKhz)
        return 0.0;
    // The droop rises quadratically from 0 at 40 MHz to 3 dB at 50 MHz and stays there. For
    // example, 45000 kHz gives x = 0.5 and 0.75 dB.
    const double x = (std::min(d, kEdgeKhz) - kFlatKhz) / (kEdgeKhz - kFlatKhz);
    return kEdgeDroopDb * x * x;
}

std::vector<float> WideSpanTrace(const WideSpanSweep& sweep, uint32_t averaging, int gainDb, std::mt19937& random)
{
    std::vector<float> levels = AnalyserTrace(sweep.centreKhz, sweep.spacingKhz, sweep.points, averaging, gainDb, random);
    // Capture n covers [start + n x step, start + (n + 1) x step) around its oscillator
    // in the middle.
    const double start = double(sweep.centreKhz) - double(sweep.spanKhz) / 2.0;
    const double step = double(std::max<uint32_t>(sweep.stepKhz, 1));
    const int64_t half = int64_t(sweep.points / 2);
    for (uint32_t j = 0; j < sweep.points; ++j) {
        // Point j's frequency, counted from the centre using half of the point count.
        const double f = double(sweep.centreKhz) + double(int64_t(j) - half) * sweep.spacingKhz;
        // Frequencies below the sweep's start are clamped to its start; fmod gives the position
        // within the current capture. With 50 MHz steps the offset below never exceeds 25 MHz, so
        // no droop applies. With 100 MHz steps it reaches 50 MHz and up to 3 dB.
        const double inCapture = std::fmod(std::max(f - start, 0.0), step);
        levels[j] -= float(CaptureDroopDb(inCapture - step / 2.0));
    }
    return levels;
}

} // namespace sim
