// The nonlinear ultrasound test's keys, result word and markers on a recording main
// window: the texts of the packed result word, the spacing the search reports, the keys'
// fields and ranges, and point indexes that lie off the trace.
#include <gtest/gtest.h>

#include <memory>

#include "core/CommandCode.h"
#include "core/DefaultSettingsImage.h"
#include "core/DeviceInfoBlock.h"
#include "core/DisplayState.h"
#include "core/InstrumentVariant.h"
#include "modes/ultrasonic/US_IMD3_test.h"
#include "platform/ByteOrder.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/core/TestModeSupport.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kPoints = 525;

// Each test gets a fresh run, an instrument reporting 0 to 30 MHz with a changeable sweep step, a
// recording window and a packet, and a mode built on the window and the packet.
class Imd3Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareDialogs();
        // The packet then holds tone 2000 kHz and spacing 100 kHz, which the span test and the
        // search test read back.
        g_imdToneKhz = 2000; // as a run begins
        g_imdSpacingKhz = 100;
        StartFreshRun(InstrumentVariant::kHxt);
        DeviceInfoBlock info;
        WriteU16(&info.bytes[DeviceInfoBlock::kLowestFrequencyMhzOffset], 0);
        WriteU16(&info.bytes[DeviceInfoBlock::kHighestFrequencyMhzOffset], 30);
        // Key 110 is enabled only while this byte is set, as the end of ToneRbwAndKindKeys shows
        // by clearing it.
        info.bytes[DeviceInfoBlock::kSweepStepChangeableOffset] = 1;
        g_deviceInfo.Set(info);
        mode = std::make_unique<US_IMD3_test>(&window, &packet, nullptr);
    }
    void TearDown() override
    {
        // The mode is destroyed before the device information is reset; destroying it writes the
        // packet's tone and spacing into the globals, as
        // TheLastToneAndSpacingBecomeTheFactorySetup shows.
        mode.reset();
        g_deviceInfo.Set(DeviceInfoBlock{});
    }
    // Lays out the frame, reserves the result words and the trace buffers, and only then starts
    // the measurement.
    void Start()
    {
        LayOutFrame(*mode);
        mode->SetExtraWords(US_IMD3_test::kResultWords);
        ASSERT_GE(mode->AllocTraceBuffers(kPoints, 1, FrameGeometry::kX0, 0), 0);
        mode->OnMeasurementStart();
    }
    // Builds a result of kPoints trace bytes, all 255 except the listed points; word 0 is the
    // packed result word and words 1..4 are the indexes of the four automatic markers.
    std::vector<uint32_t> Result(uint32_t word, std::array<uint32_t, 4> markers,
                                 std::initializer_list<std::pair<int, uint8_t>> bytes = {})
    {
        std::vector<uint8_t> trace(kPoints, 255);
        for (auto [at, byte] : bytes)
            trace[size_t(at)] = byte;
        std::vector<uint32_t> words = MakeResult(0.0f, -100.0f, trace, US_IMD3_test::kResultWords);
        words[0] = word;
        for (size_t m = 0; m < 4; ++m)
            words[1 + m] = markers[m];
        return words;
    }
    uint32_t Field(SettingsField f) const { return packet.SetupSetting(f); }

    TempDir dir;
    InWorkingFolder folder{dir.Path()};
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<US_IMD3_test> mode;
};

// In the packed word the field from bit 13 is gamma or beta in ten-thousandths, or df in
// hundredths of a kHz, and bits 3..12 are the figure in tenths of a dB. For example, (12345 << 13)
// | (250 << 3) | 1 reads gamma 1.2345 and IMD3 25.0 dB. Low bits 1 mean IMD3, 0 or 3 mean IMD2, 2
// means a df report, and bit 2 means a search. With bits 13 and up all set and bit 2 clear, the
// word is "No measurable results".
TEST_F(Imd3Test, ResultWordTexts)
{
    Start();
    EXPECT_EQ(mode->GetResultText(), "");
    const struct {
        uint32_t word;
        const char* text;
    } cases[] = {
        {0xFFFFE000u, "No measurable results"},
        {0xFFFFFFFBu, "No measurable results"},
        {0xFFFFE004u, "Searching for frequency"},
        {0xFFFFE005u, "Searching for frequencies"},
        {(100u << 13) | 4u | 1u, "Searching for frequencies"},
        {(12345u << 13) | (250u << 3) | 1u, "gamma=1.2345, IMD3=25.0dB"},
        {(12345u << 13) | (250u << 3), "beta=1.2345, IMD2=25.0dB"},
        {(12345u << 13) | (250u << 3) | 3u, "beta=1.2345, IMD2=25.0dB"},
        {(12345u << 13) | 2u, "df=123.45 kHz"},
        {(1u << 13) | (1023u << 3) | 1u, "gamma=0.0001, IMD3=102.3dB"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(mode->ProcessTrace(Result(c.word, {0, 1, 2, 3})), ResultUse::kDrawn);
        EXPECT_EQ(mode->GetResultText(), c.text) << std::hex << c.word;
    }
    // A restart forgets the word and the points of the run before.
    mode->OnMeasurementStart();
    EXPECT_EQ(mode->GetResultText(), "");
    std::array<int32_t, 6> markers{};
    mode->InitMarkerSet(markers);
    EXPECT_EQ(markers, (std::array<int32_t, 6>{-1, -1, -1, -1, -1, -1}));
}

TEST_F(Imd3Test, SpanCentresOnTheToneAndMarkersCountFromTheIndexOffset)
{
    // Tone 2000 kHz, shift 1: 1000 kHz from 1500 kHz; 125 x 1000 / 2^16 kHz a point.
    EXPECT_EQ(packet.ModeId(), 2);
    EXPECT_EQ(packet.Setting(Settings::kAveragingCount), 10u);
    EXPECT_EQ(Field(ImdSetup::kTestKind), 1u);
    Start();
    EXPECT_EQ(mode->SpanKhz(), 1000);
    EXPECT_EQ(mode->StartFrequencyKhz(), 1500);
    EXPECT_EQ(mode->GetCenterFrequency(), 2000u);
    EXPECT_EQ(mode->RatioNumerator(), 15625u);
    EXPECT_EQ(mode->RatioDenominator(), 8192u);
    ASSERT_EQ(mode->ProcessTrace(
                  Result((8000u << 13) | (400u << 3) | 1u, {209, 262, 524, kPoints}, {{209, 51}, {262, 0}})),
              ResultUse::kDrawn);
    std::array<int32_t, 6> markers{};
    mode->InitMarkerSet(markers);
    // The fourth marker, index 525, is off the trace, so it becomes -1 like the unused fifth and
    // sixth.
    EXPECT_EQ(markers, (std::array<int32_t, 6>{209, 262, 524, -1, -1, -1}));
    // (209 + 786) x 15625 / 8192 kHz.
    EXPECT_EQ(mode->GetMarkerText(0, 209), "M1: -20.0dB @ 1.897812MHz");
    EXPECT_EQ(mode->GetMarkerText(1, kPoints), "");
    // Display mode 1 is the linear scale. The marker reads without a unit, the status gives
    // Amplitude(%), and key 107 turns into the display gain.
    packet.SetSetting(Settings::kDisplayMode, 1);
    EXPECT_EQ(mode->GetMarkerText(1, 262), "M2: 0.0 @ 1.998901MHz");
    EXPECT_EQ(mode->GetStatusText(), "IMD Spectrum Analyzer: Amplitude(%) vs MHz");
    EXPECT_EQ(mode->GetSoftKeyText(107), "DispGain\n4");
    packet.SetSetting(Settings::kDisplayMode, 0);
    EXPECT_EQ(mode->GetStatusText(), "IMD Spectrum Analyzer: dB vs MHz");
    EXPECT_EQ(mode->GetSoftKeyText(107), "Reference Level\n0 dB");

    // Spacing terms that would not fit keep the spacing in force: F x 2^31.
    packet.SetSetupSetting(ImdSetup::kDivider, 31);
    packet.SetSetupSetting(ImdSetup::kExponent, 31);
    packet.SetSetupSetting(ImdSetup::kRate, 255);
    mode->UpdateSpanParameters();
    EXPECT_EQ(mode->RatioDenominator(), 8192u);
    // A rate of 0 is refused too, so the numerator stays at 15625.
    packet.SetSetupSetting(ImdSetup::kRate, 0);
    mode->UpdateSpanParameters();
    EXPECT_EQ(mode->RatioNumerator(), 15625u);
}

TEST_F(Imd3Test, SearchKeysAndTheReportedSpacing)
{
    Start();
    std::string caption;
    // Key 118: the search bit and command 5.
    EXPECT_EQ(mode->OnSoftKey12(caption), 0);
    EXPECT_EQ(Field(ImdSetup::kSearch), 1u);
    EXPECT_EQ(packet.Code(), CommandCode::kApplySetup);
    // Clearing the command lets each later check see only the command that the next key sends.
    packet.ClearCommand();
    EXPECT_EQ(mode->GetSoftKeyText(118), "Auto Freq Srch");

    // A searching result: bits 13..25 become the spacing and key 116 shows it.
    window.keyTexts.clear();
    // One that found nothing measurable carries no spacing.
    ASSERT_EQ(mode->ProcessTrace(Result(0xFFFFE005u, {0, 0, 0, 0})), ResultUse::kDrawn);
    EXPECT_EQ(Field(ImdSetup::kSpacingKhz), 100u);
    ASSERT_EQ(mode->ProcessTrace(Result((137u << 13) | 4u | 1u, {0, 0, 0, 0})), ResultUse::kDrawn);
    EXPECT_EQ(Field(ImdSetup::kSpacingKhz), 137u);
    ASSERT_FALSE(window.keyTexts.empty());
    EXPECT_EQ(window.keyTexts.back(), (std::pair<int, std::string>{116, "Freq Spacing\n137 kHz"}));
    // A measurement or a report leaves the spacing as it is.
    ASSERT_EQ(mode->ProcessTrace(Result((1234u << 13) | 2u, {0, 0, 0, 0})), ResultUse::kDrawn);
    EXPECT_EQ(Field(ImdSetup::kSpacingKhz), 137u);

    {
        // Key 116: tone 2000 kHz allows 10..490; cancelled, command 5 still goes out; a
        // new value clears the search bit.
        DialogScript script({Cancel(), Type("200"), Type("137")});
        // The cancelled entry returns 0, but command 5 still goes out and the search bit stays
        // set.
        EXPECT_EQ(mode->OnSoftKey10(caption), 0);
        EXPECT_EQ(packet.Code(), CommandCode::kApplySetup);
        EXPECT_EQ(Field(ImdSetup::kSearch), 1u);
        packet.ClearCommand();
        // The entry of 200 sets the spacing, clears the search bit and returns 1; the third entry
        // of 137 puts the spacing back.
        EXPECT_EQ(mode->OnSoftKey10(caption), 1);
        EXPECT_EQ(caption, "Freq Spacing\n200 kHz");
        EXPECT_EQ(Field(ImdSetup::kSpacingKhz), 200u);
        EXPECT_EQ(Field(ImdSetup::kSearch), 0u);
        EXPECT_EQ(packet.Code(), CommandCode::kApplySetup);
        packet.ClearCommand();
        EXPECT_EQ(script.At(0).title, "Enter test objects rough thickness in mm:");
        EXPECT_EQ(script.At(1).range, "Range [10, 490]:");
        EXPECT_EQ(mode->OnSoftKey10(caption), 1);
        packet.ClearCommand();
    }
    // In each case here the top of the range is a quarter of the tone less 10 (2000 gives 490, 100
    // gives 15, 32767 gives 8181), and small tones stop at 11.
    const struct {
        uint32_t toneKhz;
        const char* range;
    } ranges[] = {{100, "Range [10, 15]:"}, {79, "Range [10, 11]:"}, {20, "Range [10, 11]:"}, {32767, "Range [10, 8181]:"}};
    for (const auto& r : ranges) {
        packet.SetSetupSetting(ImdSetup::kToneKhz, r.toneKhz);
        DialogScript script({Cancel()});
        mode->OnSoftKey10(caption);
        // Even a cancelled entry sends a command, so it is cleared before the next tone.
        packet.ClearCommand();
        EXPECT_EQ(script.At(0).range, r.range) << r.toneKhz;
    }
}

TEST_F(Imd3Test, ToneRbwAndKindKeys)
{
    Start();
    std::string caption;
    {
        // The tone keeps 15 bits of kHz: an instrument up to 6 GHz still offers 32.767 MHz.
        DeviceInfoBlock info = g_deviceInfo.Get();
        WriteU16(&info.bytes[DeviceInfoBlock::kHighestFrequencyMhzOffset], 6000);
        g_deviceInfo.Set(info);
        DialogScript script({Type("40"), Type("2"), Type("0")});
        EXPECT_EQ(mode->OnSoftKey8(caption), 3);
        EXPECT_EQ(Field(ImdSetup::kToneKhz), 32000u) << "the keypad holds it to whole MHz";
        EXPECT_EQ(Field(ImdSetup::kTestKind), 1u) << "the neighbours stay";
        // The lowest tone whose span (half the tone) covers a kHz per division: 20 kHz.
        EXPECT_EQ(script.At(0).range, "[0.020, 32.767]:");
        EXPECT_EQ(mode->OnSoftKey8(caption), 3);
        EXPECT_EQ(Field(ImdSetup::kToneKhz), 2000u);
        EXPECT_EQ(caption, "Center Freq\n2.000 MHz");
        EXPECT_EQ(mode->OnSoftKey8(caption), 3);
        EXPECT_EQ(Field(ImdSetup::kToneKhz), 20u) << "a tone of 0 leaves no span to draw";
    }
    {
        // The entry of 3 is held to the top of [0,2] and returns 3; the second entry of 2 leaves
        // the value as it was and returns 0.
        DialogScript script({Type("3"), Type("2")});
        EXPECT_EQ(mode->OnSoftKey9(caption), 3);
        EXPECT_EQ(Field(ImdSetup::kRbwCoefficient), 2u);
        EXPECT_EQ(mode->OnSoftKey9(caption), 0);
        EXPECT_EQ(mode->GetSoftKeyText(115), "RBW scale ctrl\n2");
        EXPECT_EQ(script.At(0).title, "Enter RBW coefficient [0,2]:");
    }
    // Key 119: IMD3 -> resonance -> HD2 -> IMD3; a stored 3 goes to HD2.
    std::vector<std::string> captions;
    for (int press = 0; press < 3; ++press) {
        EXPECT_EQ(mode->OnSoftKey13(caption), 3);
        captions.push_back(caption);
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"Resonance mode", "HD2 mode", "IMD3 mode"}));
    // Kind 1 is IMD3 and 2 is resonance, so HD2 is 0; a stored 3 reads "Response mode" and the
    // next press goes to HD2.
    packet.SetSetupSetting(ImdSetup::kTestKind, 3);
    EXPECT_EQ(mode->GetSoftKeyText(119), "Response mode");
    mode->OnSoftKey13(caption);
    EXPECT_EQ(caption, "HD2 mode");

    // Key 116 only where a spacing means something; key 110 only when the instrument can.
    for (uint32_t kind : {0u, 1u, 2u, 3u}) {
        // Kinds 0 and 1 (HD2 and IMD3) must enable key 116; kinds 2 and 3 must disable it.
        packet.SetSetupSetting(ImdSetup::kTestKind, kind);
        window.enabledKeys.clear();
        mode->UpdateControlStates();
        EXPECT_NE(std::find(window.enabledKeys.begin(), window.enabledKeys.end(), std::pair<int, bool>{116, kind < 2}),
                  window.enabledKeys.end())
            << kind;
    }
    DeviceInfoBlock info = g_deviceInfo.Get();
    // With the sweep step no longer changeable, key 110 must be disabled.
    info.bytes[DeviceInfoBlock::kSweepStepChangeableOffset] = 0;
    g_deviceInfo.Set(info);
    window.enabledKeys.clear();
    mode->UpdateControlStates();
    EXPECT_NE(std::find(window.enabledKeys.begin(), window.enabledKeys.end(), std::pair<int, bool>{110, false}),
              window.enabledKeys.end());
}

TEST_F(Imd3Test, TheLastToneAndSpacingBecomeTheFactorySetup)
{
    packet.SetSetupSetting(ImdSetup::kToneKhz, 3000);
    packet.SetSetupSetting(ImdSetup::kSpacingKhz, 150);
    // The factory word still holds kind 1, so the kind set here does not carry over; only the tone
    // and the spacing do.
    packet.SetSetupSetting(ImdSetup::kTestKind, 0);
    mode.reset();
    EXPECT_EQ(g_imdToneKhz, 3000);
    EXPECT_EQ(g_imdSpacingKhz, 150);
    // The defaults are cleared first so that the word is built afresh from the globals.
    g_defaultSettings.Clear();
    InitDspSettingsDefaults(InstrumentVariant::kHxt);
    const uint32_t word = ReadU32(&g_defaultSettings.bytes[116]);
    // The tone is in bits 0..14, the kind in bits 15..16 and the spacing from bit 19: 3000 | (1 <<
    // 15) | (150 << 19).
    EXPECT_EQ(word & 0x7FFF, 3000u);
    EXPECT_EQ((word >> 15) & 3, 1u) << "the IMD3 test";
    EXPECT_EQ(word >> 19, 150u);
}

} // namespace
