#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/DisplayState.h"
#include "sim/SignalModel.h"
#include "tests/core/TestModeSupport.h"
#include "tests/support/TempDir.h"

namespace {
class TraceDecoding : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartFreshRun(2);
        mode = std::make_unique<ProbeMode>(&window, &packet, 2, nullptr);
        LayOutFrame(*mode);
    }
    // Values of a one-trace result of the given bytes.
    std::vector<int16_t> Decode(float top, float bottom, std::vector<uint8_t> bytes, int extra = 0)
    {
        mode->SetExtraWords(uint8_t(extra));
        EXPECT_GE(mode->AllocTraceBuffers(int(bytes.size()), 1, FrameGeometry::kX0, 0), 0);
        const auto result = MakeResult(top, bottom, bytes, extra);
        const int16_t* v = mode->DecodeTrace(result);
        if (!v)
            return {};
        return std::vector<int16_t>(v, v + bytes.size());
    }

    TempDir dir;
    InWorkingFolder folder{dir.Path()};
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<ProbeMode> mode;
};

TEST_F(TraceDecoding, FirstAndLastByteAreTheTopAndBottomLevel)
{
    struct Case {
        float top, bottom;
    } cases[] = {{0, -100}, {-20.5f, -120.5f}, {10, -90}, {30, -70}, {-3.25f, -53.25f}, {0, -1}, {100, -155.5f}};
    for (const Case& c : cases)
        for (int extra : {0, 3}) {
            const auto v = Decode(c.top, c.bottom, {0, 255, 128}, extra);
            ASSERT_EQ(v.size(), 3u);
            EXPECT_EQ(v[0], int16_t(c.top * 100)) << c.top << " extra " << extra;
            EXPECT_EQ(v[1], int16_t(c.bottom * 100)) << c.bottom << " extra " << extra;
            EXPECT_GT(v[2], v[1]);
            EXPECT_LT(v[2], v[0]);
        }
    // A middle byte is truncated toward zero, not rounded: 0 - 10000 / 255 x 1 = -39.2.
    EXPECT_EQ(Decode(0, -100, {1})[0], -39);
    EXPECT_EQ(Decode(100, 0, {254})[0], 39);
}

TEST_F(TraceDecoding, LevelsOutsideSixteenBitsAreHeldAtTheEnds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Decode(1e6f, -1e6f, {0, 255}), (std::vector<int16_t>{32767, -32768}));
    EXPECT_EQ(Decode(nan, 0, {0, 255}), (std::vector<int16_t>{0, 0}));
}

// The run's geometry bounds what a result may write: more traces than the polylines
// hold are refused at the start, and a result shorter than the geometry is no trace.
TEST_F(TraceDecoding, GeometryBeyondTheBuffersIsRefused)
{
    struct Case {
        int points, traces, offset;
    } refused[] = {{1001, 4, 0}, {1001, 0, 0}, {0, 1, 0}, {70000, 1, 0}, {10, 1, -1}};
    for (const Case& c : refused) {
        EXPECT_EQ(mode->AllocTraceBuffers(c.points, c.traces, 80, c.offset), -1) << c.points << "x" << c.traces;
        EXPECT_EQ(mode->PointCount(), 0);
        EXPECT_EQ(mode->ProcessTrace(MakeResult(0, -100, std::vector<uint8_t>(size_t(4 * 1001), 0))),
                  ResultUse::kRefused);
    }
    ASSERT_EQ(mode->AllocTraceBuffers(1001, 3, 80, 5), 1005);
    EXPECT_EQ(mode->ProcessTrace(MakeResult(0, -100, std::vector<uint8_t>(3 * 1001 - 4, 0))), ResultUse::kRefused);
    EXPECT_EQ(mode->ProcessTrace(MakeResult(0, -100, std::vector<uint8_t>(3 * 1001, 0))), ResultUse::kDrawn);
    mode->SetExtraWords(2); // the same bytes no longer fit behind two extra words
    EXPECT_EQ(mode->ProcessTrace(MakeResult(0, -100, std::vector<uint8_t>(3 * 1001, 0))), ResultUse::kRefused);
}

TEST_F(TraceDecoding, PointsGetTheirColumnAndLevelCoordinateWithinTheGraph)
{
    ASSERT_EQ(mode->AllocTraceBuffers(4, 1, 80, 2), 5);
    ASSERT_EQ(mode->ProcessTrace(MakeResult(0, -100, {0, 255, 51, 0})), ResultUse::kDrawn);
    const int lo = mode->LevelLow(), hi = mode->LevelHigh();
    EXPECT_EQ(lo, FrameGeometry::kY0);
    EXPECT_EQ(hi, lo + 10000 - 1);
    EXPECT_EQ(mode->TraceY(0), (std::vector<int>{lo, hi, lo + 2000, lo}));
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(mode->TracePoints()[size_t(j)].x, 80 + 2 + j);
    // Levels above the reference or below the range stay on the graph's edges.
    ASSERT_EQ(mode->ProcessTrace(MakeResult(50, -150, {0, 255, 0, 0})), ResultUse::kDrawn);
    EXPECT_EQ(mode->TraceY(0)[0], lo);
    EXPECT_EQ(mode->TraceY(0)[1], hi);
}

TEST_F(TraceDecoding, RefusedResultLeavesThePreviousTraces)
{
    ASSERT_GE(mode->AllocTraceBuffers(3, 1, 80, 0), 0);
    ASSERT_EQ(mode->ProcessTrace(MakeResult(0, -100, {10, 20, 30})), ResultUse::kDrawn);
    const auto values = mode->DecodedValues();
    const auto y = mode->TraceY(0);
    mode->acceptResults = false;
    EXPECT_EQ(mode->ProcessTrace(MakeResult(0, -100, {200, 210, 220})), ResultUse::kRefused);
    EXPECT_EQ(mode->DecodedValues(), values);
    EXPECT_EQ(mode->TraceY(0), y);
}

// Max/min hold over a sequence of results: trace 1 the highest level seen, trace 2 the
// lowest, re-seeded from the live trace while the redraw request counts up to 1.
TEST_F(TraceDecoding, MaxMinHoldsFollowTheResultsAndReseedAfterARedrawRequest)
{
    mode->SetTraceMode(TestBase::kMaxMinHold);
    ASSERT_GE(mode->AllocTraceBuffers(2, 1, 80, 0), 0);
    auto feed = [&](uint8_t a, uint8_t b) {
        ASSERT_EQ(mode->ProcessTrace(MakeResult(0, -100, {a, b})), ResultUse::kDrawn);
    };
    auto y = [&](uint8_t s) { return mode->LevelLow() + int(std::trunc(0.0f - 10000.0f / 255.0f * s) * -1); };

    struct Step {
        uint8_t a, b;
        int redrawBefore; // -1: leave as is
        uint8_t maxA, maxB, minA, minB;
        uint8_t redrawAfter;
    } steps[] = {
        // 254 re-seeds three results in a row, whatever they hold.
        {100, 100, 254, 100, 100, 100, 100, 255},
        {150, 50, -1, 150, 50, 150, 50, 0},
        {120, 120, -1, 120, 120, 120, 120, 1},
        // Then the holds keep the extremes (a smaller byte is a higher level).
        {200, 10, -1, 120, 10, 200, 120, 1},
        {30, 130, -1, 30, 10, 200, 130, 1},
        // 255 (after a drag) re-seeds two.
        {90, 90, 255, 90, 90, 90, 90, 0},
        {60, 140, -1, 60, 140, 60, 140, 1},
        {250, 5, -1, 60, 5, 250, 140, 1},
    };
    for (const Step& s : steps) {
        if (s.redrawBefore >= 0)
            g_redrawRequest = uint8_t(s.redrawBefore);
        feed(s.a, s.b);
        EXPECT_EQ(mode->TraceY(1), (std::vector<int>{y(s.maxA), y(s.maxB)})) << int(s.a) << "," << int(s.b);
        EXPECT_EQ(mode->TraceY(2), (std::vector<int>{y(s.minA), y(s.minB)})) << int(s.a) << "," << int(s.b);
        EXPECT_EQ(g_redrawRequest.load(), s.redrawAfter) << int(s.a) << "," << int(s.b);
    }
}

TEST_F(TraceDecoding, FindPeakCutsTheRangeAndLetsTheHighestIndexWinTies)
{
    // Points 0..7 shown from x offset 2: positions 2..9.
    ASSERT_EQ(mode->AllocTraceBuffers(8, 1, 80, 2), 9);
    ASSERT_EQ(mode->ProcessTrace(MakeResult(0, -100, {90, 20, 50, 20, 90, 20, 60, 70})), ResultUse::kDrawn);
    struct Case {
        int from, count, peak;
    } cases[] = {
        {2, 8, 7},  // the two highest (byte 20) tie: the last wins
        {2, 3, 3},  // only the first of them in range
        {0, 8, 7},  // a start before the shown points begins at the offset
        {6, 99, 7}, // the count is cut at the last point
        {8, 2, 8},  // bytes 60 and 70: the higher level (smaller byte) wins
        {4, 1, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mode->FindPeak(c.from, c.count), c.peak) << c.from << "+" << c.count;
}

// A trace the simulated instrument encodes comes back to its levels within one step.
TEST_F(TraceDecoding, SimulatedInstrumentsTraceDecodesToItsLevels)
{
    std::mt19937 random(3);
    const std::vector<float> levels = sim::SpectrumLevels(875000, 50000, 1001, 1, 0, random);
    const std::vector<uint8_t> bytes = sim::EncodeTraceResult(levels, 2, 0.0f, -100.0f);
    std::vector<uint32_t> words(bytes.size() / 4 + 1, 0);
    for (size_t i = 0; i < bytes.size(); ++i)
        words[i / 4] |= uint32_t(bytes[i]) << (8 * (i % 4));
    mode->SetExtraWords(2);
    ASSERT_GE(mode->AllocTraceBuffers(1001, 1, 80, 0), 0);
    const int16_t* v = mode->DecodeTrace(words);
    ASSERT_NE(v, nullptr);
    for (size_t j = 0; j < levels.size(); ++j)
        EXPECT_NEAR(v[j], std::clamp(levels[j], -100.0f, 0.0f) * 100, 100.0 / 255 * 100 / 2 + 1) << j;
}
} // namespace
