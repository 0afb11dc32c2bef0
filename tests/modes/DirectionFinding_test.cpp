// The direction-finding mode on a recording main window: its setup from the stored slot
// and the instrument's antenna count, the direction block (kept only when the result holds
// it whole), the polar polygon in the second graph, the band bar with ends from the DSP
// kept on the trace, the compass rose and its labels, and the keys.
#include <gtest/gtest.h>

#include <memory>

#include "core/CommandCode.h"
#include "core/DefaultSettingsImage.h"
#include "core/DeviceInfoBlock.h"
#include "core/InstrumentVariant.h"
#include "core/SpectrumSetupFields.h"
#include "modes/spectrum/MADF_test.h"
#include "resources/UiGlobals.h"
#include "tests/core/FramePainter.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/core/TestModeSupport.h"

namespace {
// The graph of a 1280 x 800 window with the rose's half on top of the main graph.
const CRect kSecond(80, 60, 1080, 372);
const CRect kMain(80, 372, 1080, 672);
constexpr int kPoints = 501;

// A result of `extra` words whose first 67 are the direction block, then one trace.
std::vector<uint32_t> Result(const MADF_test::DirectionBlock& b, int extra = MADF_test::DirectionBlock::kWords,
                             uint8_t traceByte = 128)
{
    std::vector<uint32_t> words = MakeResult(-20.0f, -120.0f, std::vector<uint8_t>(kPoints, traceByte), extra);
    if (extra >= 3) {
        words[0] = b.bandStart | uint32_t(b.bandCount) << 16;
        words[1] = uint16_t(b.integratedLevel) | uint32_t(uint16_t(b.peakLevel)) << 16;
        words[2] = uint16_t(b.direction);
    }
    for (size_t j = 0; j < b.magnitude.size() && 3 + j / 4 < size_t(extra); ++j) {
        if (j % 4 == 0)
            words[3 + j / 4] = 0;
        words[3 + j / 4] |= uint32_t(b.magnitude[j]) << (8 * (j % 4));
    }
    return words;
}

class DirectionFindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareDialogs();
        StartFreshRun(InstrumentVariant::kVka);
        SetAntennaByte(8 << 1);
    }
    void TearDown() override
    {
        mode.reset();
        g_deviceInfo.Set(DeviceInfoBlock{});
    }
    static void SetAntennaByte(uint8_t value)
    {
        DeviceInfoBlock info;
        const uint8_t spans[14] = {100, 50, 40, 20, 10, 5, 2, 1, 1, 1, 50, 20, 10, 5};
        std::copy(std::begin(spans), std::end(spans), info.bytes.begin() + DeviceInfoBlock::kSpanTableOffset);
        info.bytes[DeviceInfoBlock::kDirectionAntennasOffset] = value;
        g_deviceInfo.Set(info);
    }
    void Create(int extraWords = MADF_test::DirectionBlock::kWords)
    {
        mode = std::make_unique<MADF_test>(&window, &packet, InstrumentVariant::kVka, nullptr);
        mode->SetGraphArea(kMain, kSecond, 100, 30, kSecond.top, kSecond.Height(), kMain.Height());
        mode->AllocGraticuleBuffers();
        mode->BuildGraticule();
        mode->SetExtraWords(uint8_t(extraWords));
        ASSERT_GE(mode->AllocTraceBuffers(kPoints, 1, kMain.left, 0), 0);
    }
    // The rose's centre and half sizes in plot coordinates (points across, level units down).
    int CentreX() const { return kMain.left + (kPoints - 1) / 2; }
    int SecondTop() const { return kSecond.top; }
    int HalfHeight() const { return (mode->LevelLow() - kSecond.top + 1) / 2; }

    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<MADF_test> mode;
};

TEST_F(DirectionFindingTest, CreationTakesTheStoredSetupAndTheInstrumentsAntennas)
{
    // The instrument's antennas in bits 1-5 of its byte; counts the field cannot mean are
    // taken as the nearest it can.
    const struct {
        uint8_t byte;
        uint32_t antennas;
    } cases[] = {{8 << 1, 8}, {(16 << 1) | 1, 16}, {4 << 1 | 0x80, 4}, {0, 1}, {31 << 1, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.byte));
        SetAntennaByte(c.byte);
        g_defaultSettings.SetWord(392 / 4 + 3, 1u << 23 | 1u << 30); // detection on, peak detector
        Create();
        EXPECT_EQ(packet.ModeId(), MADF_test::kModeId);
        EXPECT_EQ(packet.SetupSetting(DirectionSetup::kAntennas), c.antennas);
        EXPECT_EQ(packet.SetupSetting(SpectrumSetup::kModDetOn), 0u);
        EXPECT_EQ(packet.SetupSetting(DirectionSetup::kPeakDetector), 1u);
        EXPECT_EQ(packet.SetupSetting(DirectionSetup::kBandPercent), 50u);
        EXPECT_EQ(packet.SetupSetting(SpectrumSetup::kSpanIndex), 4u);
        mode.reset();
    }
    ASSERT_EQ(g_defaultSettings.Word(392 / 4 + 3) >> 25 & 31, 16u) << "the mode's setup is kept in its slot";

    Create();
    EXPECT_EQ(mode->GetModeName(), "MADF");
    EXPECT_EQ(mode->GetSecondGraphShare(), 50);
    EXPECT_EQ(mode->GetStatusText(), "Multi-antenna based direction finding");
    EXPECT_EQ(mode->GetResultText(), "Direction: 0");
    ASSERT_EQ(mode->CosineTable().size(), 256u);
    EXPECT_FLOAT_EQ(mode->CosineTable()[0], 1.0f / 256);
    EXPECT_FLOAT_EQ(mode->SineTable()[0], 0.0f);
    EXPECT_NEAR(mode->SineTable()[64], 1.0f / 256, 1e-7);
    EXPECT_NEAR(mode->CosineTable()[128], -1.0f / 256, 1e-7);
}

TEST_F(DirectionFindingTest, PolarPolygonLiesOnTheRose)
{
    Create();
    MADF_test::DirectionBlock block;
    // No signal from anywhere: every point at the rose's centre.
    ASSERT_EQ(mode->ProcessTrace(Result(block)), ResultUse::kDrawn);
    ASSERT_TRUE(mode->HasPolygon());
    ASSERT_EQ(mode->PolarPoints().size(), 257u);
    for (const POINT& p : mode->PolarPoints()) {
        EXPECT_EQ(p.x, CentreX());
        EXPECT_EQ(p.y, SecondTop() + HalfHeight());
    }
    // Full strength from the north, east, south and west.
    block.magnitude[0] = block.magnitude[64] = block.magnitude[128] = block.magnitude[192] = 255;
    ASSERT_EQ(mode->ProcessTrace(Result(block)), ResultUse::kDrawn);
    const auto& p = mode->PolarPoints();
    const int hw = (kPoints - 1) / 2, hh = HalfHeight();
    EXPECT_EQ(p[0].x, CentreX());
    EXPECT_EQ(p[0].y, SecondTop() + hh - int(255.0f / 256 * hh + 0.5f)) << "north at the top";
    EXPECT_LE(p[0].y - SecondTop(), hh / 100 + 1) << "nearly the full half height";
    EXPECT_EQ(p[64].x, CentreX() + int(255.0f / 256 * hw + 0.5f)) << "east to the right";
    EXPECT_NEAR(p[64].y, SecondTop() + hh, 1);
    EXPECT_NEAR(p[128].y, SecondTop() + 2 * hh, hh / 100 + 1) << "south at the bottom";
    EXPECT_LE(p[192].x, CentreX() - hw + 2) << "west to the left";
    EXPECT_EQ(p[256].x, p[0].x);
    EXPECT_EQ(p[256].y, p[0].y);
    EXPECT_EQ(mode->GetResultText(), "Direction: 0");

    block.direction = 275;
    ASSERT_EQ(mode->ProcessTrace(Result(block)), ResultUse::kDrawn);
    EXPECT_EQ(mode->GetResultText(), "Direction: 275");
}

TEST_F(DirectionFindingTest, ABlockIsReadOnlyFromResultsThatCarryItWhole)
{
    MADF_test::DirectionBlock block;
    block.direction = 123;
    block.magnitude.fill(200);
    // A run announcing fewer extra words: its first words are the levels, not a block.
    Create(2);
    ASSERT_EQ(mode->ProcessTrace(Result(block, 2)), ResultUse::kDrawn);
    EXPECT_EQ(mode->GetResultText(), "Direction: 0");
    EXPECT_EQ(mode->LastBlock().magnitude[5], 0);
    // A buffer shorter than the block says it is not there either.
    MADF_test::DirectionBlock read;
    EXPECT_FALSE(MADF_test::ReadDirectionBlock(std::vector<uint32_t>(66, 0xFFFFFFFFu), read));

    mode.reset();
    Create();
    ASSERT_EQ(mode->ProcessTrace(Result(block)), ResultUse::kDrawn);
    EXPECT_EQ(mode->GetResultText(), "Direction: 123");
    // A new start forgets the last run's block.
    mode->OnMeasurementStart();
    EXPECT_EQ(mode->GetResultText(), "Direction: 0");
    EXPECT_FALSE(mode->HasPolygon());
}

TEST_F(DirectionFindingTest, BandBarFollowsTheBandAndTheDetectorWithinTheTrace)
{
    Create();
    const int left = kMain.left, last = kMain.left + kPoints - 1;
    const struct {
        uint16_t start, count;
        bool peak;
        int x1, x2;
        int16_t level; // of the chosen detector
    } cases[] = {
        {100, 200, false, left + 100, left + 300, -4000},
        {100, 200, true, left + 100, left + 300, -3000},
        {450, 100, false, left + 450, last, -4000},         // the end past the trace
        {60000, 60000, false, last, last, -4000},           // both past it: nothing to mark
        {0, 0, true, left, left, -3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        MADF_test::DirectionBlock block;
        block.bandStart = c.start;
        block.bandCount = c.count;
        block.integratedLevel = -4000;
        block.peakLevel = -3000;
        packet.SetSetupSetting(DirectionSetup::kPeakDetector, c.peak);
        ASSERT_EQ(mode->ProcessTrace(Result(block)), ResultUse::kDrawn);
        const CRect bar = mode->BandBar();
        EXPECT_EQ(bar.left, c.x1);
        EXPECT_EQ(bar.right, c.x2);
        EXPECT_EQ(bar.bottom, mode->LevelHigh());
        // 0 dB at the main graph's top (reference level 0), 100 units per dB.
        EXPECT_EQ(bar.top, mode->LevelLow() - c.level);
    }
    // A level above the graph is drawn from the graph's top.
    MADF_test::DirectionBlock loud;
    loud.bandCount = 10;
    loud.integratedLevel = 2000;
    packet.SetSetupSetting(DirectionSetup::kPeakDetector, 0);
    ASSERT_EQ(mode->ProcessTrace(Result(loud)), ResultUse::kDrawn);
    EXPECT_EQ(mode->BandBar().top, mode->LevelLow());
}

TEST_F(DirectionFindingTest, CompassRoseSpokesAndLabels)
{
    Create();
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(nullptr, 1280, 800);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    FramePens pens;
    PaintStaticLayers(*mode, dc, pens, 1280, 800);
    dc.SelectObject(static_cast<CBitmap*>(nullptr));

    const int cx = (kSecond.left + kSecond.right) / 2, cy = (kSecond.top + kSecond.bottom) / 2;
    const int ex = 2 * (kSecond.Width() / 4), ey = 2 * (kSecond.Height() / 4);
    const auto& spokes = mode->Spokes();
    EXPECT_EQ(spokes[0], (std::array<int32_t, 4>{cx, cy - ey, cx, cy + ey})) << "north-south";
    EXPECT_EQ(spokes[4], (std::array<int32_t, 4>{cx + ex, cy, cx - ex, cy})) << "east-west";
    EXPECT_GT(spokes[2][0], cx);
    EXPECT_LT(spokes[2][1], cy) << "45 degrees up and to the right";

    const struct {
        int spoke;
        const char* first;
        const char* second;
    } labels[] = {{0, "N", "S"}, {1, "22.5", "202.5"}, {2, "45", "225"}, {4, "E", "W"}, {6, "135", "315"},
                  {7, "157.5", "337.5"}};
    for (const auto& l : labels) {
        const auto [first, second] = MADF_test::SpokeLabels(l.spoke);
        EXPECT_EQ(first, l.first);
        EXPECT_EQ(second, l.second);
    }
    // Each label box has the rose's size for it, lies inside the second graph and on its
    // spoke's side of the centre.
    const auto& boxes = mode->LabelBoxes();
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(boxes[size_t(i)].Width(), kSecond.Width() / 16);
        EXPECT_EQ(boxes[size_t(i)].Height(), kSecond.Height() / 4 / 4);
        EXPECT_GE(boxes[size_t(i)].left, kSecond.left);
        EXPECT_LE(boxes[size_t(i)].right, kSecond.right);
        EXPECT_GE(boxes[size_t(i)].top, kSecond.top);
        EXPECT_LE(boxes[size_t(i)].bottom, kSecond.bottom);
    }
    EXPECT_LT(boxes[0].bottom, cy) << "N above";
    EXPECT_GT(boxes[1].top, cy) << "S below";
    EXPECT_GE(boxes[8].left, cx + ex - kSecond.Width() / 16) << "E right";
    EXPECT_LE(boxes[9].right, cx - ex + kSecond.Width() / 16) << "W left";
}

TEST_F(DirectionFindingTest, KeysSetTheBandTheDetectorAndTheAntennas)
{
    Create();
    std::string caption;
    EXPECT_EQ(mode->GetSoftKeyText(117), "BW percent\n50");
    EXPECT_EQ(mode->GetSoftKeyText(118), "Det Mode\nIntegrated pwr");
    EXPECT_EQ(mode->GetSoftKeyText(119), "Antennas:\n8");

    // The band's limits are accepted; the band in force again sends nothing.
    for (const auto& [typed, value] : std::vector<std::pair<std::string, uint32_t>>{{"1", 1}, {"99", 99}, {"150", 99}}) {
        SCOPED_TRACE(typed);
        packet.SetSetupSetting(DirectionSetup::kBandPercent, 50);
        DialogScript script({Type(typed)});
        EXPECT_EQ(mode->OnSoftKey11(caption), 1);
        EXPECT_EQ(script.At(0).title, "BW percent");
        EXPECT_EQ(packet.SetupSetting(DirectionSetup::kBandPercent), value);
        EXPECT_EQ(packet.Code(), CommandCode::kApplySetup);
        EXPECT_EQ(caption, "BW percent\n" + std::to_string(value));
        packet.ClearCommand();
    }
    {
        DialogScript script({Type("99")});
        EXPECT_EQ(mode->OnSoftKey11(caption), 0);
        EXPECT_EQ(packet.Code(), 0);
    }

    EXPECT_EQ(mode->OnSoftKey12(caption), 1);
    EXPECT_EQ(caption, "Det Mode\nPeak pwr");
    EXPECT_EQ(packet.SetupSetting(DirectionSetup::kPeakDetector), 1u);
    EXPECT_EQ(packet.Code(), CommandCode::kApplySetup);
    packet.ClearCommand();
    EXPECT_EQ(mode->OnSoftKey12(caption), 1);
    EXPECT_EQ(caption, "Det Mode\nIntegrated pwr");

    // The antennas are the instrument's: the key is disabled; its keypad, were it reached,
    // takes 1..16 into bits 25-29 alone.
    window.enabledKeys.clear();
    mode->UpdateControlStates();
    ASSERT_FALSE(window.enabledKeys.empty());
    EXPECT_EQ(window.enabledKeys.back(), (std::pair<int, bool>{119, false}));
    packet.ClearCommand();
    {
        DialogScript script({Type("12")});
        EXPECT_EQ(mode->OnSoftKey13(caption), 1);
        EXPECT_EQ(caption, "Antennas:\n12");
        EXPECT_EQ(packet.SetupSetting(DirectionSetup::kAntennas), 12u);
        EXPECT_EQ(packet.SetupSetting(DirectionSetup::kPeakDetector), 0u);
    }

    // In Chinese.
    g_uiLanguage = 1;
    EXPECT_EQ(mode->GetSoftKeyText(117), "带宽百分比\n99");
    EXPECT_EQ(mode->GetSoftKeyText(118), "检波模式\n积分功率");
    EXPECT_EQ(mode->GetSoftKeyText(119), "天线数:\n12");
    EXPECT_EQ(mode->GetStatusText(), "基于多天线的测向");
    g_uiLanguage = 0;
}

TEST_F(DirectionFindingTest, SpanKeyListsTheMhzSpansAndTogglesTheHalfBand)
{
    Create();
    std::string caption;
    {
        DialogScript script({Pick(2)});
        EXPECT_EQ(mode->OnSoftKey9(caption), 3);
        EXPECT_EQ(script.At(0).items[4], "10 MHz, Toggle span mode\nCM: Full-band");
    }
    EXPECT_EQ(packet.SetupSetting(SpectrumSetup::kSpanIndex), 2u);
    {
        DialogScript script({Pick(2)});
        EXPECT_EQ(mode->OnSoftKey9(caption), 3);
    }
    EXPECT_EQ(packet.U32(24) >> 6 & 1, 1u) << "the current span again: half band";
    EXPECT_EQ(packet.SetupSetting(DirectionSetup::kBandPercent), 50u) << "the rest of the setup stays";
}
} // namespace
