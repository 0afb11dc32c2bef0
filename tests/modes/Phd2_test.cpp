// The pulsed test's keys, read-outs and result record on a recording main window: what
// each key writes or queues, the span and interval captions, the nonlinearity text and the
// spectrum points the instrument picks out, including indexes that lie off the trace.
#include <gtest/gtest.h>

#include <bit>
#include <memory>

#include "core/CommandCode.h"
#include "core/DeviceInfoBlock.h"
#include "core/DisplayState.h"
#include "core/InstrumentVariant.h"
#include "modes/ultrasonic/PHD2_test.h"
#include "platform/ByteOrder.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/core/TestModeSupport.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kPoints = 1001;

class Phd2Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareDialogs();
        StartFreshRun(InstrumentVariant::kHxt);
        DeviceInfoBlock info;
        WriteU16(&info.bytes[DeviceInfoBlock::kLowestFrequencyMhzOffset], 0);
        WriteU16(&info.bytes[DeviceInfoBlock::kHighestFrequencyMhzOffset], 30);
        g_deviceInfo.Set(info);
        mode = std::make_unique<PHD2_test>(&window, &packet, nullptr);
    }
    void TearDown() override
    {
        mode.reset();
        g_deviceInfo.Set(DeviceInfoBlock{});
    }
    // A started run of three traces with both graphs laid out as the main window does:
    // the upper one 52 % of the height above ten lower divisions.
    void Start(int points = kPoints)
    {
        const CRect second(80, 60, 1080, 372), main(80, 372, 1080, 660);
        mode->SetGraphArea(main, second, 100, 28, 60, second.Height(), main.Height());
        mode->AllocGraticuleBuffers();
        mode->BuildGraticule();
        mode->SetExtraWords(PHD2_test::kResultWords);
        ASSERT_GE(mode->AllocTraceBuffers(points, 3, 80, 0), 0);
        mode->OnMeasurementStart();
    }
    // A result with the figures and point indices, trace bytes as given (255 elsewhere).
    std::vector<uint32_t> Result(float beta0, float gamma0, std::array<uint32_t, 3> markers,
                                 std::initializer_list<std::pair<int, uint8_t>> bytes = {}, int points = kPoints)
    {
        std::vector<uint8_t> traces(size_t(points) * 3, 255);
        for (auto [at, byte] : bytes)
            traces[size_t(at)] = byte;
        std::vector<uint32_t> words = MakeResult(0.0f, -100.0f, traces, PHD2_test::kResultWords);
        words[0] = std::bit_cast<uint32_t>(beta0);
        words[1] = std::bit_cast<uint32_t>(gamma0);
        for (size_t m = 0; m < 3; ++m)
            words[2 + m] = markers[m];
        return words;
    }

    TempDir dir;
    InWorkingFolder folder{dir.Path()};
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<PHD2_test> mode;
};

TEST_F(Phd2Test, CreationTakesItsOwnSetupAndTheSpanFollowsTheSpacing)
{
    EXPECT_EQ(packet.ModeId(), 4);
    EXPECT_EQ(packet.Setting(Settings::kAveragingCount), 10u);
    EXPECT_EQ(packet.Byte(PulseSetup::kCarrierMhz), 5);
    EXPECT_EQ(packet.U16(PulseSetup::kPoints), 1001);
    EXPECT_EQ(mode->GetSecondGraphShare(), 50);
    Start();
    // 100 x 1000 / (5 x 1000) = 20 kHz a point: 1000 x 20 kHz, 20 MHz shown.
    EXPECT_EQ(mode->SpanKhz(), 20000);
    EXPECT_EQ(mode->GetCenterFrequency(), 10000u);
    EXPECT_EQ(mode->DisplaySpanMhz(), 20u);
    EXPECT_EQ(mode->GetSoftKeyText(119), "Display Span\n20 MHz");
    EXPECT_EQ(mode->GetSoftKeyText(118), "Pulse Interval\n200 us");
    EXPECT_EQ(mode->GetSoftKeyText(114), "Carrier Freq\n5 MHz\n(5.000 MHz)");
    EXPECT_EQ(mode->GetSoftKeyText(115), "Display Width\n100 us");
    EXPECT_EQ(mode->GetSoftKeyText(116), "PWD(in cycles)\n5");
    EXPECT_EQ(mode->GetStatusText(),
              "Pulsed HXT and Nonlinearity. Top: amplitude vs time (100 us); Bottom: single pulse spectrum with span=20 MHz");

    // A spacing term of 0 keeps the spacing in force instead of dividing by it.
    packet.SetU16(PulseSetup::kMultiplier, 0);
    mode->UpdateSpanParameters();
    EXPECT_EQ(mode->SpanKhz(), 20000);
    // 3 x 1000 / (7 x 11): 38.96 kHz a point; 1000 points give 38961 kHz, 39 MHz.
    packet.SetByte(PulseSetup::kRate, 3);
    packet.SetByte(PulseSetup::kDivider, 7);
    packet.SetU16(PulseSetup::kMultiplier, 11);
    mode->UpdateSpanParameters();
    EXPECT_EQ(mode->SpanKhz(), 38961);
    EXPECT_EQ(mode->DisplaySpanMhz(), 39u);
}

TEST_F(Phd2Test, ResultTextLeavesOutNegativeFigures)
{
    Start();
    EXPECT_EQ(mode->GetResultText(), "");
    const struct {
        float beta0, gamma0;
        const char* text;
    } cases[] = {
        {3.5f, 0.8f, "beta0=3.500000, gamma0=0.800000"},
        {-1.0f, 0.25f, ", gamma0=0.250000"},
        {2.0f, -0.5f, "beta0=2.000000"},
        {-1.0f, -1.0f, ""},
        {0.0f, 0.0f, "beta0=0.000000, gamma0=0.000000"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(mode->ProcessTrace(Result(c.beta0, c.gamma0, {250, 500, 750})), ResultUse::kDrawn);
        EXPECT_EQ(mode->GetResultText(), c.text) << c.beta0 << " " << c.gamma0;
    }
    // A restart forgets the figures of the run before.
    mode->OnMeasurementStart();
    EXPECT_EQ(mode->GetResultText(), "");
    std::array<int32_t, 6> markers{};
    mode->InitMarkerSet(markers);
    EXPECT_EQ(markers, (std::array<int32_t, 6>{-1, -1, -1, -1, -1, -1}));
}

TEST_F(Phd2Test, AutoMarkersTakeOnlyPointsOnTheTrace)
{
    Start();
    ASSERT_EQ(mode->ProcessTrace(Result(1, 1, {250, 1000, 1001}, {{kPoints + 250, 51}})), ResultUse::kDrawn);
    std::array<int32_t, 6> markers{};
    mode->InitMarkerSet(markers);
    EXPECT_EQ(markers, (std::array<int32_t, 6>{250, 1000, -1, -1, -1, -1}));
    ASSERT_EQ(mode->ProcessTrace(Result(1, 1, {0xFFFFFFFFu, 0x80000000u, 0})), ResultUse::kDrawn);
    mode->InitMarkerSet(markers);
    EXPECT_EQ(markers, (std::array<int32_t, 6>{-1, -1, 0, -1, -1, -1}));

    // Markers read the received pulse's spectrum (trace 1): byte 51 is -20 dB, point 250
    // lies at 250 x 20 kHz.
    ASSERT_EQ(mode->ProcessTrace(Result(1, 1, {250, 500, 750}, {{kPoints + 250, 51}, {250, 0}})), ResultUse::kDrawn);
    EXPECT_EQ(mode->GetMarkerText(0, 250), "M1: -20.0dBm @ 5.000MHz");
    EXPECT_EQ(mode->GetDeltaMarkerText(250, 500), "df: 5.000 MHz; dy: -80.0 dB");
    EXPECT_EQ(mode->GetMarkerText(1, kPoints), "");
    packet.SetSetting(Settings::kDisplayMode, 1);
    EXPECT_EQ(mode->GetMarkerText(2, 500), "M3: -100.0 @ 10.000MHz");

    // A run without the record words shows no figures and places no markers.
    mode->SetExtraWords(0);
    ASSERT_EQ(mode->ProcessTrace(MakeResult(0.0f, -100.0f, std::vector<uint8_t>(3 * kPoints, 255))), ResultUse::kDrawn);
    EXPECT_EQ(mode->GetResultText(), "");
}

TEST_F(Phd2Test, TimeTraceGoesToTheUpperGraphAndSpectraBelow)
{
    Start();
    // Byte 0 is the 0 dB reference: the top of each graph; byte 255 (-100 dB) the bottom.
    ASSERT_EQ(mode->ProcessTrace(Result(1, 1, {0, 0, 0}, {{10, 0}, {kPoints + 10, 0}, {2 * kPoints + 10, 0}})),
              ResultUse::kDrawn);
    const auto& p = mode->TracePoints();
    const CRect second = mode->SecondGraph();
    EXPECT_EQ(p[10].y, 60) << "the top of the upper graph";
    EXPECT_EQ(p[11].y, mode->LevelLow() - 1) << "its bottom, just above the lower graph";
    EXPECT_EQ(p[kPoints + 10].y, mode->LevelLow());
    EXPECT_EQ(p[2 * kPoints + 11].y, mode->LevelHigh());
    EXPECT_GT(mode->LevelLow(), 60 + second.Height());
}

TEST_F(Phd2Test, KeysWriteTheirFieldsWithinTheirRanges)
{
    Start();
    {
        // The carrier: up to twice the highest frequency, whole MHz.
        DialogScript script({Type("61"), Type("5"), Type("12")});
        std::string caption;
        EXPECT_EQ(mode->OnSoftKey8(caption), 3);
        EXPECT_EQ(packet.Byte(PulseSetup::kCarrierMhz), 60);
        EXPECT_EQ(script.At(0).range, "Range [1, 60]:");
        EXPECT_EQ(script.At(0).title, "Enter center frequency numerically or by Channel");
        packet.SetByte(PulseSetup::kCarrierMhz, 5);
        EXPECT_EQ(mode->OnSoftKey8(caption), 0) << "unchanged";
        EXPECT_EQ(mode->OnSoftKey8(caption), 3);
        EXPECT_EQ(caption, "Carrier Freq\n12 MHz\n(5.000 MHz)");
    }
    {
        // A carrier of one byte: a wider instrument still offers no more than 255 MHz.
        DeviceInfoBlock info = g_deviceInfo.Get();
        WriteU16(&info.bytes[DeviceInfoBlock::kHighestFrequencyMhzOffset], 6000);
        g_deviceInfo.Set(info);
        DialogScript script({Type("300")});
        std::string caption;
        EXPECT_EQ(mode->OnSoftKey8(caption), 3);
        EXPECT_EQ(packet.Byte(PulseSetup::kCarrierMhz), 255);
        EXPECT_EQ(script.At(0).range, "Range [1, 255]:");
    }
    {
        // The window lies 10 us inside the interval unit.
        packet.SetU16(PulseSetup::kIntervalUnitUs, 100);
        DialogScript script({Type("95"), Type("5"), Cancel()});
        std::string caption;
        EXPECT_EQ(mode->OnSoftKey9(caption), 3);
        EXPECT_EQ(packet.U16(PulseSetup::kWindowUs), 90);
        EXPECT_EQ(script.At(0).range, "Range [10, 90]:");
        EXPECT_EQ(script.At(0).title, "Enter display time windown in us");
        EXPECT_EQ(mode->OnSoftKey9(caption), 3);
        EXPECT_EQ(packet.U16(PulseSetup::kWindowUs), 10);
        EXPECT_EQ(mode->OnSoftKey9(caption), 0);
    }
    {
        DialogScript script({Type("0"), Type("101")});
        std::string caption;
        EXPECT_EQ(mode->OnSoftKey10(caption), 3);
        EXPECT_EQ(packet.Byte(PulseSetup::kPulseCycles), 1);
        EXPECT_EQ(mode->OnSoftKey10(caption), 3);
        EXPECT_EQ(packet.Byte(PulseSetup::kPulseCycles), 100);
        EXPECT_EQ(caption, "PWD(in cycles)\n100");
        EXPECT_EQ(script.At(0).title, "Enter TX duration in cycles");
    }
}

TEST_F(Phd2Test, ScaleKeyStepsThroughThreeScalesAndTheEchoRefreshesTheInterval)
{
    Start();
    std::string caption;
    std::vector<uint32_t> arguments;
    for (int press = 0; press < 3; ++press) {
        EXPECT_EQ(mode->OnSoftKey3(caption), 0);
        EXPECT_EQ(packet.Code(), CommandCode::kDisplayScaleToggle);
        arguments.push_back(packet.Argument());
        packet.SetSetting(Settings::kDisplayMode, packet.Argument()); // the echo
        packet.ClearCommand();
    }
    EXPECT_EQ(arguments, (std::vector<uint32_t>{1, 2, 0}));

    // A new interval code in the echo: key 118 anew, no restart.
    window.keyTexts.clear();
    CommonSettingsBlock echo = packet.Settings();
    echo.Set(Settings::kHxtTxPauseCycles, 3);
    mode->ApplySettingsEcho(echo);
    EXPECT_EQ(mode->PulseIntervalCode(), 3u);
    ASSERT_FALSE(window.keyTexts.empty());
    EXPECT_EQ(window.keyTexts.back(), (std::pair<int, std::string>{118, "Pulse Interval\n800 us"}));
    window.keyTexts.clear();
    mode->ApplySettingsEcho(echo);
    EXPECT_TRUE(window.keyTexts.empty());

    window.enabledKeys.clear();
    mode->UpdateControlStates();
    EXPECT_NE(std::find(window.enabledKeys.begin(), window.enabledKeys.end(), std::pair<int, bool>{118, false}),
              window.enabledKeys.end());
    EXPECT_NE(std::find(window.enabledKeys.begin(), window.enabledKeys.end(), std::pair<int, bool>{119, false}),
              window.enabledKeys.end());
}

} // namespace
