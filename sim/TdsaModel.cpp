/*
 * Simulates the time-domain power and spectrum run. PlanTdsa repairs setup words 0 to 2, derives
 * the spacing and point count, and passes the focal window and replay index to ApplyTdsaSetup,
 * which later setups call again. Burst timing comes from edgeMs, which MoveTdsaEdge shifts. Each
 * TdsaResult either measures three n-point traces (focal spectrum, maximum hold, power against
 * time) or replays a kept set.
 */
#include "sim/TdsaModel.h"

#include <algorithm>
#include <cmath>

#include "platform/ByteOrder.h"
#include "sim/SignalModel.h"

namespace sim {
namespace {
constexpr uint32_t kMinSpanMs = 10, kMaxSpanMs = 40, kDefaultSpanMs = 20;
constexpr uint32_t kDefaultRateNumerator = 1000, kDefaultRateDivisor = 1, kDefaultRateExponent = 13;
constexpr uint32_t kMaxPoints = 8192;
constexpr size_t kKeptSets = 3;

uint32_t Bits(uint32_t word, int shift, int width) { return (word >> shift) & ((1u << width) - 1u); }
void SetField(uint32_t& word, int shift, int width, uint32_t value)
{
    const uint32_t mask = ((1u << width) - 1u) << shift;
    word = (word & ~mask) | ((value << shift) & mask);
}
} // namespace

float TdsaRun::PowerDbm(double tMs) const
{
    // Adding 100 periods keeps the fmod argument positive for times up to 500 ms before the edge.
    // With the edge at 1 ms, t = 0.5 gives phase 4.5 (idle) and t = 1.5 gives phase 0.5 (burst).
    const double phase = std::fmod(tMs - edgeMs + 100 * kTdsaBurstPeriodMs, kTdsaBurstPeriodMs);
    return phase < kTdsaBurstLengthMs ? kTdsaBurstDbm : kTdsaIdleDbm;
}

double TdsaRun::FocalShareOnBurst() const
{
    const double start = focalStartUs / 1000.0, width = std::max(1u, focalWidthUs) / 1000.0;
    constexpr int kSteps = 200;
    int on = 0;
    // Midpoint sampling over 200 steps gives the share in steps of 0.005. A width of 0 counts as 1
    // us.
    for (int s = 0; s < kSteps; ++s)
        on += PowerDbm(start + (s + 0.5) * width / kSteps) == kTdsaBurstDbm;
    return double(on) / kSteps;
}

TdsaRun PlanTdsa(std::array<uint8_t, 128>& setup, const std::array<uint8_t, 256>& deviceInfo)
{
    uint32_t s0 = ReadU32(&setup[0]), s1 = ReadU32(&setup[4]), s2 = ReadU32(&setup[8]);
    // A zero rate numerator or divisor resets both to 1000/1 and resets the exponent to 13.
    if (Bits(s1, 21, 10) == 0 || Bits(s1, 11, 10) == 0) {
        SetField(s1, 21, 10, kDefaultRateNumerator);
        SetField(s1, 11, 10, kDefaultRateDivisor);
        SetField(s2, 0, 5, kDefaultRateExponent);
    }
    uint32_t spanMs = Bits(s2, 18, 7);
    if (spanMs < kMinSpanMs || spanMs > kMaxSpanMs) {
        spanMs = kDefaultSpanMs;
        SetField(s2, 18, 7, spanMs);
    }
    const uint32_t index = std::min<uint32_t>(Bits(s0, 0, 4), 9);
    // The device-info byte gives the span in MHz for each index, and 0 means 50 MHz.
    uint32_t spanKhz = uint32_t(deviceInfo[53 + index]) * 1000u;
    if (spanKhz == 0)
        spanKhz = 50000;
    // The RBW choice is 1 or 3: the left or the right column, one power of two apart.
    const uint32_t row = Bits(s0, 29, 3) & 1u;
    // With the defaults and row 0, the spacing is 1000 x 1000 / (2^13 x 1) = 122.0703125 kHz, so a
    // 50 MHz span needs lround(409.6) = 410 points.
    const double spacing =
        Bits(s1, 21, 10) * 1000.0 / (std::ldexp(1.0, int(Bits(s2, 0, 5) + row)) * Bits(s1, 11, 10));
    const uint32_t points = std::clamp<uint32_t>(uint32_t(std::lround(spanKhz / spacing)), 2, kMaxPoints);
    SetField(s0, 9, 19, points);
    WriteU32(&setup[0], s0);
    WriteU32(&setup[4], s1);
    WriteU32(&setup[8], s2);

    TdsaRun run;
    run.points = uint16_t(points);
    run.spanMs = spanMs;
    run.spacingKhz = spacing;
    ApplyTdsaSetup(run, setup);
    return run;
}

void ApplyTdsaSetup(TdsaRun& run, const std::array<uint8_t, 128>& setup)
{
    const uint32_t s3 = ReadU32(&setup[12]), s4 = ReadU32(&setup[16]);
    run.focalStartUs = Bits(s4, 0, 20);
    run.focalWidthUs = s4 >> 20;
    run.replay = uint8_t(Bits(s3, 17, 2));
    run.maxHold.clear(); // a new window starts a new maximum
}

void MoveTdsaEdge(TdsaRun& run, uint16_t move)
{
    // Results wrap into 0..5 ms: from an edge at 1 ms, a move of 100 gives 0.9 ms and a move of
    // 2000 gives 4 ms.
    if (move == 0xFFFF)
        run.edgeMs = 0.0;
    else
        run.edgeMs = std::fmod(run.edgeMs - move / 1000.0 + 100 * kTdsaBurstPeriodMs, kTdsaBurstPeriodMs);
}

std::vector<uint8_t> TdsaResult(TdsaRun& run, uint32_t, std::mt19937& random, const AmplitudeScale& scale)
{
    const size_t n = run.points;
    std::vector<float> levels;
    // Replay k sends kept set k - 1 unchanged, or the oldest set if fewer are kept. The maximum
    // hold is left alone.
    if (run.replay != 0 && !run.kept.empty()) {
        levels = run.kept[std::min<size_t>(run.replay - 1u, run.kept.size() - 1)];
    } else {
        levels.assign(3 * n, 0.0f);
        std::normal_distribution<float> noise(0.0f, 1.0f);
        // The focal window's spectrum: the carrier weighted by the window's share on a
        // burst, over the floor.
        const double share = run.FocalShareOnBurst();
        // A window half on a burst gives -43 dBm, and a window with no burst leaves only the
        // floor.
        const float carrier = share > 0.0 ? kTdsaCarrierDbm + float(10.0 * std::log10(share)) : -200.0f;
        for (size_t j = 0; j < n; ++j) {
            const double offsetKhz = (double(j) - double(n / 2)) * run.spacingKhz;
            const float floor = kTdsaFloorDbm + noise(random);
            // At 122 kHz spacing, the carrier covers 73 points on each side of point n / 2.
            levels[j] = std::fabs(offsetKhz) <= kTdsaCarrierHalfWidthKhz ? std::max(floor, carrier + 0.3f * noise(random))
                                                                         : floor;
        }
        // The hold restarts from this spectrum when it is empty after a setup or when the point
        // count has changed.
        if (run.maxHold.size() != n)
            run.maxHold.assign(levels.begin(), levels.begin() + long(n));
        for (size_t j = 0; j < n; ++j)
            run.maxHold[j] = std::max(run.maxHold[j], levels[j]);
        std::copy(run.maxHold.begin(), run.maxHold.end(), levels.begin() + long(n));
        // The power against time: the bursts exactly, the gaps with the receiver's noise.
        for (size_t i = 0; i < n; ++i) {
            const float p = run.PowerDbm(run.PointMs(uint32_t(i)));
            levels[2 * n + i] = p == kTdsaBurstDbm ? p : p + noise(random);
        }
        // Only results measured with replay 0 are stored. A replay request with nothing kept
        // measures a result without storing it.
        if (run.replay == 0) {
            run.kept.push_front(levels);
            if (run.kept.size() > kKeptSets)
                run.kept.pop_back();
        }
    }
    return EncodeScaledTrace(std::move(levels), 2, kTdsaTop, kTdsaBottom, scale);
}

} // namespace sim
