// The simulated plate: the strongest echo lies on the point whose time is the back wall's
// round trip, less the delay offset, whatever the span; the spectrum peaks at the centre.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/ByteOrder.h"
#include "sim/EchoModel.h"

namespace {

struct PlateRun {
    std::array<uint8_t, 128> setup{};
    std::array<uint32_t, 5> settings{};
};

PlateRun MakeRun(uint16_t spanUs, int delayOffset, uint8_t domain = 0, uint32_t scale = 0)
{
    PlateRun r;
    WriteU16(&r.setup[sim::EchoSetup::kCentreKhz], 5000);
    WriteU16(&r.setup[sim::EchoSetup::kTimeSpanUs], spanUs);
    r.setup[sim::EchoSetup::kDomain] = domain;
    r.settings[0] = 1 | 60u << 9 | 4u << 16 | scale << 21 | 18u << 27; // 0 dB gains
    r.settings[1] = uint32_t(delayOffset + 63) << 24;
    return r;
}

// The index of the highest byte-coded level (the smallest byte) of a result.
int StrongestPoint(const std::vector<uint8_t>& result)
{
    const auto first = result.begin() + 8;
    return int(std::min_element(first, result.end()) - first);
}

TEST(EchoModel, BackWallLiesWhereItsRoundTripPutsIt)
{
    struct Case {
        uint16_t span;
        int offset;
    } const cases[] = {{100, 0}, {50, 0}, {30, 0}, {100, 20}, {100, -30}, {3000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.span << " us, offset " << c.offset);
        PlateRun r = MakeRun(c.span, c.offset);
        ASSERT_EQ(sim::PlanEchoTest(r.setup), sim::EchoPiece::kPoints);
        const double step = double(ReadU16(&r.setup[sim::EchoSetup::kNumerator])) /
                            ReadU16(&r.setup[sim::EchoSetup::kDenominator]);
        EXPECT_DOUBLE_EQ(step * (sim::EchoPiece::kPoints - 1), c.span);
        std::mt19937 random(3);
        const auto result = sim::EchoTestResult(r.setup, r.settings, random);
        ASSERT_EQ(result.size(), 8u + sim::EchoPiece::kPoints);
        const double wall = sim::EchoTimeUs(sim::EchoPiece::kThicknessMm) - c.offset * sim::EchoPiece::kDelayStepUs;
        EXPECT_NEAR(StrongestPoint(result) * step, wall, step / 2 + 1e-9);
    }
    EXPECT_NEAR(sim::EchoTimeUs(25.0), 8.4847, 1e-4);
}

TEST(EchoModel, SpectrumPeaksAtTheCentreAndCompressionFollowsIt)
{
    PlateRun r = MakeRun(100, 0, 1, 1);
    sim::PlanEchoTest(r.setup);
    std::mt19937 random(3);
    const auto result = sim::EchoTestResult(r.setup, r.settings, random);
    float top;
    std::memcpy(&top, &result[0], 4);
    EXPECT_EQ(top, 100.0f) << "linear percent";
    EXPECT_NEAR(StrongestPoint(result), 500, 10);
    // 5000 kHz needs a compression of at least 1.
    EXPECT_TRUE(sim::CompressionTooLow(r.setup));
    r.setup[sim::EchoSetup::kCompression] = 1;
    EXPECT_FALSE(sim::CompressionTooLow(r.setup));
}

} // namespace
