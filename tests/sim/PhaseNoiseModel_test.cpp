// The simulated instrument's phase-noise measurement: the spans it measures, the curve's
// shape, and the result record and trace in the layout the mode decodes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/ByteOrder.h"
#include "sim/PhaseNoiseModel.h"

namespace {
// Reads four bytes with ReadU32, so in the same byte order as the other fields, then copies the
// bit pattern into a float with memcpy rather than a pointer cast.
float FloatAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    const uint32_t bits = ReadU32(&bytes[offset]);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}
} // namespace

TEST(PhaseNoiseModel, SpansTheInstrumentCannotMeasureAreReplacedInTheSetup)
{
    // Each case gives the start and stop decade written into setup bytes 2 and 3, and the pair the
    // run should use. For example, 0..0 becomes 0..4, 3..1 becomes 3..7, and both 1..8 and 5..9
    // become 1..5.
    struct Case {
        uint8_t start, stop, startUsed, stopUsed;
    } const cases[] = {
        {1, 5, 1, 5}, {0, 4, 0, 4}, {4, 10, 4, 10}, {0, 0, 0, 4}, {3, 1, 3, 7}, {1, 8, 1, 5}, {5, 9, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.start) << ".." << int(c.stop));
        std::array<uint8_t, 128> setup{};
        setup[2] = c.start;
        setup[3] = c.stop;
        const sim::PhaseNoiseRun run = sim::PlanPhaseNoise(setup);
        EXPECT_EQ(run.startDecade, c.startUsed);
        EXPECT_EQ(run.decades, c.stopUsed - c.startUsed);
        EXPECT_EQ(setup[2], c.startUsed) << "the acknowledgement carries the span measured";
        EXPECT_EQ(setup[3], c.stopUsed);
    }
}

TEST(PhaseNoiseModel, CurveFallsFromTheFlickerRegionToTheFloorAndRisesWithTheTone)
{
    // The second argument is the carrier as the other calls pass it (875000 for 875 MHz). These
    // three offsets pin the curve: -35 dBc/Hz at 1 Hz, -86 at 1 kHz and the -150 floor at 1 GHz.
    EXPECT_NEAR(sim::PhaseNoiseDbcPerHz(1.0, 1000000), -35.0, 0.1);
    EXPECT_NEAR(sim::PhaseNoiseDbcPerHz(1000.0, 1000000), -86.0, 0.1);
    EXPECT_NEAR(sim::PhaseNoiseDbcPerHz(1e9, 1000000), -150.0, 0.1);
    for (double f = 1.0; f < 1e8; f *= 3.0)
        EXPECT_GT(sim::PhaseNoiseDbcPerHz(f, 1000000), sim::PhaseNoiseDbcPerHz(f * 3.0, 1000000)) << f;
    // Doubling the carrier at the same offset must add 20·log10(2), about 6.02 dB.
    EXPECT_NEAR(sim::PhaseNoiseDbcPerHz(1000.0, 2000000) - sim::PhaseNoiseDbcPerHz(1000.0, 1000000),
                20.0 * std::log10(2.0), 1e-9);
}

TEST(PhaseNoiseModel, ResultCarriesTheDecadeRecordThenTheTrace)
{
    sim::PhaseNoiseRun run;
    run.startDecade = 1;
    run.decades = 4;
    // Four decades from 10 Hz give 9 points per decade plus the last one: 9·4+1 = 37. The six
    // extra words are five decade levels plus the top and bottom floats.
    EXPECT_EQ(run.ExtraWords(), 6);
    EXPECT_EQ(run.Points(), 37);
    const std::vector<uint8_t> r = sim::PhaseNoiseResult(run, 875000);
    ASSERT_EQ(r.size(), 4u * 6 + 8 + 37);
    // Here the header's first u16 is 10, and byte 3 is 5, the count of decade levels (10 Hz to 100
    // kHz) that follow.
    EXPECT_EQ(ReadU16(&r[0]), 10);
    EXPECT_EQ(r[3], 5);
    double offset = 10.0;
    for (size_t i = 0; i < 5; ++i, offset *= 10.0)
        EXPECT_EQ(FloatAt(r, 4 + 4 * i), float(sim::PhaseNoiseDbcPerHz(offset, 875000))) << offset;
    EXPECT_EQ(FloatAt(r, 24), 0.0f);
    EXPECT_EQ(FloatAt(r, 28), -170.0f);
    // Trace point 9d + k - 1 lies at k x 10^(1 + d) Hz, quantised between top and bottom.
    for (uint32_t j = 0; j < 37; ++j) {
        const double level = sim::PhaseNoiseDbcPerHz(run.PointOffsetHz(j), 875000);
        // A byte b stands for -170·b/255 dBc/Hz, so byte 128 reads about -85.3. The tolerance is
        // half a quantisation step, about 0.33 dB.
        EXPECT_NEAR(-170.0 / 255.0 * r[32 + j], level, 170.0 / 255.0 / 2 + 1e-6) << j;
    }
    // Point 9 is d=1, k=1, so 1·10^2 Hz. Point 36 is d=4, k=1, so 10^5 Hz.
    EXPECT_EQ(run.PointOffsetHz(9), 100.0);
    EXPECT_EQ(run.PointOffsetHz(36), 100000.0);
}
