/*
 * Plans a simulated ultrasonic spectrum run from the 128-byte setup and the 256-byte device
 * information, then synthesises one trace of dBm levels for it. PlanUltrasonicSpectrum reads the
 * span and the point spacing and bounds the point count. UltrasonicSpectrumTrace uses that run to
 * lay out a noise floor, a Gaussian passband and, when a tone is set, a narrow peak. The run is
 * all the two functions share. The random engine belongs to the caller, so a given seed gives the
 * same traces.
 */
#include "sim/UltrasonicSpectrumModel.h"

#include <algorithm>
#include <cmath>

#include "platform/ByteOrder.h"

namespace sim {

namespace {
// Takes `width` bits of `word` from bit `shift` up; `width` must stay below 32, because shifting
// 1u by 32 is undefined.
uint32_t Bits(uint32_t word, int shift, int width) { return (word >> shift) & ((1u << width) - 1u); }
} // namespace

UltrasonicSpectrumRun PlanUltrasonicSpectrum(const std::array<uint8_t, 128>& setup,
                                             const std::array<uint8_t, 256>& deviceInfo)
{
    using namespace UltrasonicSpectrum;
    const uint32_t s0 = ReadU32(&setup[0]), s1 = ReadU32(&setup[4]);
    UltrasonicSpectrumRun run;
    const uint32_t index = Bits(s0, 0, 4);
    // Only indexes 0..7 read the span table (device information bytes 53..60, in MHz). Indexes
    // 8..15 give a span of 0, which later clamps the trace to 2 points.
    run.spanHz = index < 8 ? deviceInfo[53 + index] * 1e6 : 0.0;
    uint32_t rate = Bits(s1, 21, 10), divider = Bits(s1, 11, 10), exponent = Bits(s0, 28, 4);
    // If either the rate or the divider is 0, all three terms revert together, so an exponent
    // given in the setup is dropped as well.
    if (rate == 0 || divider == 0) {
        rate = kOwnRate;
        divider = kOwnDivider;
        exponent = kOwnExponent;
    }
    // With the instrument's own terms this is 100 x 10^6 / (2^13 x 1) = 12207.03125 Hz per point.
    run.hzPerPoint = rate * 1e6 / (std::ldexp(1.0, int(exponent) + 7) * divider);
    // For example, a 100 MHz span at the own spacing gives 10^8 / 12207.03125 = 8192 points;
    // results below 2 or above kMaxPoints are clamped.
    run.points = uint16_t(std::clamp<double>(std::round(run.spanHz / run.hzPerPoint), 2.0, kMaxPoints));
    run.toneHz = ReadU32(&setup[16]);
    return run;
}

std::vector<float> UltrasonicSpectrumTrace(const UltrasonicSpectrumRun& run, uint32_t averaging, int gainDb,
                                           int txGainDb, std::mt19937& random)
{
    using namespace UltrasonicSpectrum;
    // Averaging narrows the noise's spread.
    std::normal_distribution<float> noise(0.0f, 3.0f / std::sqrt(float(std::max<uint32_t>(averaging, 1))));
    // The width is at least 1 Hz so that x stays finite when the span is 0.
    const double centre = run.spanHz / 4, width = std::max(run.spanHz / 10, 1.0);
    std::vector<float> levels(run.points);
    for (size_t i = 0; i < levels.size(); ++i) {
        const double hz = double(i) * run.hzPerPoint;
        const double x = (hz - centre) / width;
        // The passband in dB: a Gaussian hump in power over the floor.
        const double band = std::pow(10.0, (kPassbandPeakDbm - kNoiseFloorDbm) / 10.0) * std::exp(-x * x);
        // At the centre, band = 10^((-60 + 100) / 10) = 10^4, so the level is about -60 dBm. Far
        // from the centre band tends to 0 and the level falls to the -100 dBm floor. Noise and
        // receiver gain are added on top.
        levels[i] = float(kNoiseFloorDbm + 10.0 * std::log10(1.0 + band)) + noise(random) + float(gainDb);
    }
    if (run.toneHz != 0 && run.hzPerPoint > 0) {
        // The tone falls on the point nearest its frequency, with a little leakage into
        // the neighbours.
        const double at = run.toneHz / run.hzPerPoint;
        const long nearest = std::lround(at);
        const float peak = kToneDbm + float(txGainDb + gainDb);
        // std::max means the tone only ever raises a level; tone points outside the trace are
        // skipped, so a tone above the span leaves no mark.
        for (long k = nearest - 1; k <= nearest + 1; ++k)
            if (k >= 0 && k < long(levels.size()))
                levels[size_t(k)] = std::max(levels[size_t(k)], k == nearest ? peak : peak - 20.0f);
    }
    return levels;
}

} // namespace sim
