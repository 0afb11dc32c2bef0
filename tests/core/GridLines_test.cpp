#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/GridLines.h"

// Two decades of 100 pixels: the decade lines and the minor lines at log10(k) x 100,
// rounded, then the horizontal lines as in the linear grid.
TEST(LogGridLines, DecadesAndMinorLines)
{
    std::vector<POINT> points(LogGridLinePointCount(2, 4));
    std::vector<int32_t> lineX(2 * 9 + 1, -1);
    const int n = BuildLogGridLines(10, 210, 0, 90, points.data(), 2, 4, 100, 30, lineX.data());
    ASSERT_LE(size_t(n), points.size());
    std::vector<int> xs;
    for (int i = 5; i < 5 + 2 * 9 * 2; i += 2) {
        EXPECT_EQ(points[size_t(i)].x, points[size_t(i + 1)].x) << "a vertical line";
        xs.push_back(points[size_t(i)].x - 10);
    }
    EXPECT_EQ(xs, (std::vector<int>{0, 30, 48, 60, 70, 78, 85, 90, 95, 100, 130, 148, 160, 170, 178, 185, 190, 195}));
    // The lines' x as the caller asked for them, and the end of the last decade.
    for (size_t i = 0; i < xs.size(); ++i)
        EXPECT_EQ(lineX[i], xs[i] + 10) << i;
    EXPECT_EQ(lineX.back(), 210);
    // Three inner horizontal lines follow, 30 pixels apart.
    std::vector<int> ys;
    for (int i = 5 + 36; i < n; ++i)
        ys.push_back(points[size_t(i)].y);
    EXPECT_NE(std::find(ys.begin(), ys.end(), 30), ys.end());
    EXPECT_NE(std::find(ys.begin(), ys.end(), 60), ys.end());
}
