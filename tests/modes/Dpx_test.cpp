// The continuous density mode without the instrument: resets asked for by the result or
// the operator happen at the next paint and not before, and traces narrower than the
// image are spread over all its columns.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "core/InstrumentVariant.h"
#include "modes/spectrum/DPX_cont.h"
#include "platform/gui/DeviceContext.h"
#include "sim/DensityModel.h"
#include "tests/core/TestModeSupport.h"
#include "tests/support/QtTestApp.h"

namespace {
struct DpxFixture : ::testing::Test {
    void SetUp() override
    {
        TestApp();
        StartFreshRun(InstrumentVariant::kVka);
        mode = std::make_unique<DPX_cont>(&window, &packet, InstrumentVariant::kVka, nullptr);
        mode->SetGraphArea(FrameGeometry::Main(), CRect(), FrameGeometry::kDivX, FrameGeometry::kDivY,
                           FrameGeometry::kY0, 0, FrameGeometry::kGraphHeight);
        mode->SetExtraWords(1);
    }
    // A simulated result of `points` points, with `resets` in its byte 2.
    std::vector<uint32_t> Result(uint16_t points, uint8_t resets)
    {
        const std::vector<uint8_t> bytes = sim::DensityResult(points, traceNumber, random);
        std::vector<uint32_t> words((bytes.size() + 3) / 4, 0);
        std::memcpy(words.data(), bytes.data(), bytes.size());
        words[0] |= uint32_t(resets) << 16;
        return words;
    }
    uint32_t AccumulatedTotal()
    {
        uint32_t total = 0;
        mode->WithBitmap([&](DensityBitmap* b) {
            for (uint16_t a : b->m_accumulators)
                total += a;
        });
        return total;
    }
    void Paint()
    {
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(nullptr, 1280, 800);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&bitmap);
        mode->DrawBitmap(&dc);
        dc.SelectObject(static_cast<CBitmap*>(nullptr));
    }

    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<DPX_cont> mode;
    uint32_t traceNumber = 0;
    std::mt19937 random{3};
};

TEST_F(DpxFixture, AResetAskedForByTheResultWaitsForThePaint)
{
    ASSERT_EQ(mode->AllocTraceBuffers(FrameGeometry::kGraphWidth, sim::kDensityTracesPerResult, 80, 0),
              FrameGeometry::kGraphWidth - 1);
    bool image = false;
    for (int k = 0; k < 8; ++k)
        image = mode->ProcessTrace(Result(FrameGeometry::kGraphWidth, 0));
    EXPECT_TRUE(image) << "64 traces make an image";
    const uint32_t before = AccumulatedTotal();
    ASSERT_GT(before, 0u);
    // The request travels with the next result; the image stays until the paint.
    EXPECT_FALSE(mode->ProcessTrace(Result(FrameGeometry::kGraphWidth, 2)));
    EXPECT_EQ(mode->PendingResets(), 2);
    EXPECT_EQ(AccumulatedTotal(), before);
    Paint();
    EXPECT_EQ(mode->PendingResets(), 0);
    EXPECT_EQ(AccumulatedTotal(), 0u);
    // A click on the graph and a changed level scale are requests of the same kind.
    mode->OnGraphClick(300, 300);
    mode->OnLevelScaleChanged();
    EXPECT_EQ(mode->PendingResets(), 2);
}

TEST_F(DpxFixture, NarrowTracesAreSpreadOverEveryColumn)
{
    const uint16_t points = 251; // a quarter of the columns
    ASSERT_GE(mode->AllocTraceBuffers(points, sim::kDensityTracesPerResult, 80, 0), 0);
    for (int k = 0; k < 8; ++k)
        mode->ProcessTrace(Result(points, 0));
    mode->WithBitmap([&](DensityBitmap* b) {
        ASSERT_NE(b, nullptr);
        ASSERT_NE(b->m_resample, nullptr);
        EXPECT_EQ(b->m_resample->outputCount, b->m_columns);
        EXPECT_EQ(b->m_resample->inputCount, points);
        // The carrier at the middle lands at the middle column, and the last columns are
        // filled with noise like the first.
        const auto columnTotal = [&](int c) {
            uint32_t t = 0;
            for (int r = 0; r < b->m_rows; ++r)
                t += b->m_accumulators[size_t(r) * b->m_columns + size_t(c)];
            return t;
        };
        const int middle = (b->m_columns - 1) / 2;
        EXPECT_GT(columnTotal(middle), columnTotal(middle - 40));
        EXPECT_GT(columnTotal(b->m_columns - 2), 0u);
    });
}

TEST_F(DpxFixture, GraphWidthTheSetupCannotHoldIsClamped)
{
    mode->OnGraphWidth(5000);
    EXPECT_EQ(packet.SetupSetting(SettingsField{1, 0, 11}), 2047u);
    mode->OnGraphWidth(770);
    EXPECT_EQ(packet.SetupSetting(SettingsField{1, 0, 11}), 770u);
}
} // namespace
