// The simulated instrument's direction finder: the run its setup asks for, the emitter's
// turning bearing and the pattern its antennas see, and the result in the layout the mode
// decodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/ByteOrder.h"
#include "sim/DirectionFindingModel.h"

namespace {
std::array<uint8_t, 256> DeviceInfo()
{
    std::array<uint8_t, 256> info{};
    const uint8_t spans[10] = {100, 50, 40, 20, 10, 5, 2, 1, 1, 1};
    std::copy(std::begin(spans), std::end(spans), info.begin() + 53);
    const uint8_t rows[5] = {10, 5, 4, 2, 1};
    std::copy(std::begin(rows), std::end(rows), info.begin() + 73);
    return info;
}
} // namespace

TEST(DirectionFindingModel, RunFollowsTheSetup)
{
    std::array<uint8_t, 128> setup{};
    WriteU32(&setup[0], 4u | 2u << 28);         // 10 MHz, RBW row 1
    WriteU32(&setup[12], 12u << 25 | 1u << 30); // 12 antennas, peak detector
    WriteU32(&setup[16], 40);
    sim::DirectionFindingRun run = sim::PlanDirectionFinding(setup, DeviceInfo());
    EXPECT_EQ(run.points, 500);
    EXPECT_DOUBLE_EQ(run.spacingKhz, 20.0);
    EXPECT_EQ(ReadU32(&setup[0]) >> 9 & 0x7FFFF, 500u) << "the point count goes back in the setup";
    EXPECT_EQ(run.antennas, 12u);
    EXPECT_TRUE(run.peakDetector);
    EXPECT_EQ(run.BandCount(), 200);
    EXPECT_EQ(run.BandStart(), 150);

    WriteU32(&setup[12], 0);
    WriteU32(&setup[16], 0);
    sim::RetuneDirectionFinding(run, setup);
    EXPECT_EQ(run.antennas, 1u);
    EXPECT_FALSE(run.peakDetector);
    EXPECT_EQ(run.BandCount(), 5) << "at least one percent";
}

TEST(DirectionFindingModel, ResultCarriesTheTurningBearingAndItsPattern)
{
    sim::DirectionFindingRun run;
    std::mt19937 random(3);
    for (uint32_t k = 0; k < 130; ++k) {
        const std::vector<uint8_t> r = sim::DirectionFindingResult(run, 875000, 1, 0, random);
        ASSERT_EQ(r.size(), 4u * 67 + 8 + run.points);
        const int bearing = int16_t(ReadU16(&r[8]));
        EXPECT_EQ(bearing, (30 + 3 * int(k)) % 360);
        EXPECT_EQ(ReadU16(&r[0]), run.BandStart());
        EXPECT_EQ(ReadU16(&r[2]), run.BandCount());
        // Full strength towards the bearing, nothing from behind.
        const size_t towards = size_t(std::lround(bearing * 256.0 / 360.0)) % 256;
        EXPECT_GE(r[12 + towards], 245) << k;
        EXPECT_LE(r[12 + (towards + 128) % 256], 8) << k;
        // The CW at the centre stands in the band: the peak well above the noise.
        EXPECT_GT(int16_t(ReadU16(&r[6])), -4000);
        EXPECT_GE(int16_t(ReadU16(&r[4])), int16_t(ReadU16(&r[6])));
    }
    // More antennas, a narrower beam.
    std::mt19937 a(1), b(1);
    const auto wide = sim::DirectionPattern(0, 2, a), narrow = sim::DirectionPattern(0, 16, b);
    EXPECT_GT(wide[64], narrow[64] + 50);
}
