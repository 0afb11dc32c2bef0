// The continuous density mode without the instrument: resets asked for by the result or
// the operator happen at the next paint and not before, and traces narrower than the
// image are spread over all its columns.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <span>

#include "core/InstrumentVariant.h"
#include "core/SpectrumSetupFields.h"
#include "modes/spectrum/DPX_block.h"
#include "modes/spectrum/DPX_cont.h"
#include "modes/spectrum/Spectrogram.h"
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
    // An image fills over several results: each one before it is taken, not refused.
    ResultUse use = ResultUse::kRefused;
    for (int k = 0; k < 8; ++k) {
        use = mode->ProcessTrace(Result(FrameGeometry::kGraphWidth, 0));
        if (k < 7) {
            EXPECT_EQ(use, ResultUse::kTaken) << k;
        }
    }
    EXPECT_EQ(use, ResultUse::kDrawn) << "64 traces make an image";
    const uint32_t before = AccumulatedTotal();
    ASSERT_GT(before, 0u);
    // The request travels with the next result; the image stays until the paint.
    EXPECT_EQ(mode->ProcessTrace(Result(FrameGeometry::kGraphWidth, 2)), ResultUse::kTaken);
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

// A result that announced no extra word starts with its level window: its bytes are no
// block number, end flag or reset count.
TEST_F(DpxFixture, AResultWithoutTheExtraWordAsksForNoReset)
{
    mode->SetExtraWords(0);
    ASSERT_GE(mode->AllocTraceBuffers(FrameGeometry::kGraphWidth, sim::kDensityTracesPerResult, 80, 0), 0);
    bool image = false;
    for (int k = 0; k < 8; ++k) {
        std::vector<uint32_t> words = Result(FrameGeometry::kGraphWidth, 0);
        words.erase(words.begin());
        // The top level's float (-20 dB) has 0xA0 in its third byte.
        ASSERT_EQ((words[0] >> 16) & 0xFF, 0xA0u);
        EXPECT_TRUE(mode->CheckResult(words));
        image = mode->ProcessTrace(words) == ResultUse::kDrawn;
    }
    EXPECT_EQ(mode->PendingResets(), 0);
    EXPECT_TRUE(image) << "the traces still make an image";
    EXPECT_GT(AccumulatedTotal(), 0u);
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

// Block DPX keeps its block length beside the fast column's power of two in setup word 2:
// its RBW list and caption are those of the continuous display for the same setup, for
// every block length.
TEST(DpxRbw, BlockDpxListsAndShowsTheContinuousDisplaysRbw)
{
    TestApp();
    struct Case {
        uint32_t base, divisor, exponent, code;
        std::vector<std::string> items;
        std::string caption;
    };
    const std::vector<Case> cases = {
        {1000, 1, 13, 1, {"122.0703 kHz", "61.0352 kHz", "30.5176 kHz", "15.2588 kHz"}, "RBW\n122.070 kHz"},
        {1000, 1, 13, 3, {"122.0703 kHz", "61.0352 kHz", "30.5176 kHz", "15.2588 kHz"}, "RBW\n61.035 kHz"},
        {1000, 5, 10, 7, {"195.3125 kHz", "97.6562 kHz", "48.8281 kHz", "24.4141 kHz"}, "RBW\n24.414 kHz"},
        {800, 1, 3, 1, {"100000.0000 kHz", "50000.0000 kHz", "25000.0000 kHz", "12500.0000 kHz"}, "RBW\n100000 kHz"},
    };
    for (const uint32_t length : {1u, 2u, 8u, 50u, 1023u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "block length " << length << ", exponent " << c.exponent
                                              << ", code " << c.code);
            StartFreshRun(InstrumentVariant::kVka);
            DspCommandPacket continuousPacket, blockPacket;
            RecordingMainWindow window;
            DPX_cont continuous(&window, &continuousPacket, InstrumentVariant::kVka, nullptr);
            DPX_block block(&window, &blockPacket, InstrumentVariant::kVka, nullptr);
            for (DspCommandPacket* p : {&continuousPacket, &blockPacket}) {
                p->SetSetupSetting(SpectrumSetup::kRbwCode, c.code);
                p->SetSetupSetting(SpectrumSetup::kFastRbwNumerator, c.base);
                p->SetSetupSetting(SpectrumSetup::kFastRbwDivisor, c.divisor);
                p->SetSetupSetting(SpectrumSetup::kFastRbwExponent, c.exponent);
            }
            blockPacket.SetSetupSetting(DPX_block::kBlockLength, length);
            ASSERT_EQ(blockPacket.SetupSetting(SpectrumSetup::kFastRbwExponent), c.exponent);
            continuous.UpdateSpanParameters();
            block.UpdateSpanParameters();
            EXPECT_EQ(continuous.DpxRbwItems(), c.items);
            EXPECT_EQ(block.DpxRbwItems(), c.items);
            EXPECT_EQ(continuous.GetSoftKey10Text(), c.caption);
            EXPECT_EQ(block.GetSoftKey10Text(), c.caption);
        }
    }
}

// The spectrogram resumes with its own stored setup (span and persistency), and until it
// has one with the continuous display's, sending the persistency it shows.
TEST(SpectrogramSetup, TheModeResumesWithItsOwnSlot)
{
    TestApp();
    StartFreshRun(InstrumentVariant::kVka);
    RecordingMainWindow window;
    {
        DspCommandPacket packet;
        Spectrogram first(&window, &packet, InstrumentVariant::kVka, nullptr);
        EXPECT_EQ(packet.SetupSetting(SpectrumSetup::kSpanIndex), 1u) << "the continuous display's span";
        EXPECT_EQ(packet.SetupSetting(Spectrogram::kPersistency), 5u);
        EXPECT_EQ(first.GetSoftKey13Text(), "Persistence: 5");
        // Left with span index 6 and persistency 3: stored in the spectrogram's own slot.
        packet.SetSetupSetting(SpectrumSetup::kSpanIndex, 6);
        packet.SetSetupSetting(Spectrogram::kPersistency, 3);
        const DspCommandPacket::Bytes snapshot = packet.Snapshot();
        TestBase::SaveModeSettings(InstrumentVariant::kVka, Spectrogram::kModeId,
                                   std::span<const uint8_t>(&snapshot[DspCommandPacket::kSetupOffset], 20));
    }
    DspCommandPacket packet;
    Spectrogram again(&window, &packet, InstrumentVariant::kVka, nullptr);
    EXPECT_EQ(packet.SetupSetting(SpectrumSetup::kSpanIndex), 6u);
    EXPECT_EQ(packet.SetupSetting(Spectrogram::kPersistency), 3u);
    EXPECT_EQ(again.GetSoftKey13Text(), "Persistence: 3");
    // The continuous display's own slot is untouched by it.
    DspCommandPacket continuousPacket;
    DPX_cont continuous(&window, &continuousPacket, InstrumentVariant::kVka, nullptr);
    EXPECT_EQ(continuousPacket.SetupSetting(SpectrumSetup::kSpanIndex), 1u);
}
