/*
 * Plans and simulates the adjacent channel power measurement. PlanAcpRun decodes the GUI's setup
 * words and the device information into an AcpRun holding the channel count, bandwidth, spacing,
 * point spacing and point count. AcpChannelBlock turns that run into the nine-word block the GUI
 * reads. AcpResult rebuilds the same block, draws a noise floor with each channel's power spread
 * over its band, and encodes the trace in the requested amplitude scale. It then copies the block
 * into the result's first 36 bytes.
 */
#include "sim/AcpModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim/SignalModel.h"

namespace sim {
namespace {
// Upper bound of the trace's point count in PlanAcpRun; the lower bound there is 2.
constexpr uint32_t kMaxPoints = 8000;
// Points() caps spacing and width here so each fits its 12-bit field of the layout word without
// spilling into the next one.
constexpr uint32_t kMaxLayoutPoints = 0xFFF; // the block's 12-bit point counts

// Reads the index-th 32-bit word of the setup in host byte order; index must stay below 32 to
// remain inside the 128 bytes.
uint32_t Word(const std::array<uint8_t, 128>& setup, size_t index)
{
    uint32_t w;
    std::memcpy(&w, &setup[4 * index], 4);
    return w;
}

// A kHz width as a point count, rounded to nearest, e.g. 200 kHz at 50 kHz a point gives 4.
uint32_t Points(double khz, double khzPerPoint)
{
    return uint32_t(std::min<double>(std::lround(khz / khzPerPoint), kMaxLayoutPoints));
}
} // namespace

AcpRun PlanAcpRun(const std::array<uint8_t, 128>& setup, const std::array<uint8_t, 256>& deviceInfo)
{
    AcpRun run;
    const uint32_t s0 = Word(setup, 0);
    const uint32_t n = Word(setup, 2) >> 28;
    // Only odd counts from 1 to 7 are kept, so a middle channel exists; 0, an even count or more
    // than 7 fall back to 1 (4 gives 1, 5 gives 5).
    run.count = (n & 1) && n <= 7 ? n : 1;
    // Both are raised to at least 10 kHz so the point conversions never start from zero.
    run.bandwidthKhz = std::max<uint32_t>(Word(setup, 3) & 0x1FFFF, 10);
    run.spacingKhz = std::max<uint32_t>(Word(setup, 4), 10);
    const uint32_t index = s0 & 0xF;
    double spanKhz;
    // A zero table entry, or an index or RBW code outside its table, falls back to 2 x 100000 kHz
    // and divisor 1.
    if (s0 & 0x10) {
        const uint32_t wide = index < 6 ? deviceInfo[67 + index] : 0;
        const uint32_t code = s0 >> 28;
        const uint32_t divisor = code < 6 ? deviceInfo[78 + code] : 0;
        spanKhz = (wide != 0 ? wide : 2) * 100000.0;
        run.khzPerPoint = 500.0 / (divisor != 0 ? divisor : 1);
    } else {
        // Indexes 14 and 15 and zero entries give 20000 kHz; entries scale by 1000 up to index 9
        // and by 10 above.
        const uint32_t entry = index < 14 ? deviceInfo[53 + index] : 0;
        spanKhz = entry != 0 ? entry * (index <= 9 ? 1000.0 : 10.0) : 20000.0;
        const uint32_t rows = deviceInfo[73 + 2] != 0 ? deviceInfo[73 + 2] : 4; // RBW code 4: row 2
        // E.g. 20000 kHz with a row entry of 4 gives 50 kHz a point and 400 points.
        run.khzPerPoint = spanKhz / (rows * 100.0);
    }
    // E.g. divisor 40 gives 12.5 kHz a point, and 200000 kHz would then need 16000 points, clamped
    // to 8000.
    run.points = uint16_t(std::clamp<double>(std::lround(spanKhz / run.khzPerPoint), 2, kMaxPoints));
    return run;
}

std::array<uint32_t, kAcpExtraWords> AcpChannelBlock(const AcpRun& run)
{
    // E.g. 5000 kHz spacing and 3840 kHz bandwidth at 50 kHz a point give 100 and 77 points.
    const uint32_t spacing = Points(run.spacingKhz, run.khzPerPoint);
    const uint32_t width = Points(run.bandwidthKhz, run.khzPerPoint);
    const int32_t main = int32_t(run.count / 2);
    // Centres the middle channel: half the trace, less main spacings, less half a band, held at 0;
    // e.g. 400 points, count 3: 200 - 100 - 38 = 62.
    const int32_t start = std::max<int32_t>(0, int32_t(run.points / 2) - main * int32_t(spacing) - int32_t(width / 2));
    uint8_t bytes[kAcpExtraWords * 4] = {};
    // Count in bits 0-7, spacing in 8-19, width in 20-31.
    const uint32_t layout = run.count | spacing << 8 | width << 20;
    std::memcpy(bytes, &layout, 4);
    std::memcpy(bytes + 4, &start, 4);
    for (uint32_t i = 0; i < run.count; ++i) {
        // Takes the middle of the table (count 3 uses entries 2..4) in hundredths of dBm, e.g. -20
        // dBm as -2000.
        const int16_t power = int16_t(std::lround(kAcpChannelDbm[size_t(3 - main + int32_t(i))] * 100.0f));
        // Occupied bandwidth in units of spacing kHz / (spacing points x 1000) MHz.
        const double occupiedMhz = kAcpOccupiedShare * run.bandwidthKhz / 1000.0;
        // Same for every channel; e.g. 3.456 MHz x 100 x 1000 / 5000 = 69.
        const uint16_t occupied = uint16_t(std::min<double>(
            std::lround(occupiedMhz * spacing * 1000.0 / run.spacingKhz), 0xFFFF));
        // Powers fill bytes 8-21 and widths 22-35; slots past the count stay zero.
        std::memcpy(bytes + 8 + 2 * i, &power, 2);
        std::memcpy(bytes + 22 + 2 * i, &occupied, 2);
    }
    std::array<uint32_t, kAcpExtraWords> words{};
    std::memcpy(words.data(), bytes, sizeof bytes);
    return words;
}

std::vector<uint8_t> AcpResult(const AcpRun& run, uint32_t averaging, int gainDb, std::mt19937& random,
                               const AmplitudeScale& scale)
{
    // Rebuilt from the same run so the bands sit exactly where the block says.
    const std::array<uint32_t, kAcpExtraWords> block = AcpChannelBlock(run);
    const uint32_t spacing = (block[0] >> 8) & 0xFFF, width = block[0] >> 20;
    int32_t start;
    std::memcpy(&start, &block[1], 4);
    // E.g. 50 kHz a point gives about -93 dBm; the 1e-3 floor keeps the log finite.
    const float floor = float(-110.0 + 10.0 * std::log10(std::max(run.khzPerPoint, 1e-3)));
    // A deviation of 4 dB shrinks with averaging, with 0 taken as 1; e.g. 16 averages give 1 dB.
    std::normal_distribution<float> noise(0.0f, 4.0f / std::sqrt(float(std::max<uint32_t>(averaging, 1))));
    std::vector<float> levels(run.points);
    for (size_t j = 0; j < levels.size(); ++j) {
        double power = std::pow(10.0, (floor + noise(random)) / 10.0);
        for (uint32_t i = 0; i < run.count; ++i) {
            const int64_t first = int64_t(start) + int64_t(i) * spacing;
            // Point j lies in channel i when first <= j < first + width; a zero width still covers
            // one point.
            if (int64_t(j) >= first && int64_t(j) < first + int64_t(std::max<uint32_t>(width, 1))) {
                const float dbm = kAcpChannelDbm[size_t(3 - int32_t(run.count / 2) + int32_t(i))];
                power += std::pow(10.0, dbm / 10.0) / std::max<uint32_t>(width, 1); // spread over the band
            }
        }
        // Converts back to dB and adds the receiver gain; the block's powers get neither gain nor
        // scale.
        levels[j] = float(10.0 * std::log10(power)) + float(gainDb);
    }
    const auto [top, bottom] = LevelWindow(levels);
    std::vector<uint8_t> result = EncodeScaledTrace(std::move(levels), kAcpExtraWords, top, bottom, scale);
    std::memcpy(result.data(), block.data(), sizeof block);
    return result;
}

} // namespace sim
