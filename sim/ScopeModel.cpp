/*
 * Models the ultrasonic scope over a 128-byte setup and a ScopeRun that the caller keeps between
 * calls. PlanScope must run first: it rounds the span, writes the rate fields that UsPerSample
 * divides, and resets the run. After that, ApplyScopeChange moves the trigger state or the delay.
 * Each ScopeResult call samples ScopeVolts' noiseless bursts at the delayed positions, adds noise
 * and packs the levels with EncodeTraceResult.
 */
#include "sim/ScopeModel.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/ByteOrder.h"
#include "sim/SignalModel.h"

namespace sim {
namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kSamplesPerSpan = ScopePiece::kPoints;
constexpr uint16_t kMinSpanUs = 10, kMaxSpanUs = 5000;
constexpr float kTopCounts = 50.0f; // hundredths: +-5000 counts are +- the full scale

uint32_t Bits(uint32_t word, int shift, int width) { return (word >> shift) & ((1u << width) - 1u); }

double FullScaleVolts(const std::array<uint8_t, 128>& setup)
{
    // The full scale is an f32 stored as its bit pattern. NaN, infinity and anything under 0.1 V
    // give 0.1 V, so the counts-per-volt division never meets zero.
    const float v = std::bit_cast<float>(ReadU32(&setup[ScopeSetupBytes::kMaxVoltage]));
    return std::isfinite(v) && v >= 0.1f ? v : 0.1;
}

double UsPerSample(const std::array<uint8_t, 128>& setup)
{
    // After PlanScope, A is 1000 and B is the span, so a 100 us span gives 0.1 us per sample. A
    // zero A counts as 1.
    const uint32_t a = std::max<uint32_t>(1, ReadU16(&setup[ScopeSetupBytes::kRateA]));
    return double(ReadU16(&setup[ScopeSetupBytes::kRateB])) / a;
}
} // namespace

uint16_t PlanScope(std::array<uint8_t, 128>& setup, ScopeRun& run)
{
    using namespace ScopeSetupBytes;
    // The instrument samples in whole 10 us.
    const uint32_t asked = ReadU16(&setup[kSpanUs]);
    // Rounds to the nearest 10 us, then clamps: 1234 gives 1230, 0 gives 10 and 6000 gives 5000.
    const uint16_t span = uint16_t(std::clamp<uint32_t>((asked + 5) / 10 * 10, kMinSpanUs, kMaxSpanUs));
    WriteU16(&setup[kSpanUs], span);
    WriteU16(&setup[kRateA], uint16_t(kSamplesPerSpan));
    WriteU16(&setup[kRateB], span);
    setup[kMaxTxCycles] = ScopePiece::kMaxTxCycles;
    setup[kTxCycles] = std::clamp<uint8_t>(setup[kTxCycles], 1, ScopePiece::kMaxTxCycles);
    WriteU32(&setup[kGraphSamples], ScopePiece::kPoints);
    WriteU32(&setup[kMaxDelay], ScopePiece::kPoints * ScopePiece::kDelayWidths);
    // A TX frequency above a quarter of the sample rate is brought down to it.
    const uint32_t maxHz = kSamplesPerSpan * 250u / span * 1000u;
    WriteU32(&setup[kTxHz], std::min(ReadU32(&setup[kTxHz]), maxHz));

    run = ScopeRun{};
    // Only the low two bits count, so a run/stop byte of 3 starts the run armed.
    run.state = setup[kRunStop] & 3;
    run.delay = std::min(ReadU32(&setup[kDelay]), ScopePiece::kPoints * ScopePiece::kDelayWidths);
    return ScopePiece::kPoints;
}

void ApplyScopeChange(const std::array<uint8_t, 128>& setup, ScopeRun& run, uint32_t seed)
{
    using namespace ScopeSetupBytes;
    switch (setup[kChangeCode]) {
    case 1:
        run.delay = std::min(ReadU32(&setup[kDelay]), ReadU32(&setup[kMaxDelay]));
        break;
    case 2:
        // Arming works only from running, and it restarts the wait count.
        if (run.state == 0) {
            run.state = 3;
            run.waited = 0;
        }
        break;
    case 5:
        if (setup[kRunStop] == 2) {
            // Only a running scope takes the caller's seed. Stopping from any other state keeps
            // the seed it already holds.
            if (run.state == 0)
                run.frozenSeed = seed; // the record on screen stays
            run.state = 2;
        } else {
            run.state = 0;
            run.delay = 0;
        }
        break;
    case 6:
        if (run.state == 3)
            run.state = 0;
        break;
    default: break; // 3: the new full scale is read with every result
    }
}

double ScopeVolts(const std::array<uint8_t, 128>& setup, const std::array<uint32_t, 5>& settings, uint32_t sample)
{
    using namespace ScopeSetupBytes;
    const double hz = ReadU32(&setup[kTxHz]);
    if (hz <= 0)
        return 0.0;
    const double dt = UsPerSample(setup) * 1e-6;
    const double cycles = std::max<uint8_t>(1, setup[kTxCycles]);
    const double length = cycles / hz; // s
    // Code 18 is 0 dB and code 24 is +6 dB, which about doubles the 0.5 V burst.
    const double txGainDb = int(Bits(settings[0], 27, 5)) - 18;
    const double attenuationDb = int8_t(setup[kAttenuation]);
    const double amplitude = ScopePiece::kBurstVolts * std::pow(10.0, (txGainDb - attenuationDb) / 20.0);
    double v = 0.0;
    // The arrival and its echo are summed, and each starts at zero phase on its first sample.
    for (auto [first, scale] : {std::pair{ScopePiece::kArrivalSample, 1.0}, {ScopePiece::kEchoSample, ScopePiece::kEchoRatio}}) {
        if (sample < first)
            continue;
        const double t = (sample - first) * dt;
        if (t < length)
            v += scale * amplitude * std::sin(2.0 * kPi * hz * t);
    }
    return v;
}

std::vector<uint8_t> ScopeResult(const std::array<uint8_t, 128>& setup, const std::array<uint32_t, 5>& settings,
                                 ScopeRun& run, std::mt19937& random)
{
    const double fullScale = FullScaleVolts(setup);
    // Armed: the next burst arrives after a few results; it triggers when it crosses a
    // quarter of the full scale, else the instrument keeps waiting.
    bool burstIn = true;
    if (run.state == 3) {
        // The burst is held off until the third result since arming. Its peak over samples 0..999,
        // with no delay applied, must then reach a quarter of the full scale, which is 0.25 V at 1
        // V.
        burstIn = ++run.waited >= ScopePiece::kWaitingResults;
        double peak = 0.0;
        for (uint32_t n = 0; burstIn && n < ScopePiece::kPoints; ++n)
            peak = std::max(peak, std::fabs(ScopeVolts(setup, settings, n)));
        if (burstIn && peak >= fullScale / 4) {
            run.state = 1;
            run.frozenSeed = uint32_t(random());
        } else {
            burstIn = false;
        }
    }
    // A held record (triggered or stopped) repeats its own noise.
    std::mt19937 held(run.frozenSeed);
    const bool frozen = run.state == 1 || run.state == 2;
    std::normal_distribution<double> noise(0.0, ScopePiece::kNoiseVolts);
    const double countsPerVolt = 5000.0 / fullScale;
    std::vector<float> levels(ScopePiece::kPoints);
    for (uint32_t j = 0; j < ScopePiece::kPoints; ++j) {
        const uint32_t sample = j + run.delay;
        const double v = (burstIn ? ScopeVolts(setup, settings, sample) : 0.0) + noise(frozen ? held : random);
        // Levels are in hundreds of counts. At 1 V full scale, 0.5 V is 2500 counts, or 25.0,
        // which encodes to (50 - 25) x 255 / 100, rounded to byte 64.
        levels[j] = float(v * countsPerVolt / 100.0);
    }
    std::vector<uint8_t> result = EncodeTraceResult(levels, 1, kTopCounts, -kTopCounts);
    WriteU32(result.data(), run.delay);
    return result;
}

} // namespace sim
