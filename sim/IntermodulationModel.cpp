/*
 * Simulates the nonlinear ultrasound test. PlanIntermodulation decodes setup word 0 (tone, kind,
 * span shift, spacing), picks a point spacing and writes the rate, divider, exponent and first
 * index back into words 1 and 2. IntermodulationTest keeps that run, a search and the current
 * spacing. Start plans the run and may begin a search, Apply takes a new spacing or a search
 * request, and NextResult chooses a result word from the search or the measurement.
 * IntermodulationResult draws a noise trace, places the tones on their nearest points, encodes it,
 * and then writes the word and four marker indices into the first five words.
 */
#include "sim/IntermodulationModel.h"

#include <algorithm>
#include <cmath>

#include "platform/ByteOrder.h"
#include "sim/SignalModel.h"

namespace sim {

namespace {
// Requires width < 32; e.g. Bits(w0, 15, 2) yields the kind.
uint32_t Bits(uint32_t word, int shift, int width) { return (word >> shift) & ((1u << width) - 1u); }

void SetBits(uint32_t& word, int shift, int width, uint32_t value)
{
    // A 32-bit width is handled separately because 1u << 32 is undefined; it gives an all-ones
    // mask.
    const uint32_t mask = ((width >= 32 ? 0u : (1u << width)) - 1u) << shift;
    word = (word & ~mask) | ((value << shift) & mask);
}

constexpr uint32_t kSearchBit = 1u << 7; // setup word 2

// The point a frequency falls on, or none.
uint32_t PointOf(const IntermodulationRun& run, double khz)
{
    // Rounds to an absolute index counted from 0 Hz, then makes it relative to the run's first
    // point.
    const double at = std::round(khz / run.khzPerPoint) - double(run.indexOffset);
    return at >= 0 && at < run.points ? uint32_t(at) : Intermodulation::kNoIndex;
}

struct Tone {
    double khz;
    float dbm;
};

// The tones the receiver sees, markers first (four of them, or fewer).
std::vector<Tone> TonesOf(const IntermodulationRun& run, uint32_t spacingKhz, size_t& markerTones)
{
    using namespace Intermodulation;
    const double f = run.toneKhz, d = spacingKhz;
    if (run.kind == 1) {
        // With IMD3 the tones sit at f ± d/2, and 2f1 - f2 = f - 1.5d; the products are at -20 -
        // 40 = -60 dBm.
        const float product = kToneDbm - kImd3TenthsDb * 0.1f;
        markerTones = 4;
        return {{f - d / 2, kToneDbm}, {f + d / 2, kToneDbm}, {f - 1.5 * d, product}, {f + 1.5 * d, product}};
    }
    if (run.kind == 0) {
        // HD2 lists only its three products, at -65 dBm, and all of them are markers.
        const float product = kToneDbm - kImd2TenthsDb * 0.1f;
        markerTones = 3;
        return {{f - d, product}, {f, product}, {f + d, product}};
    }
    markerTones = 1;
    return {{f, kToneDbm}};
}
} // namespace

uint32_t BestSpacingKhz(uint32_t toneKhz)
{
    // highest is at least 10, so the clamp's bounds stay ordered. E.g. a tone of 2000 gives 125; a
    // tone of 100 gives 6, raised to 10.
    const uint32_t highest = std::max<uint32_t>(10, (toneKhz >> 2) > 10 ? (toneKhz >> 2) - 10 : 0);
    return std::clamp<uint32_t>(toneKhz / 16, 10, highest);
}

IntermodulationRun PlanIntermodulation(std::array<uint8_t, 128>& setup)
{
    using namespace Intermodulation;
    const uint32_t w0 = ReadU32(&setup[0]);
    uint32_t w1 = ReadU32(&setup[4]), w2 = ReadU32(&setup[8]);
    IntermodulationRun run;
    run.toneKhz = Bits(w0, 0, 15);
    run.kind = Bits(w0, 15, 2);
    run.spacingKhz = Bits(w0, 19, 13);
    // E.g. a tone of 2000 with shift 1 gives span 1000 and start 1500 kHz.
    const uint32_t span = run.toneKhz >> Bits(w0, 17, 2);
    run.startKhz = double(run.toneKhz) - double(span / 2);
    // The smallest power of two that puts kMinPoints points or more over the span.
    uint32_t exponent = 0;
    // The loop needs span x 2^e >= 512 x 125000 = 64e6. Span 1000 gives e = 16, about 1.907 kHz
    // per point, 525 points and an index offset of round(786.432) = 786. Span 0 runs to e = 31.
    while (exponent < 31 && double(span) * std::ldexp(1.0, int(exponent)) < kMinPoints * kOwnRate * 1000.0 / kOwnDivider)
        ++exponent;
    run.khzPerPoint = kOwnRate * 1000.0 / (kOwnDivider * std::ldexp(1.0, int(exponent)));
    run.indexOffset = uint32_t(std::lround(run.startKhz / run.khzPerPoint));
    run.points = uint16_t(std::clamp<double>(std::floor(span / run.khzPerPoint) + 1, 2, kMaxPoints));
    // Word 1 is replaced whole: the rate in the low byte and the divider from bit 8.
    w1 = kOwnRate | (kOwnDivider << 8);
    SetBits(w2, 0, 5, exponent);
    // Bits 5..7 are kept, so Start still finds the search bit after planning; offsets above 24
    // bits are cut by the mask.
    SetBits(w2, 8, 24, run.indexOffset);
    WriteU32(&setup[4], w1);
    WriteU32(&setup[8], w2);
    return run;
}

void IntermodulationSearch::Begin(uint32_t fromKhz, uint32_t toneKhz)
{
    fromKhz_ = fromKhz;
    toKhz_ = BestSpacingKhz(toneKhz);
    step_ = 0;
}

uint32_t IntermodulationSearch::NextWord(uint32_t kind, uint32_t& spacingKhz)
{
    using namespace Intermodulation;
    if (step_ < kSearchingResults) {
        const int64_t from = fromKhz_, to = toKhz_;
        // Moves linearly from the start spacing so that the tenth step lands on the best one. E.g.
        // going from 100 to 125 starts with 102 (102.5 truncated).
        spacingKhz = uint32_t(from + (to - from) * (step_ + 1) / kSearchingResults);
        ++step_;
        return (spacingKhz << 13) | (1u << 2) | (kind & 3u);
    }
    // The five report results after the search hold the spacing at the best one; Running turns
    // false after step 15.
    ++step_;
    spacingKhz = toKhz_;
    return (kOffsetHundredthsKhz << 13) | 2u;
}

uint32_t MeasurementWord(uint32_t kind)
{
    using namespace Intermodulation;
    // The coefficient is placed from bit 13, the product level in tenths of a dB from bit 3, and
    // IMD3 is flagged in bit 0.
    if (kind == 1)
        return (kGamma << 13) | (kImd3TenthsDb << 3) | 1u;
    if (kind == 0)
        return (kBeta << 13) | (kImd2TenthsDb << 3);
    return 0xFFFFE000u; // resonance and response give no figure
}

std::array<uint32_t, 4> ProductPoints(const IntermodulationRun& run, uint32_t spacingKhz)
{
    std::array<uint32_t, 4> points;
    // Markers the kind does not use stay kNoIndex: HD2 uses three, the resonance and response
    // kinds use one.
    points.fill(Intermodulation::kNoIndex);
    size_t marked = 0;
    const std::vector<Tone> tones = TonesOf(run, spacingKhz, marked);
    for (size_t m = 0; m < marked && m < points.size(); ++m)
        points[m] = PointOf(run, tones[m].khz);
    return points;
}

std::vector<uint8_t> IntermodulationResult(const IntermodulationRun& run, uint32_t word, uint32_t spacingKhz,
                                           uint32_t averaging, std::mt19937& random, const AmplitudeScale& scale)
{
    using namespace Intermodulation;
    // The spread shrinks with averaging: 4 gives 1.5 dB, and 0 is treated as 1.
    std::normal_distribution<float> noise(0.0f, 3.0f / std::sqrt(float(std::max<uint32_t>(averaging, 1))));
    std::vector<float> levels(run.points);
    for (float& level : levels)
        level = kNoiseFloorDbm + noise(random);
    size_t marked = 0;
    // Each tone on the point nearest it, a little leakage into the neighbours.
    for (const Tone& tone : TonesOf(run, spacingKhz, marked)) {
        const uint32_t at = PointOf(run, tone.khz);
        if (at == kNoIndex)
            continue;
        // The neighbours get 20 dB less, and max keeps the stronger of overlapping tones and
        // noise.
        for (int64_t k = int64_t(at) - 1; k <= int64_t(at) + 1; ++k)
            if (k >= 0 && k < int64_t(levels.size()))
                levels[size_t(k)] = std::max(levels[size_t(k)], k == int64_t(at) ? tone.dbm : tone.dbm - 20.0f);
    }
    std::vector<uint8_t> result = EncodeScaledTrace(std::move(levels), kExtraWords, kTopDb, kBottomDb, scale);
    // Overwrites the first five words, matching kExtraWords.
    WriteU32(&result[0], word);
    const auto points = ProductPoints(run, spacingKhz);
    for (size_t m = 0; m < points.size(); ++m)
        WriteU32(&result[4 + 4 * m], points[m]);
    return result;
}

void IntermodulationTest::Start(std::array<uint8_t, 128>& setup)
{
    run_ = PlanIntermodulation(setup);
    spacingKhz_ = run_->spacingKhz;
    // A default search has step_ at its end, so it is not running unless Begin follows.
    search_ = IntermodulationSearch();
    if (ReadU32(&setup[8]) & kSearchBit)
        search_.Begin(spacingKhz_, run_->toneKhz);
}

void IntermodulationTest::Apply(const std::array<uint8_t, 128>& setup)
{
    // Setups that arrive before Start or after End are ignored.
    if (!run_)
        return;
    // During a search the setup's spacing is ignored so that the steps are not disturbed.
    if (!search_.Running())
        spacingKhz_ = Bits(ReadU32(&setup[0]), 19, 13);
    if ((ReadU32(&setup[8]) & kSearchBit) && !search_.Running())
        search_.Begin(spacingKhz_, run_->toneKhz);
}

std::vector<uint8_t> IntermodulationTest::NextResult(uint32_t averaging, std::mt19937& random,
                                                     const AmplitudeScale& scale)
{
    uint32_t word;
    // Needs a started run, because run_ is dereferenced. NextWord also moves spacingKhz_, so the
    // trace's tones follow the search.
    if (search_.Running())
        word = search_.NextWord(run_->kind, spacingKhz_);
    else
        word = MeasurementWord(run_->kind);
    return IntermodulationResult(*run_, word, spacingKhz_, averaging, random, scale);
}

} // namespace sim
