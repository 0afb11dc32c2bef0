/*
 * Plans the direction-finding run from the setup area and the device information, and builds each
 * result from the analyser trace around the centre. PlanDirectionFinding reads the span and the
 * point count and writes the point count back into setup word 0. It leaves antennas, detector and
 * band to RetuneDirectionFinding, which a new setup calls on its own. Each DirectionFindingResult
 * sums the levels of the centred band, takes the bearing for the run's result count and advances
 * that count, and fills the 268-byte direction block ahead of the encoded trace.
 */
#include "sim/DirectionFindingModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/ByteOrder.h"
#include "sim/SignalModel.h"

namespace sim {
namespace {
// Upper bound of a run's point count; it fits the 19-bit field in setup word 0.
constexpr uint32_t kMaxPoints = 16384;
// Span used when the span table's entry is zero.
constexpr uint32_t kDefaultSpanKhz = 10000;

// Width must stay below 32, since shifting 1u by 32 is undefined.
uint32_t Bits(uint32_t word, int shift, int width) { return (word >> shift) & ((1u << width) - 1u); }

// Converts dB to signed hundredths, saturating at the int16 range: -200 dB becomes -20000.
int16_t Hundredths(double db) { return int16_t(std::clamp(std::lround(db * 100.0), -32768L, 32767L)); }
} // namespace

uint16_t DirectionFindingRun::BandCount() const
{
    // Takes bandPercent of the points, capped at 100 % so the band never exceeds the trace: 500
    // points at 50 % give 250.
    return uint16_t(std::min<uint32_t>(points, uint32_t(points) * std::min<uint32_t>(bandPercent, 100) / 100));
}

// Centres the band: with 500 points and 250 in the band, it starts at 250 - 125 = 125.
uint16_t DirectionFindingRun::BandStart() const { return uint16_t(points / 2 - BandCount() / 2); }

DirectionFindingRun PlanDirectionFinding(std::array<uint8_t, 128>& setup, const std::array<uint8_t, 256>& deviceInfo)
{
    uint32_t s0 = ReadU32(&setup[0]);
    // Bits 0-3 choose the span table entry at device-info byte 53 + index. Entries 0-9 count MHz
    // and higher entries count tens of kHz. With the factory table, entry 0 gives 100 x 1000 =
    // 100000 kHz and entry 10 gives 50 x 10 = 500 kHz.
    const uint32_t index = Bits(s0, 0, 4);
    uint32_t spanKhz = uint32_t(deviceInfo[53 + index]) * (index <= 9 ? 1000u : 10u);
    if (spanKhz == 0)
        spanKhz = kDefaultSpanKhz;
    const uint32_t row = Bits(s0, 29, 3);
    // Bits 29-31 pick an RBW row. Rows 0-4 read device-info byte 73 + row in hundreds of points;
    // rows 5-7, or a zero entry, fall back to 5, which is 500 points.
    const uint32_t entry = row < 5 && deviceInfo[73 + row] != 0 ? deviceInfo[73 + row] : 5u;
    const uint32_t points = std::clamp<uint32_t>(entry * 100, 2, kMaxPoints);
    // Clears bits 9-27 and stores the count there; 16384 fits in the 19 bits. The start
    // acknowledgement later copies this setup back.
    s0 = (s0 & ~(0x7FFFFu << 9)) | points << 9;
    WriteU32(&setup[0], s0);

    DirectionFindingRun run;
    run.points = uint16_t(points);
    // kHz per point: a 100000 kHz span over 1000 points gives 100 kHz.
    run.spacingKhz = double(spanKhz) / points;
    // The fields a later setup may change are parsed in one place, for both the start and a
    // retune.
    RetuneDirectionFinding(run, setup);
    return run;
}

void RetuneDirectionFinding(DirectionFindingRun& run, const std::array<uint8_t, 128>& setup)
{
    const uint32_t s3 = ReadU32(&setup[12]);
    // Antennas come from word 3 bits 25-29; zero is taken as one antenna.
    run.antennas = std::max<uint32_t>(1, Bits(s3, 25, 5));
    run.peakDetector = Bits(s3, 30, 1) != 0;
    // Word 4 (bytes 16-19) is the band in percent, kept within 1..99.
    run.bandPercent = std::clamp<uint32_t>(ReadU32(&setup[16]), 1, 99);
}

int EmitterBearing(uint32_t result)
{
    // 64-bit arithmetic keeps 3 x result from overflowing before the modulo: result 110 gives 30 +
    // 330 = 360, bearing 0.
    return int((uint64_t(kEmitterStartDegrees) + uint64_t(kEmitterDegreesPerResult) * result) % 360);
}

std::array<uint8_t, kDirectionCount> DirectionPattern(int bearingDegrees, uint32_t antennas, std::mt19937& random)
{
    std::normal_distribution<double> noise(0.0, 2.0);
    const double bearing = bearingDegrees * std::numbers::pi / 180.0;
    std::array<uint8_t, kDirectionCount> pattern{};
    for (int j = 0; j < kDirectionCount; ++j) {
        const double a = 2.0 * std::numbers::pi * j / kDirectionCount;
        // Direction j of 256 lies at 2 pi j / 256. The response is 255 at the bearing and falls to
        // 0 opposite it. With 8 antennas the exponent is 4, so a direction 90 degrees off gets 255
        // x 0.5^4, about 16, before noise.
        const double r = 255.0 * std::pow((1.0 + std::cos(a - bearing)) / 2.0, antennas / 2.0) + noise(random);
        // Noise can push a value outside a byte; the clamp keeps it within 0..255.
        pattern[size_t(j)] = uint8_t(std::clamp(std::lround(r), 0L, 255L));
    }
    return pattern;
}

std::vector<uint8_t> DirectionFindingResult(DirectionFindingRun& run, uint32_t centreKhz, uint32_t averaging,
                                            int gainDb, std::mt19937& random, const AmplitudeScale& scale)
{
    const std::vector<float> levels = AnalyserTrace(centreKhz, run.spacingKhz, run.points, averaging, gainDb, random);
    // The window is taken from the levels themselves and only scales the encoded trace.
    const auto [top, bottom] = LevelWindow(levels);
    // The trace in the display's scale; the block's band powers stay in dB.
    std::vector<uint8_t> result = EncodeScaledTrace(levels, kDirectionBlockWords, top, bottom, scale);

    const uint16_t start = run.BandStart(), count = run.BandCount();
    double power = 0.0;
    float peak = -1e9f;
    // Sums the band's levels as linear power; the size check keeps a band that reaches past the
    // trace inside it. The peak starts far below any level, so the first point always replaces it.
    for (uint32_t j = start; j < uint32_t(start) + count && j < levels.size(); ++j) {
        power += std::pow(10.0, levels[j] / 10.0);
        peak = std::max(peak, levels[j]);
    }
    // Post-increment: the first result of a run has bearing 30, the second 33.
    const int bearing = EmitterBearing(run.results++);
    WriteU16(&result[0], start);
    WriteU16(&result[2], count);
    // An empty band has power 0, reported as -200 dB, which is -20000 hundredths.
    WriteU16(&result[4], uint16_t(Hundredths(power > 0.0 ? 10.0 * std::log10(power) : -200.0)));
    WriteU16(&result[6], uint16_t(Hundredths(count ? peak : -200.0)));
    // The bearing, 0..359, stored as a 16-bit value.
    WriteU16(&result[8], uint16_t(int16_t(bearing)));
    const auto pattern = DirectionPattern(bearing, run.antennas, random);
    // The 256 magnitudes fill bytes 12-267, the end of the 67-word block; bytes 10-11 keep what
    // the encoder wrote.
    std::copy(pattern.begin(), pattern.end(), result.begin() + 12);
    return result;
}

} // namespace sim
