#include <gtest/gtest.h>

#include "core/BandSelection.h"
#include "core/CommandCode.h"
#include "core/DeviceInfoBlock.h"
#include "core/InstrumentVariant.h"
#include "core/NrRaster.h"
#include "platform/ByteOrder.h"
#include "tests/core/TestModeSupport.h"
#include "tests/support/TempDir.h"

namespace {
class GraphDrags : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartFreshRun(InstrumentVariant::kVka);
        InitEutraBandTable();
        g_bandSelection = kBandSelectionNone;
        g_bandUplink = 0;
        g_bandChannelOffset = 0;
        SetLimits(0, 0);
        mode = std::make_unique<ProbeMode>(&window, &packet, InstrumentVariant::kVka, nullptr);
        LayOutFrame(*mode); // 1000 px wide, 600 px high
        mode->EnableDrags();
    }
    void TearDown() override { SetLimits(0, 0); }
    static void SetLimits(uint16_t lowMhz, uint16_t highMhz)
    {
        DeviceInfoBlock info;
        WriteU16(&info.bytes[DeviceInfoBlock::kLowestFrequencyMhzOffset], lowMhz);
        WriteU16(&info.bytes[DeviceInfoBlock::kHighestFrequencyMhzOffset], highMhz);
        g_deviceInfo.Set(info);
    }
    // The centre frequency command the drag queued (and frees the packet for the next).
    uint32_t Queued(uint8_t code = CommandCode::kCenterFrequency)
    {
        EXPECT_EQ(packet.Code(), code);
        const uint32_t argument = packet.Argument();
        packet.ClearCommand();
        packet.TakeWaitingCommand();
        return argument;
    }

    TempDir dir;
    InWorkingFolder folder{dir.Path()};
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<ProbeMode> mode;
};

TEST_F(GraphDrags, BandChannelsStopAtTheBandsEdges)
{
    // Band 1 downlink: 2110 MHz, 600 channels.
    int row = 0;
    while (EutraBandTable[size_t(row)].band != 1)
        ++row;
    const EutraBandRow& band = EutraBandTable[size_t(row)];
    g_bandSelection = row;
    struct Step {
        int distance;
        int32_t channel;
    } steps[] = {{10, 10}, {585, 595}, {1000, int32_t(band.channels) - 1}, {3, int32_t(band.channels) - 1},
                 {-2000, 0},  {-1, 0}, {7, 7}};
    for (const Step& s : steps) {
        ASSERT_TRUE(mode->OnHorizontalDrag(s.distance));
        EXPECT_EQ(g_bandChannelOffset, s.channel) << s.distance;
        EXPECT_EQ(Queued(), band.dlLowKhz + 100 * uint32_t(s.channel)) << s.distance;
    }
    g_bandUplink = 1;
    g_bandChannelOffset = 0;
    ASSERT_TRUE(mode->OnHorizontalDrag(100000));
    EXPECT_EQ(g_bandChannelOffset, int32_t(band.ulChannels) - 1);
    EXPECT_EQ(Queued(), band.ulLowKhz + 100 * (band.ulChannels - 1));
}

TEST_F(GraphDrags, NrRastersStepByTheirNumbers)
{
    packet.SetSetting(Settings::kCenterFrequencyKhz, 3600000);
    g_bandSelection = kBandSelectionGscn;
    ASSERT_TRUE(mode->OnHorizontalDrag(3));
    EXPECT_EQ(Queued(), GscnToFreq(FreqToGscn(3600000) + 3));
    ASSERT_TRUE(mode->OnHorizontalDrag(-100000)); // never below number 100
    EXPECT_EQ(Queued(), GscnToFreq(100));

    g_bandSelection = kBandSelectionNrArfcn;
    ASSERT_TRUE(mode->OnHorizontalDrag(-2));
    EXPECT_EQ(Queued(), NrArfcnToFreq(FreqToNrArfcn(3600000) - 2));
    ASSERT_TRUE(mode->OnHorizontalDrag(-10000000));
    EXPECT_EQ(Queued(), NrArfcnToFreq(100));
}

// With the instrument's range reported (9-6000 MHz), a raster drag ends on the last
// raster point inside it, as the keypad, band and preset entries are held there.
TEST_F(GraphDrags, NrRasterDragsStayInsideTheInstrumentsRange)
{
    SetLimits(9, 6000);
    struct Case {
        int32_t selection;
        uint32_t centre;
        int distance;
        uint32_t expected;
    } const cases[] = {
        {kBandSelectionNrArfcn, 9000, -1, 9000},           // NR-ARFCN 1800 is the lowest inside
        {kBandSelectionNrArfcn, 9000, -100000, 9000},
        {kBandSelectionNrArfcn, 9000, 1, 9005},
        {kBandSelectionNrArfcn, 6000000, 5, 6000000},      // 6000 MHz lies on the 15 kHz raster
        {kBandSelectionNrArfcn, 5999985, 1000, 6000000},
        {kBandSelectionGscn, 6000000, 1, 5999520},          // GSCN 9582, the last at or below 6000 MHz
        {kBandSelectionGscn, 6000000, 1400, 5999520},
        {kBandSelectionGscn, 100000, -1000, GscnToFreq(100)}, // the drags keep to numbers from 100
        {kBandSelectionGscn, 3600000, 3, GscnToFreq(FreqToGscn(3600000) + 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.centre << " kHz by " << c.distance);
        g_bandSelection = c.selection;
        packet.SetSetting(Settings::kCenterFrequencyKhz, c.centre);
        ASSERT_TRUE(mode->OnHorizontalDrag(c.distance));
        const uint32_t khz = Queued();
        EXPECT_EQ(khz, c.expected);
        EXPECT_GE(khz, 9000u);
        EXPECT_LE(khz, 6000000u);
    }
}

TEST_F(GraphDrags, PlainDragMovesTheCentreByItsShareOfTheSpan)
{
    struct Case {
        int32_t span;
        uint32_t centre;
        int distance;
        uint16_t lowMhz, highMhz;
        uint32_t expected;
    } cases[] = {
        {50000, 875000, 100, 0, 0, 880000},  // a tenth of the width, a tenth of the span
        {50000, 875000, -3, 0, 0, 874900},   // -150 kHz, then up to a whole 100 kHz
        {500, 875000, 1, 0, 0, 875001},      // half a kHz rounds away from zero
        {500, 875000, -1, 0, 0, 874999},
        {1400, 875000, 1, 0, 0, 875001},     // 1.4 kHz to the nearest
        {3000, 875000, 3, 0, 0, 875009},
        {50000, 875000, 7, 0, 0, 875400},    // 350 kHz rounded up to a whole 100 kHz
        {50000, 10000, -1000, 9, 6000, 9000},      // held at the lowest frequency
        {50000, 5990000, 1000, 9, 6000, 6000000},  // and the highest
        {50000, 20000, -1000, 0, 0, 0},            // never below 0 kHz
    };
    for (const Case& c : cases) {
        SetLimits(c.lowMhz, c.highMhz);
        mode->SetSpanKhz(c.span);
        packet.SetSetting(Settings::kCenterFrequencyKhz, c.centre);
        ASSERT_TRUE(mode->OnHorizontalDrag(c.distance));
        EXPECT_EQ(Queued(), c.expected) << c.span << " " << c.centre << " " << c.distance;
    }
}

TEST_F(GraphDrags, DragsThatMustNotActDoNothing)
{
    mode->EnableDrags(false);
    EXPECT_FALSE(mode->OnHorizontalDrag(10));
    EXPECT_FALSE(mode->OnVerticalDrag(10));
    EXPECT_EQ(packet.Code(), 0);

    StartFreshRun(InstrumentVariant::kHxt);
    ProbeMode ultrasonic(&window, &packet, InstrumentVariant::kHxt, nullptr);
    LayOutFrame(ultrasonic);
    ultrasonic.EnableDrags();
    EXPECT_FALSE(ultrasonic.OnHorizontalDrag(10));
    EXPECT_EQ(packet.Code(), 0);
}

// While the instrument is slow to answer a command, drags wait their turn and add up:
// each starts where the previous one, still on its way, left the setting.
TEST_F(GraphDrags, DragsDuringALateAnswerAddUp)
{
    ASSERT_TRUE(packet.QueueCommand(CommandCode::kApplySetup, 7)); // a command still on its way
    packet.SetSetting(Settings::kCenterFrequencyKhz, 875000);
    mode->SetSpanKhz(50000);
    ASSERT_TRUE(mode->OnHorizontalDrag(100)); // a tenth of the span each
    ASSERT_TRUE(mode->OnHorizontalDrag(100));
    packet.SetSetting(Settings::kDisplayMode, 1);
    packet.SetSetting(Settings::kDigitalGain, 4);
    ASSERT_TRUE(mode->OnVerticalDrag(100)); // 5 steps each
    ASSERT_TRUE(mode->OnVerticalDrag(100));
    EXPECT_EQ(packet.WaitingCommands(), 2u);

    EXPECT_EQ(Queued(CommandCode::kApplySetup), 7u);
    EXPECT_EQ(Queued(), 885000u);
    EXPECT_EQ(Queued(CommandCode::kDigitalGain), 14u);
    EXPECT_EQ(packet.Code(), 0);

    // The band's channels move on the GUI's side at once, so they add up as well.
    g_bandSelection = 0;
    ASSERT_TRUE(packet.QueueCommand(CommandCode::kApplySetup, 7));
    ASSERT_TRUE(mode->OnHorizontalDrag(10));
    ASSERT_TRUE(mode->OnHorizontalDrag(10));
    EXPECT_EQ(g_bandChannelOffset, 20);
    EXPECT_EQ(Queued(CommandCode::kApplySetup), 7u);
    EXPECT_EQ(Queued(), EutraBandTable[0].dlLowKhz + 2000u);
}

TEST_F(GraphDrags, ReferenceLevelFollowsTheDragWithinPlusMinusHundred)
{
    // 600 px for 10 divisions of 10 dB: 60 px per division.
    struct Step {
        int distance;
        int reference;
    } steps[] = {{60, -10}, {89, -20}, {91, -40}, {-150, -10}, {-6000, 100}, {-60, 100},
                 {6000, -100}, {60, -100}, {-29, -100}, {-31, -90}};
    for (const Step& s : steps) {
        ASSERT_TRUE(mode->OnVerticalDrag(s.distance));
        EXPECT_EQ(g_referenceLevel.load(), s.reference) << s.distance;
        EXPECT_EQ(mode->TopLevel(), s.reference) << s.distance;
    }
    EXPECT_EQ(mode->controlStateUpdates, int(std::size(steps)));
    EXPECT_EQ(mode->levelScaleChanges, int(std::size(steps)));
    EXPECT_EQ(packet.Code(), 0);
}

TEST_F(GraphDrags, LinearDisplayDragSetsTheDigitalGain)
{
    packet.SetSetting(Settings::kDisplayMode, 1);
    struct Step {
        uint32_t gain;
        int distance;
        uint32_t queued;
    } steps[] = {{4, 100, 9}, {4, -1000, 0}, {28, 600, 30}, {10, 19, 10}, {10, 20, 11}};
    for (const Step& s : steps) {
        packet.SetSetting(Settings::kDigitalGain, s.gain);
        ASSERT_TRUE(mode->OnVerticalDrag(s.distance));
        EXPECT_EQ(Queued(CommandCode::kDigitalGain), s.queued) << s.gain << " " << s.distance;
    }
}
} // namespace
