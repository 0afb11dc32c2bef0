// The marker peak searches on traces of known shape, levels in hundredths of a dB.
#include <gtest/gtest.h>

#include <vector>

#include "app/MarkerPeaks.h"

namespace {
// A floor near -110 dB with a small ripple and carriers at the given points.
std::vector<int16_t> Trace(int points, std::vector<std::pair<int, int>> carriers)
{
    std::vector<int16_t> v(static_cast<size_t>(points));
    for (int i = 0; i < points; ++i)
        v[size_t(i)] = int16_t(-11000 + (i * 37 % 7) * 20);
    for (auto [at, level] : carriers)
        v[size_t(at)] = int16_t(level);
    return v;
}

MarkerTrace View(const std::vector<int16_t>& v) { return {v.data(), 0, int(v.size())}; }
} // namespace

TEST(MarkerPeaks, SearchesAndFallBacks)
{
    const auto carriers = Trace(100, {{20, -5000}, {60, -3500}});
    const auto flat = std::vector<int16_t>(100, -9000);
    std::vector<int16_t> rising(100);
    for (int i = 0; i < 100; ++i)
        rising[size_t(i)] = int16_t(-10000 + 10 * i);
    struct Case {
        const char* what;
        const std::vector<int16_t>* trace;
        bool next;
        int from, n, expected;
    } cases[] = {
        {"next peak right of the marker", &carriers, true, 0, 4, 20},
        {"next peak skips the marker's own peak", &carriers, true, 20, 4, 60},
        {"previous peak left of the marker", &carriers, false, 90, 4, 60},
        {"previous peak past the nearer one", &carriers, false, 60, 4, 20},
        // Negative levels: a flat trace has no peak, so the highest point to the right,
        // the last of equal ones, is taken.
        {"flat trace: highest to the right", &flat, true, 10, 4, 99},
        {"near the right end: highest to its right", &rising, true, 97, 4, 99},
        {"no peak to the left: highest left of it", &rising, false, 50, 4, 49},
        {"previous at the first point stays", &carriers, false, 0, 4, 0},
    };
    for (const Case& c : cases) {
        const MarkerTrace t = View(*c.trace);
        EXPECT_EQ(c.next ? NextMarkerPeak(t, c.from, c.n) : PreviousMarkerPeak(t, c.from, c.n), c.expected) << c.what;
    }
}

TEST(MarkerPeaks, ExtraPointsBeforeTheShownOnes)
{
    // Positions count the extra points; values start at the first shown point.
    const auto v = Trace(50, {{30, -4000}});
    const MarkerTrace t{v.data(), 5, 55};
    EXPECT_EQ(NextMarkerPeak(t, 0, 3), 35);
    EXPECT_EQ(PreviousMarkerPeak(t, 54, 3), 35);
}
