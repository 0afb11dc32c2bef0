/*
 * Simulates the ultrasonic instrument's pulsed harmonic test. PlanPulsedTest first fills in and
 * clamps the setup, writing the exact carrier back into it, and yields a PulsedRun.
 * PulsedTestResult then uses that run with the settings words. Its PulsedTestLevels call builds
 * three traces of n points each: the time trace from summed raised-cosine bursts and echoes, and
 * two spectra from Gaussian lobes. The result is then encoded, and the beta0/gamma0 figures and
 * HarmonicPoints indices are written over its first five words.
 */
#include "sim/PulsedHarmonicModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ByteOrder.h"
#include "sim/SignalModel.h"

namespace sim {

namespace {
// Returns the `width`-bit field that starts at bit `shift`.
uint32_t Bits(uint32_t word, int shift, int width) { return (word >> shift) & ((1u << width) - 1u); }

constexpr double kPi = 3.14159265358979323846;

// The magnitude spectrum of a smoothly windowed burst lasting `lengthUs`, `offsetMhz` from
// its tone: one lobe about a burst's inverse length wide, without side lobes.
double Lobe(double offsetMhz, double lengthUs)
{
    // This is a Gaussian in offset x length. At 0 it is 1. For example, 0.1 MHz off a 5 us burst
    // gives x 0.5 and about 0.61.
    const double x = offsetMhz * lengthUs;
    return std::exp(-2.0 * x * x);
}

// A level in dB with the noise floor added in power.
float WithNoise(double levelDb, float noiseDb) { return float(10.0 * std::log10(std::pow(10.0, levelDb / 10.0) + std::pow(10.0, noiseDb / 10.0))); }

// The burst's envelope at t us after it began: a raised-cosine window over its length.
double Envelope(double t, double lengthUs)
{
    // Zero outside the burst, rising to 1 at its middle.
    if (t < 0 || t > lengthUs || lengthUs <= 0)
        return 0;
    const double s = std::sin(kPi * t / lengthUs);
    return s * s;
}

void WriteFloat(uint8_t* at, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    WriteU32(at, bits);
}
} // namespace

double ExactCarrierMhz(uint32_t carrierMhz)
{
    if (carrierMhz == 0)
        return 0;
    // The divider is the whole number nearest to the clock over the request. For example, 7 MHz
    // gives round(14.29) 14, so 7.1429 MHz, while 5 MHz stays exactly 5. Requests above 200 MHz
    // round below 1 and are held at divider 1, giving 100 MHz.
    const double divider = std::max(1.0, std::round(PulsedTest::kClockMhz / carrierMhz));
    return PulsedTest::kClockMhz / divider;
}

PulsedRun PlanPulsedTest(std::array<uint8_t, 128>& setup)
{
    using namespace PulsedTest;
    using namespace PulsedSetup;
    uint8_t* s = setup.data();
    if (s[kCarrierMhz] == 0)
        s[kCarrierMhz] = 5;
    s[kCycles] = uint8_t(std::clamp<uint32_t>(s[kCycles], 1, 100));
    // Rate, divider and multiplier are replaced together when any one is 0, so no own term is
    // mixed with a setup term. The defaults give 100 x 1000 / (5 x 1000), which is 20 kHz per
    // point.
    if (s[kRate] == 0 || s[kDivider] == 0 || ReadU16(s + kMultiplier) == 0) {
        s[kRate] = kOwnRate;
        s[kDivider] = kOwnDivider;
        WriteU16(s + kMultiplier, kOwnMultiplier);
    }
    if (ReadU16(s + kUnitUs) <= 20)
        WriteU16(s + kUnitUs, kOwnUnitUs);
    const uint16_t unit = ReadU16(s + kUnitUs);
    // The interval unit is above 20 here, so unit - 10 is always above the lower bound of 10.
    WriteU16(s + kWindowUs, uint16_t(std::clamp<uint32_t>(ReadU16(s + kWindowUs), 10, unit - 10u)));
    const uint16_t points = ReadU16(s + kPoints);
    if (points < kMinPoints || points > kMaxPoints)
        WriteU16(s + kPoints, kOwnPoints);

    PulsedRun run;
    run.carrierMhz = ExactCarrierMhz(s[kCarrierMhz]);
    WriteFloat(s + kExactCarrierMhz, float(run.carrierMhz));
    run.cycles = s[kCycles];
    run.unitUs = unit;
    run.windowUs = ReadU16(s + kWindowUs);
    run.points = ReadU16(s + kPoints);
    run.khzPerPoint = s[kRate] * 1000.0 / (double(s[kDivider]) * ReadU16(s + kMultiplier));
    return run;
}

std::array<uint32_t, 3> HarmonicPoints(const PulsedRun& run)
{
    std::array<uint32_t, 3> points{};
    for (uint32_t h = 1; h <= 3; ++h) {
        // Example: a 5 MHz carrier at 20 kHz per point lands on points 250, 500 and 750. A
        // harmonic at or past the last point is marked 0xFFFFFFFF.
        const double at = std::round(h * run.carrierMhz * 1000.0 / run.khzPerPoint);
        points[h - 1] = at < run.points ? uint32_t(at) : 0xFFFFFFFFu;
    }
    return points;
}

std::vector<float> PulsedTestLevels(const PulsedRun& run, const std::array<uint32_t, 5>& settings,
                                    std::mt19937& random)
{
    using namespace PulsedTest;
    // Averaging is taken from settings word 0, bits 0-8, with 0 treated as 1. The floor's jitter,
    // 3 dB at one average, shrinks by its square root.
    const uint32_t averaging = std::max<uint32_t>(1, Bits(settings[0], 0, 9));
    std::normal_distribution<float> noise(0.0f, 3.0f / std::sqrt(float(averaging)));
    const size_t n = run.points;
    std::vector<float> levels(3 * n);
    const double cycleUs = 1.0 / std::max(run.carrierMhz, 1e-3);
    const double lengthUs = run.cycles * cycleUs;
    // The pulse interval is (settings word 4, bits 18-25, plus 1) interval units. Bursts are sent
    // at 0, one interval, two intervals and so on, and each one sent by time t contributes a first
    // arrival at 20 us and an echo at 60 us.
    const double intervalUs = double(Bits(settings[4], 18, 8) + 1) * run.unitUs;
    const double echo = std::pow(10.0, kEchoDb / 20.0);
    for (size_t j = 0; j < n; ++j) {
        const double t = n > 1 ? double(j) * run.windowUs / double(n - 1) : 0.0;
        double a = 0;
        for (double sent = 0; sent <= t; sent += intervalUs)
            a += Envelope(t - sent - kTransitUs, lengthUs) + echo * Envelope(t - sent - 3 * kTransitUs, lengthUs);
        // Example: a 5 MHz carrier with 5 cycles lasts 1 us, so the first burst peaks at 20.5 us
        // with sum 1, giving -20 dBm. Its echo peaks 12 dB lower, at -32 dBm. The 1e-9 lower bound
        // keeps the logarithm finite between bursts.
        levels[j] = WithNoise(kBurstDbm + 20.0 * std::log10(std::max(a, 1e-9)), kNoiseFloorDbm + noise(random));
    }
    const double harmonics[3] = {1.0, std::pow(10.0, kSecondHarmonicDbc / 20.0), std::pow(10.0, kThirdHarmonicDbc / 20.0)};
    for (size_t j = 0; j < n; ++j) {
        const double mhz = double(j) * run.khzPerPoint * 0.001;
        double received = 0;
        for (int h = 1; h <= 3; ++h)
            received += harmonics[h - 1] * Lobe(mhz - h * run.carrierMhz, lengthUs);
        const double sent = Lobe(mhz - run.carrierMhz, lengthUs);
        levels[n + j] = WithNoise(kBurstDbm + 20.0 * std::log10(std::max(received, 1e-9)), kNoiseFloorDbm + noise(random));
        levels[2 * n + j] = WithNoise(kBurstDbm + 20.0 * std::log10(std::max(sent, 1e-9)), kNoiseFloorDbm + noise(random));
    }
    // In a linear display (settings word 0, bits 21-22 nonzero), every level becomes a percentage:
    // -20 dBm becomes 10 %.
    if (Bits(settings[0], 21, 2) != 0)
        for (float& level : levels)
            level = float(100.0 * std::pow(10.0, level / 20.0)); // percent of 0 dBm
    return levels;
}

std::vector<uint8_t> PulsedTestResult(const PulsedRun& run, const std::array<uint32_t, 5>& settings,
                                      std::mt19937& random)
{
    using namespace PulsedTest;
    const std::vector<float> levels = PulsedTestLevels(run, settings, random);
    const bool linear = Bits(settings[0], 21, 2) != 0;
    std::vector<uint8_t> result =
        EncodeTraceResult(levels, kExtraWords, linear ? 100.0f : kTopDbm, linear ? 0.0f : kBottomDbm);
    WriteFloat(&result[0], kBeta0);
    // Bursts under kGammaMinCycles report gamma0 as -1.
    WriteFloat(&result[4], run.cycles >= kGammaMinCycles ? kGamma0 : -1.0f);
    const auto points = HarmonicPoints(run);
    for (size_t m = 0; m < points.size(); ++m)
        WriteU32(&result[8 + 4 * m], points[m]);
    return result;
}

} // namespace sim
