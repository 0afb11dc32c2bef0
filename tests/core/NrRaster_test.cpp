/*
 * Checks the conversions between kHz and the two NR raster numberings, the synchronisation raster
 * (GSCN) and the global raster (NR-ARFCN), in both directions. For each raster, points at the ends
 * of every range must convert exactly, numbers past the maximum clamp to the top point,
 * frequencies between points round to a number, and the IsOn checks accept exact points only.
 */
#include "core/NrRaster.h"

#include <gtest/gtest.h>

namespace {

// A raster number, GSCN or NR-ARFCN depending on the table, paired with its frequency in kHz.
struct Point {
    uint32_t number;
    uint32_t kHz;
};

// Raster points at the ends of each range of the synchronisation raster.
const Point kGscnPoints[] = {
    {2, 1250},          {3, 1350},          {4, 1450},
    {7498, 2999050},    {7499, 3000000},    {7500, 3001440},
    {22255, 24248640},  {22256, 24250080},  {22257, 24267360},
    {26639, 99988320},
};

TEST(NrRasterTest, GscnPointsBothWays)
{
    for (const Point& p : kGscnPoints) {
        SCOPED_TRACE(p.number);
        EXPECT_EQ(GscnToFreq(p.number), p.kHz);
        EXPECT_EQ(FreqToGscn(p.kHz), p.number);
        uint32_t gscn = 0;
        EXPECT_TRUE(IsOnGscnRaster(p.kHz, gscn));
        EXPECT_EQ(gscn, p.number);
    }
}

TEST(NrRasterTest, FrequencyBetweenGscnPointsRoundsDown)
{
    const uint32_t n = 1000;
    // In the lowest range each 1200-kHz block n holds GSCN 3n-1, 3n and 3n+1 at +50, +150 and +250
    // kHz. With n = 1000, 1200000 to 1200049 kHz lie below GSCN 2999 at 1200050, so they round
    // down to 2998.
    const Point cases[] = {
        {0, 0},
        {0, 150},
        {0, 249},
        {1, 250},
        {1, 1249},
        // The first 50 kHz of a block belong to the previous block's last point.
        {3 * n - 2, 1200 * n},
        {3 * n - 2, 1200 * n + 49},
        {2188, 876000},
        {3 * n - 1, 1200 * n + 50},
        {3 * n - 1, 1200 * n + 149},
        {3 * n, 1200 * n + 150},
        {3 * n, 1200 * n + 249},
        {3 * n + 1, 1200 * n + 250},
        {3 * n + 1, 1200 * n + 1199},
        {7498, 2999999},
        {7499, 3001439},
        {22255, 24250079},
        {22256, 24267359},
    };
    for (const Point& c : cases) {
        EXPECT_EQ(FreqToGscn(c.kHz), c.number) << c.kHz << " kHz";
        // GSCN 0 is skipped because below 250 kHz there is no point to compare against.
        if (c.number != 0) {
            EXPECT_LE(GscnToFreq(c.number), c.kHz) << c.kHz << " kHz: the point proposed lies at or below it";
        }
    }
}

TEST(NrRasterTest, EveryGscnRoundTrips)
{
    // Each point must be found exactly and its 1-kHz neighbours rejected; for GSCN 1 at 250 kHz,
    // the lower neighbour is 249.
    for (uint32_t g = 1; g <= kGscnMax; ++g) {
        const uint32_t kHz = GscnToFreq(g);
        uint32_t back = 0;
        ASSERT_TRUE(IsOnGscnRaster(kHz, back)) << "GSCN " << g;
        ASSERT_EQ(back, g);
        uint32_t ignored = 0;
        ASSERT_FALSE(IsOnGscnRaster(kHz + 1, ignored)) << "GSCN " << g;
        ASSERT_FALSE(IsOnGscnRaster(kHz - 1, ignored)) << "GSCN " << g;
    }
}

TEST(NrRasterTest, GscnZeroAndBeyondTheTop)
{
    uint32_t gscn = 99;
    EXPECT_TRUE(IsOnGscnRaster(0, gscn));
    EXPECT_EQ(gscn, 0u);
    EXPECT_FALSE(IsOnGscnRaster(100, gscn));
    EXPECT_EQ(GscnToFreq(0), 0u);
    // Numbers past kGscnMax clamp to the top point, even UINT32_MAX.
    EXPECT_EQ(GscnToFreq(kGscnMax + 1), GscnToFreq(kGscnMax));
    EXPECT_EQ(GscnToFreq(UINT32_MAX), GscnToFreq(kGscnMax));
    // 17280 kHz is the step of the top range (22256 at 24250080, 22257 at 24267360), so this is
    // where a point after the top one would lie.
    EXPECT_FALSE(IsOnGscnRaster(GscnToFreq(kGscnMax) + 17280, gscn));
}

// Points at the ends of the three ranges of the global frequency raster.
const Point kArfcnPoints[] = {
    {0, 0},
    {1, 5},
    {599999, 2999995},
    {600000, 3000000},
    {600001, 3000015},
    {2016666, 24249990},
    {2016667, 24250080},
    {2016668, 24250140},
    {3279165, 99999960},
};

TEST(NrRasterTest, NrArfcnPointsBothWays)
{
    for (const Point& p : kArfcnPoints) {
        SCOPED_TRACE(p.number);
        EXPECT_EQ(NrArfcnToFreq(p.number), p.kHz);
        EXPECT_EQ(FreqToNrArfcn(p.kHz), p.number);
        uint32_t arfcn = 0;
        EXPECT_TRUE(IsOnNrArfcnRaster(p.kHz, arfcn));
        EXPECT_EQ(arfcn, p.number);
    }
}

TEST(NrRasterTest, FrequencyOffTheGlobalRaster)
{
    // Off-grid frequencies are rejected but still yield a number. Below 24250000 kHz it is rounded
    // down, as 2999999 gives 599999. From 24250000 up to the first 60-kHz point at 24250080, the
    // number of that point, 2016667, comes back.
    const Point cases[] = {
        {599999, 2999999}, // 5-kHz steps below 3000 MHz
        {600000, 3000005}, // on the 5-kHz grid but not on the 15-kHz one
        {600000, 3000014},
        {2016666, 24249999},
        {2016667, 24250000}, // the gap below the first 60-kHz point
        {2016667, 24250079},
        {2016667, 24250139},
    };
    for (const Point& c : cases) {
        SCOPED_TRACE(c.kHz);
        uint32_t arfcn = 0;
        EXPECT_FALSE(IsOnNrArfcnRaster(c.kHz, arfcn));
        EXPECT_EQ(arfcn, c.number);
    }
}

TEST(NrRasterTest, EveryNrArfcnRoundTrips)
{
    // Covers all three step sizes: 5 kHz up to 599999, 15 kHz from 600000 and 60 kHz from 2016667.
    for (uint32_t n = 0; n <= kNrArfcnMax; ++n)
        ASSERT_EQ(FreqToNrArfcn(NrArfcnToFreq(n)), n) << "NR-ARFCN " << n;
}

TEST(NrRasterTest, NrArfcnBeyondTheTop)
{
    EXPECT_EQ(NrArfcnToFreq(kNrArfcnMax + 1), NrArfcnToFreq(kNrArfcnMax));
    EXPECT_EQ(NrArfcnToFreq(UINT32_MAX), NrArfcnToFreq(kNrArfcnMax));
    uint32_t arfcn = 0;
    // 100000020 is one 60-kHz step above the top point at 99999960, and the number reported is the
    // one that step would have.
    EXPECT_FALSE(IsOnNrArfcnRaster(100000020, arfcn));
    EXPECT_EQ(arfcn, kNrArfcnMax + 1);
}

} // namespace
