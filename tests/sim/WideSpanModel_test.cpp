// The simulated instrument's wide-span sweep: how a start completes the setup (span index,
// RBW choices that fit the trace, point count, an entered range's centre, a centre kept
// off 0 Hz) and the capture filter's droop at the edges of 100 MHz steps.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "platform/ByteOrder.h"
#include "sim/WideSpanModel.h"

namespace {

std::array<uint8_t, 256> Tables()
{
    std::array<uint8_t, 256> info{};
    const uint8_t spans[6] = {2, 5, 10, 20, 40, 80}, divisors[6] = {1, 2, 5, 10, 20, 50};
    std::memcpy(&info[67], spans, 6);
    std::memcpy(&info[78], divisors, 6);
    return info;
}

TEST(WideSpanModel, StartCompletesTheSetup)
{
    struct Case {
        const char* what;
        uint32_t s0, s1, s4, centreKhz;
        uint32_t spanKhz, points, code, choicesLess1, sweepCentreKhz, stepKhz;
    } const cases[] = {
        {"200 MHz at 100 kHz", 0u | 2u << 28, 0, 0, 875000, 200000, 2000, 2, 4, 875000, 100000},
        {"8000 MHz: only 500 kHz fits", 5u | 4u << 28, 0, 0, 4000000, 8000000, 16000, 0, 0, 4000000, 100000},
        {"an index past the table", 9u | 1u << 28, 0, 0, 875000, 200000, 800, 1, 4, 875000, 100000},
        {"an entered range's centre", 1u | 1u << 5 | 2u << 28, 1u << 31, 2000000, 875000, 500000, 5000, 2, 3,
         2000000, 50000},
        {"a centre too low for the span", 4u, 0, 0, 875000, 4000000, 8000, 0, 1, 2000000, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::array<uint8_t, 128> setup{};
        WriteU32(&setup[0], c.s0);
        WriteU32(&setup[4], c.s1);
        WriteU32(&setup[16], c.s4);
        const sim::WideSpanSweep sweep = sim::PlanWideSpanSweep(Tables(), setup, c.centreKhz);
        EXPECT_EQ(sweep.spanKhz, c.spanKhz);
        EXPECT_EQ(sweep.points, c.points);
        EXPECT_DOUBLE_EQ(sweep.spacingKhz * sweep.points, double(c.spanKhz));
        EXPECT_EQ(sweep.centreKhz, c.sweepCentreKhz);
        EXPECT_EQ(sweep.stepKhz, c.stepKhz);
        const uint32_t s0 = ReadU32(&setup[0]);
        EXPECT_LT(s0 & 0xF, 6u);
        EXPECT_EQ(s0 >> 28, c.code);
        EXPECT_EQ((s0 >> 9) & 0x7FFFF, c.points);
        EXPECT_EQ(ReadU32(&setup[8]) & 0xFF, c.choicesLess1);
        EXPECT_EQ(ReadU32(&setup[4]) >> 31, 0u) << "the range is taken";
    }
}

// The 875 MHz wave on the edge between two 100 MHz captures (the sweep from 775 MHz)
// reads 3 dB low; with 50 MHz steps only the captures' flat middles are kept.
TEST(WideSpanModel, CaptureEdgesDroopWithHundredMegahertzSteps)
{
    for (const auto& [step, level] : {std::pair{0u, -38.0f}, std::pair{1u, -35.0f}}) {
        std::array<uint8_t, 128> setup{};
        WriteU32(&setup[0], step << 5 | 2u << 28);
        const sim::WideSpanSweep sweep = sim::PlanWideSpanSweep(Tables(), setup, 875000);
        std::mt19937 random(3);
        const std::vector<float> levels = sim::WideSpanTrace(sweep, 1, 0, random);
        EXPECT_NEAR(levels[sweep.points / 2], level, 0.1) << "step bit " << step;
    }
    EXPECT_DOUBLE_EQ(sim::CaptureDroopDb(0), 0.0);
    EXPECT_DOUBLE_EQ(sim::CaptureDroopDb(40000), 0.0);
    EXPECT_DOUBLE_EQ(sim::CaptureDroopDb(-50000), 3.0);
}

} // namespace
