/*
 * Measures the channel list of the multi-channel power mode. PlanMultiChannelPower turns the setup
 * and info tables into a run holding span, point count and spacing. MeasureChannelPowers sums a
 * noise-free model of the fixed carriers over those points. MultiChannelPowerResult steps through
 * the channels one result at a time and keeps per-channel trigger counts in the run.
 * SpectrumRecording gathers stamped records from MakeChannelRecord for every channel over
 * threshold in a sweep, and hands them over behind a count. The plan must come first, since
 * results and records both read its spacing and points.
 */
#include "sim/MultiChannelPowerModel.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

#include "platform/ByteOrder.h"
#include "sim/SignalModel.h"

namespace sim {
namespace {
// A point's floor is this density plus 10 log10 of its spacing; 20 kHz gives about -96.99 dBm.
constexpr double kNoiseDbmPerKhz = -110.0;
constexpr uint32_t kMaxPoints = 16384;
constexpr size_t kRecordHeader = 48;
constexpr size_t kMaxRecordWords = 1700;
// A record can hold 4 x 1700 bytes minus the 48-byte header, which is 6752 samples.
constexpr size_t kMaxRecordSamples = 4 * kMaxRecordWords - kRecordHeader;

uint32_t Bits(uint32_t w, int low, int count) { return (w >> low) & ((1u << count) - 1u); }

// numerator / denominator in lowest terms, held to 32 bits (approximated when it would not
// fit, which no table of this instrument needs).
std::pair<uint32_t, uint32_t> Reduce(uint64_t numerator, uint64_t denominator)
{
    // A zero part falls back to the default 20/1 kHz spacing instead of reducing by zero.
    if (numerator == 0 || denominator == 0)
        return {20, 1};
    const uint64_t g = std::gcd(numerator, denominator);
    numerator /= g;
    denominator /= g;
    // Halving both parts with round-up roughly keeps the ratio and leaves each part within 32
    // bits.
    while (numerator > 0xFFFFFFFFull || denominator > 0xFFFFFFFFull) {
        numerator = (numerator + 1) / 2;
        denominator = (denominator + 1) / 2;
    }
    return {uint32_t(numerator), uint32_t(std::max<uint64_t>(1, denominator))};
}

// The noise-free power (mW) of point j: the analyser trace's floor and carriers.
double PointPower(double f, double spacingKhz)
{
    const double rbw = std::max(spacingKhz, 1e-3);
    double power = std::pow(10.0, (kNoiseDbmPerKhz + 10.0 * std::log10(rbw)) / 10.0);
    for (const Carrier& c : Carriers()) {
        const double edge = c.widthKhz / 2.0;
        const double distance = std::fabs(f - c.frequencyKhz);
        // Carriers are flat within half their width and fall off as a Gaussian of 0.6 x spacing
        // beyond it.
        const double shape = distance <= edge ? 1.0 : std::exp(-std::pow((distance - edge) / (0.6 * rbw), 2.0));
        // A carrier wider than one point shares its power among the points it covers: 5000 kHz at
        // -30 dBm over 20 kHz points gives a share of 0.004, about -54 dBm per point.
        const double share = c.widthKhz > rbw ? rbw / c.widthKhz : 1.0;
        power += std::pow(10.0, c.levelDbm / 10.0) * share * shape;
    }
    return power;
}

int16_t Hundredths(double db) { return int16_t(std::clamp<long>(std::lround(db * 100.0), -32768, 32767)); }

uint8_t TriggerCode(int32_t noiseFloor, uint8_t thresholdDb)
{
    // The noise floor in dBm plus the threshold, offset by 180 to fit a byte: -96.99 dBm with 10
    // dB gives 93.01, sent as 93.
    return uint8_t(std::clamp<long>(std::lround(noiseFloor / 100.0 + thresholdDb + 180.0), 0, 255));
}

// A zero threshold byte counts as 1 dB. The list takes 1..8 channels, each a 32-bit kHz value from
// setup byte 24 on.
uint8_t Threshold(const std::array<uint8_t, 128>& setup) { return std::max<uint8_t>(1, setup[23]); }
int ChannelCount(const std::array<uint8_t, 128>& setup) { return std::clamp<int>(setup[22], 1, 8); }
uint32_t ChannelKhz(const std::array<uint8_t, 128>& setup, int c) { return ReadU32(&setup[24 + 4 * size_t(c)]); }
} // namespace

ChannelPowers MeasureChannelPowers(const MultiChannelPowerRun& run, uint32_t channelKhz)
{
    const double spacing = run.SpacingKhz();
    // Points are centred on the channel, so 500 points run from -250 to +249 spacings.
    const int64_t half = run.points / 2;
    double total = 0.0, peak = 0.0;
    for (uint32_t j = 0; j < run.points; ++j) {
        const double p = PointPower(double(channelKhz) + double(int64_t(j) - half) * spacing, spacing);
        total += p;
        peak = std::max(peak, p);
    }
    ChannelPowers powers;
    // Channel power is the linear sum over all points and the peak is the largest single point,
    // both in hundredths of dBm. The floor is that of one point.
    powers.channelPower = Hundredths(10.0 * std::log10(total));
    powers.peakPower = Hundredths(10.0 * std::log10(peak));
    powers.noiseFloor = Hundredths(kNoiseDbmPerKhz + 10.0 * std::log10(std::max(spacing, 1e-3)));
    return powers;
}

MultiChannelPowerRun PlanMultiChannelPower(std::array<uint8_t, 128>& setup, const std::array<uint8_t, 256>& info)
{
    MultiChannelPowerRun run;
    uint32_t s0 = ReadU32(&setup[0]), s1 = ReadU32(&setup[4]), s2 = ReadU32(&setup[8]);
    // Span table: info bytes 53..66 by index, in whole MHz for indices 0-9 and tens of kHz above.
    // Indices 14 and 15, or a zero entry, fall back to 10 MHz.
    const uint32_t index = Bits(s0, 0, 4);
    const uint32_t entry = index < 14 ? info[53 + index] : 0;
    run.spanKhz = entry * (index <= 9 ? 1000u : 10u);
    if (run.spanKhz == 0)
        run.spanKhz = 10000;
    const uint32_t row = Bits(s0, 29, 3);
    uint64_t points;
    // Bit 28 selects the fast RBW. The spacing is then A x 125 / (B x 2^(row + shift - 3)) kHz,
    // with A from word 1 bits 21-30, B from bits 11-20 and the shift from word 2 bits 0-4.
    if (Bits(s0, 28, 1)) {
        if (Bits(s1, 21, 10) == 0 || Bits(s1, 11, 10) == 0) {
            // The instrument's own fast rate: 1000 / (2^(13 + row) x 1) MHz.
            s1 = (s1 & ~(0xFFFFFu << 11)) | (1u << 11) | (1000u << 21);
            s2 = (s2 & ~31u) | 13u;
        }
        const int exponent = int(row) + int(Bits(s2, 0, 5)) - 3;
        uint64_t numerator = uint64_t(Bits(s1, 21, 10)) * 125, denominator = Bits(s1, 11, 10);
        if (exponent >= 0)
            denominator <<= std::min(exponent, 40);
        else
            numerator <<= -exponent;
        std::tie(run.spacingNumerator, run.spacingDenominator) = Reduce(numerator, denominator);
        points = uint64_t(std::llround(run.spanKhz / run.SpacingKhz()));
    } else {
        // Otherwise the RBW row picks a count in hundreds of points from info bytes 73..77. With
        // 5, 500 points over 10 MHz give a 20 kHz spacing.
        const uint32_t e = row < 5 && info[73 + row] != 0 ? info[73 + row] : 10u;
        points = uint64_t(e) * 100;
        std::tie(run.spacingNumerator, run.spacingDenominator) = Reduce(run.spanKhz, points);
    }
    // Points are held to 2..16384 and written into setup word 0 bits 9-27; the spacing stays as
    // computed.
    run.points = uint16_t(std::clamp<uint64_t>(points, 2, kMaxPoints));
    s0 = (s0 & ~(0x7FFFFu << 9)) | (uint32_t(run.points) << 9);
    WriteU32(&setup[0], s0);
    WriteU32(&setup[4], s1);
    WriteU32(&setup[8], s2);
    return run;
}

std::vector<float> MultiChannelSpectrum(const MultiChannelPowerRun& run, uint32_t channelKhz, uint32_t averaging,
                                        std::mt19937& random)
{
    return AnalyserTrace(channelKhz, run.SpacingKhz(), run.points, averaging, 0, random);
}

std::vector<uint8_t> MultiChannelPowerResult(MultiChannelPowerRun& run, const std::array<uint8_t, 128>& setup,
                                             int64_t nowMs, std::mt19937& random)
{
    const int count = ChannelCount(setup);
    // A channel list that has shrunk since the last result restarts at channel 0.
    if (run.next >= count)
        run.next = 0;
    const int c = run.next;
    const uint32_t khz = ChannelKhz(setup, c);
    const ChannelPowers powers = MeasureChannelPowers(run, khz);
    const uint8_t threshold = Threshold(setup);
    const uint32_t intervalMs = ReadU32(&setup[16]);
    // Peak and floor are in hundredths, so the threshold is scaled by 100. A channel's first
    // trigger counts at once; later ones wait for the interval in setup bytes 16-19.
    if (powers.peakPower > powers.noiseFloor + threshold * 100 &&
        (run.triggers[size_t(c)] == 0 || nowMs - run.lastTriggerMs[size_t(c)] >= int64_t(intervalMs))) {
        ++run.triggers[size_t(c)];
        run.lastTriggerMs[size_t(c)] = nowMs;
    }
    // The averaging count is 2 << (setup word 2 bits 25-27), from 2 up to 256.
    const uint32_t averaging = 2u << Bits(ReadU32(&setup[8]), 25, 3);
    const std::vector<float> levels = MultiChannelSpectrum(run, khz, averaging, random);
    const auto [top, bottom] = LevelWindow(levels);
    std::vector<uint8_t> result = EncodeTraceResult(levels, kMultiChannelPowerExtraWords, top, bottom);
    // Bytes 3-13 of the encoded result carry the trigger code, channel power, peak power, trigger
    // count and channel index.
    result[3] = TriggerCode(powers.noiseFloor, threshold);
    WriteU16(&result[4], uint16_t(powers.channelPower));
    WriteU16(&result[6], uint16_t(powers.peakPower));
    WriteU32(&result[8], run.triggers[size_t(c)]);
    WriteU16(&result[12], uint16_t(c));
    // Advances to the next channel, wrapping after the last.
    run.next = uint8_t((c + 1) % count);
    return result;
}

std::vector<uint8_t> MakeChannelRecord(const MultiChannelPowerRun& run, uint32_t channelKhz, uint8_t thresholdDb,
                                       const std::vector<float>& levels, const RecordStamp& stamp)
{
    // Samples beyond 6752 are dropped. Header plus samples round up to whole words, so 500 samples
    // give (548 + 3) / 4 = 137 words.
    const size_t points = std::min(levels.size(), kMaxRecordSamples);
    const size_t words = (kRecordHeader + points + 3) / 4;
    std::vector<uint8_t> r(4 * words, 0);
    const ChannelPowers powers = MeasureChannelPowers(run, channelKhz);
    WriteU32(&r[0], uint32_t(words));
    WriteU32(&r[4], stamp.timeOfDayMs);
    WriteU32(&r[8], uint32_t(stamp.latitudeE6));
    WriteU32(&r[12], uint32_t(stamp.longitudeE6));
    WriteU16(&r[16], uint16_t(stamp.elevationM));
    r[18] = uint8_t((stamp.satellites & 0x3F) | 0x80); // the trigger level is there
    // Whole MHz spans in MHz, the others in hundreds of kHz with the RBW in Hz.
    const bool mhz = run.spanKhz % 1000 == 0 && run.spanKhz / 1000 <= 127;
    // A whole-MHz span up to 127 MHz is sent as MHz; any other span is sent negated in hundreds of
    // kHz, capped at 128. For example, 2500 kHz gives -25 and 150 MHz gives -128.
    r[19] = mhz ? uint8_t(run.spanKhz / 1000) : uint8_t(int8_t(-int(std::min<uint32_t>(run.spanKhz / 100, 128))));
    WriteU32(&r[20], channelKhz);
    // The spacing is sent in kHz with MHz spans and scaled to Hz otherwise, then halved until both
    // parts fit 16 bits.
    auto [numerator, denominator] =
        mhz ? Reduce(run.spacingNumerator, run.spacingDenominator)
            : Reduce(uint64_t(run.spacingNumerator) * 1000, run.spacingDenominator);
    while (numerator > 0xFFFF || denominator > 0xFFFF) {
        numerator = (numerator + 1) / 2;
        denominator = std::max(1u, (denominator + 1) / 2);
    }
    WriteU16(&r[24], uint16_t(numerator));
    // The year is stored as an offset from 2024, floored at 0.
    r[26] = uint8_t(std::max(0, stamp.year - 2024));
    r[27] = TriggerCode(powers.noiseFloor, thresholdDb);
    WriteU16(&r[28], uint16_t(denominator));
    r[30] = stamp.month;
    r[31] = stamp.day;
    WriteU16(&r[32], uint16_t(powers.channelPower));
    WriteU16(&r[34], uint16_t(powers.peakPower));
    WriteU16(&r[36], uint16_t(points));
    // Only the kept samples set the level window and the encoded trace, which is copied in from
    // byte 40.
    const std::vector<float> kept(levels.begin(), levels.begin() + long(points));
    const auto [top, bottom] = LevelWindow(kept);
    const std::vector<uint8_t> trace = EncodeTraceResult(kept, 0, top, bottom); // top, bottom, samples
    std::copy(trace.begin(), trace.end(), r.begin() + 40);
    return r;
}

void SpectrumRecording::RecordSweep(const MultiChannelPowerRun& run, const std::array<uint8_t, 128>& setup,
                                    const RecordStamp& stamp, std::mt19937& random)
{
    const uint8_t threshold = Threshold(setup);
    const uint32_t averaging = 2u << Bits(ReadU32(&setup[8]), 25, 3);
    // Every listed channel over threshold gets a record each sweep; the run's trigger counts and
    // interval are not consulted here.
    for (int c = 0; c < ChannelCount(setup); ++c) {
        const uint32_t khz = ChannelKhz(setup, c);
        const ChannelPowers powers = MeasureChannelPowers(run, khz);
        if (powers.peakPower <= powers.noiseFloor + threshold * 100)
            continue;
        records_.push_back(MakeChannelRecord(run, khz, threshold, MultiChannelSpectrum(run, khz, averaging, random), stamp));
    }
}

uint32_t SpectrumRecording::Words() const
{
    uint64_t words = 0;
    for (const auto& r : records_)
        words += r.size() / 4;
    return uint32_t(std::min<uint64_t>(words, 0xFFFFFFFFu));
}

std::vector<uint8_t> SpectrumRecording::Bytes() const
{
    // A 32-bit record count comes first, then each record in the order it was added.
    std::vector<uint8_t> bytes(4, 0);
    WriteU32(bytes.data(), uint32_t(records_.size()));
    for (const auto& r : records_)
        bytes.insert(bytes.end(), r.begin(), r.end());
    return bytes;
}

} // namespace sim
