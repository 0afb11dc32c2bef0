/*
 * Turns a fixed set of carriers over a noise floor into per-point levels in dBm. SpectrumLevels
 * and AnalyserTrace both add, in linear power, a noisy floor and each carrier's flat band with a
 * Gaussian skirt, then return dB plus the gain. The noise takes one draw per point from the
 * caller's generator. LevelWindow and EncodeTraceResult then scale such levels into a result's
 * bytes.
 */
#include "sim/SignalModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ByteOrder.h"

namespace sim {

const std::vector<Carrier>& Carriers()
{
    // The table is built once on first use and shared by both trace functions.
    static const std::vector<Carrier> carriers = {
        {869500, -48.0f, 200},    // GSM
        {875000, -35.0f, 0},      // continuous wave at the default centre
        {881500, -55.0f, 5000},   // LTE 5 MHz
        {1842500, -52.0f, 15000}, // LTE 15 MHz
        {2140000, -60.0f, 10000},
        {3500000, -58.0f, 40000}, // NR
    };
    return carriers;
}

std::vector<float> SpectrumLevels(uint32_t centreKhz, uint32_t spanKhz, uint16_t points, uint32_t averaging,
                                  int gainDb, std::mt19937& random)
{
    const float floor = -105.0f;
    // The spread is 4 dB over the square root of the averaging, with 0 counting as 1, so averaging
    // 16 gives 1 dB.
    const float noiseDb = 4.0f / std::sqrt(float(std::max<uint32_t>(averaging, 1)));
    std::normal_distribution<float> noise(0.0f, noiseDb);
    const double start = double(centreKhz) - spanKhz / 2.0;
    // A single point sits at the span's start, and zero points give an empty trace.
    const double step = points > 1 ? double(spanKhz) / (points - 1) : 0.0;
    const double rbw = std::max(1.0, spanKhz / 500.0); // the filter each point sees
    std::vector<float> levels(points);
    for (uint16_t i = 0; i < points; ++i) {
        double f = start + step * i;
        double power = std::pow(10.0, (floor + noise(random)) / 10.0);
        for (const Carrier& c : Carriers()) {
            // The band is at least half a filter wide, so a continuous wave (width 0) still fills
            // one filter.
            double half = std::max(c.widthKhz / 2.0, rbw / 2.0);
            double distance = std::fabs(f - c.frequencyKhz);
            double shape = distance <= half ? 1.0 : std::exp(-std::pow((distance - half) / rbw, 2.0));
            // With a 50 MHz span's 100 kHz filter, the 5000 kHz LTE carrier keeps 0.02 of its
            // power and reads about -72 dBm.
            double perPoint = c.widthKhz > rbw ? rbw / c.widthKhz : 1.0; // a wide carrier spreads its power
            power += std::pow(10.0, c.levelDbm / 10.0) * perPoint * shape;
        }
        levels[i] = float(10.0 * std::log10(power)) + float(gainDb);
    }
    return levels;
}

std::vector<float> AnalyserTrace(uint32_t centreKhz, double spacingKhz, uint32_t points, uint32_t averaging, int gainDb,
                                 std::mt19937& random)
{
    const double rbw = std::max(spacingKhz, 1e-3);
    // A spacing of 100 kHz gives a floor of -90 dBm. The spacing is floored at 1e-3 kHz.
    const float floor = float(-110.0 + 10.0 * std::log10(rbw));
    std::normal_distribution<float> noise(0.0f, 4.0f / std::sqrt(float(std::max<uint32_t>(averaging, 1))));
    const int64_t half = int64_t(points / 2);
    std::vector<float> levels(points);
    for (uint32_t j = 0; j < points; ++j) {
        // With 410 points, point 205 falls exactly on the centre.
        const double f = double(centreKhz) + double(int64_t(j) - half) * spacingKhz;
        double power = std::pow(10.0, (floor + noise(random)) / 10.0);
        for (const Carrier& c : Carriers()) {
            const double width = c.widthKhz;
            // Flat over the occupied band, then the filter's skirt: 12 dB down one point away.
            const double edge = width / 2.0;
            const double distance = std::fabs(f - c.frequencyKhz);
            // Unlike SpectrumLevels, the flat part is not widened here, so a continuous wave has
            // no flat band, only its skirt.
            const double shape = distance <= edge ? 1.0 : std::exp(-std::pow((distance - edge) / (0.6 * rbw), 2.0));
            const double share = width > rbw ? rbw / width : 1.0; // a wide carrier spreads its power
            power += std::pow(10.0, c.levelDbm / 10.0) * share * shape;
        }
        levels[j] = float(10.0 * std::log10(power)) + float(gainDb);
    }
    return levels;
}

std::pair<float, float> LevelWindow(const std::vector<float>& levels)
{
    float top = -20.0f;
    // Each level above the current top raises the top to that level's ceiling at 10 dB steps, so
    // -13 gives -10, and the top ends at the ceiling of the maximum.
    for (float level : levels)
        if (level > top)
            top = std::ceil(level / 10.0f) * 10.0f;
    return {top, top - 100.0f};
}

std::vector<uint8_t> EncodeTraceResult(const std::vector<float>& levels, uint8_t extraWords, float top, float bottom)
{
    // The buffer is zero-filled, so the extra words go out as zero.
    std::vector<uint8_t> r(4 * size_t(extraWords) + 8 + levels.size(), 0);
    uint32_t bits;
    std::memcpy(&bits, &top, 4);
    WriteU32(&r[4 * size_t(extraWords)], bits);
    std::memcpy(&bits, &bottom, 4);
    WriteU32(&r[4 * size_t(extraWords) + 4], bits);
    uint8_t* bytes = &r[4 * size_t(extraWords) + 8];
    for (size_t i = 0; i < levels.size(); ++i) {
        // With top -20 and bottom -120, a level of -70 gives 127.5, rounded to 128. Levels outside
        // the window clamp to 0 or 255.
        float s = (top - levels[i]) * 255.0f / (top - bottom);
        bytes[i] = uint8_t(std::clamp(std::lround(s), 0L, 255L));
    }
    return r;
}

} // namespace sim
