// The response and deconvolution tests on a recording main window: what each key writes
// into the packet, the read-outs in both domains and scales, the fields a stored setup or
// a keypad could bring past what they hold, and the calibration record the deconvolution
// test keeps from its results (caption, trace mode, reference trace, result text).
#include <gtest/gtest.h>

#include <bit>
#include <memory>

#include "core/CommandCode.h"
#include "core/DeviceInfoBlock.h"
#include "core/DisplayState.h"
#include "core/InstrumentVariant.h"
#include "modes/ultrasonic/GRESP_test.h"
#include "modes/ultrasonic/HRESP_test.h"
#include "modes/ultrasonic/WaveSpeed.h"
#include "platform/ByteOrder.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/core/TestModeSupport.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kPoints = 1000;

// The deconvolution test with the level coordinate its reference trace uses.
class ExposedHresp : public HRESP_test {
public:
    using HRESP_test::HRESP_test;
    using TestBase::LevelCoordinate;
    int ReferenceY(int point) const { return TracePoints()[size_t(PointCount() + point)].y; }
};

// Word 0 of a deconvolution record.
uint32_t RecordWord(uint32_t state, uint32_t start, uint32_t length) { return state | start << 4 | length << 18; }

class GrespTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareDialogs();
        StartFreshRun(InstrumentVariant::kHxt);
        SetHighestMhz(30);
    }
    void TearDown() override
    {
        response.reset();
        deconvolution.reset();
        g_deviceInfo.Set(DeviceInfoBlock{});
        SetWaveSpeed(5893);
    }
    static void SetHighestMhz(uint16_t mhz)
    {
        DeviceInfoBlock info;
        WriteU16(&info.bytes[DeviceInfoBlock::kHighestFrequencyMhzOffset], mhz);
        g_deviceInfo.Set(info);
    }
    // A started run of kPoints points; the instrument's spacing (R 100, F 1, e 13).
    void Start(GRESP_test& mode, uint8_t extraWords = 0)
    {
        packet.SetByte(ResponseSetup::kRate, 100);
        packet.SetByte(ResponseSetup::kDivider, 1);
        packet.SetByte(ResponseSetup::kExponent, 13);
        LayOutFrame(mode);
        mode.SetExtraWords(extraWords);
        ASSERT_GE(mode.AllocTraceBuffers(kPoints, 1, FrameGeometry::kX0, 0), 0);
        mode.OnMeasurementStart();
    }
    // One result: byte 15 (-6.0 with top 0 and bottom -102) at `peak`, byte 255 elsewhere.
    static std::vector<uint8_t> Trace(int peak)
    {
        std::vector<uint8_t> t(kPoints, 255);
        t[size_t(peak)] = 15;
        return t;
    }
    std::vector<uint32_t> RecordResult(uint32_t word0, std::array<int16_t, 6> levels, float r = 0.9812f,
                                       float evm = 0.0275f)
    {
        std::vector<uint32_t> words = MakeResult(0.0f, -102.0f, Trace(170), 6);
        words[0] = word0;
        words[1] = std::bit_cast<uint32_t>(r);
        words[2] = std::bit_cast<uint32_t>(evm);
        for (size_t k = 0; k < 3; ++k)
            words[3 + k] = uint32_t(uint16_t(levels[2 * k])) | uint32_t(uint16_t(levels[2 * k + 1])) << 16;
        return words;
    }

    TempDir dir;
    InWorkingFolder folder{dir.Path()};
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<GRESP_test> response;
    std::unique_ptr<ExposedHresp> deconvolution;
};

TEST_F(GrespTest, CreationTakesItsSetupAndBringsStoredFieldsIntoRange)
{
    uint8_t* stored = g_defaultSettings.bytes.data() + 188;
    WriteU16(stored, 0);
    stored[7] = 9;   // compression past 2
    stored[8] = 5;   // no such domain
    stored[9] = 0;   // no time span
    stored[12] = 52; // an action left from a run that ended during its exchange
    g_referenceLevel = -40;
    response = std::make_unique<GRESP_test>(&window, &packet, nullptr);
    EXPECT_EQ(packet.ModeId(), 3);
    EXPECT_EQ(packet.Setting(Settings::kAveragingCount), 10u);
    EXPECT_EQ(g_referenceLevel.load(), 0);
    EXPECT_EQ(packet.U16(ResponseSetup::kCentreKhz), 1);
    EXPECT_EQ(packet.Byte(ResponseSetup::kCompression), 2);
    EXPECT_EQ(packet.Byte(ResponseSetup::kDomain), 0);
    EXPECT_EQ(packet.Byte(ResponseSetup::kTimeSpanTens), 1);
    EXPECT_EQ(packet.Byte(ResponseSetup::kAction), 0);
    EXPECT_EQ(response->GetModeName(), "FST");

    // The deconvolution test starts from its own slot.
    response.reset();
    g_defaultSettings.bytes[224 + 13] = 95;
    deconvolution = std::make_unique<ExposedHresp>(&window, &packet, nullptr);
    EXPECT_EQ(packet.ModeId(), 5);
    EXPECT_EQ(packet.U16(ResponseSetup::kCentreKhz), 5000);
    EXPECT_EQ(packet.Byte(ResponseSetup::kRelativeSpan), 90);
    EXPECT_EQ(deconvolution->GetModeName(), "DCL");
}

TEST_F(GrespTest, KeysWriteTheirFieldsHeldToWhatTheFieldsHold)
{
    response = std::make_unique<GRESP_test>(&window, &packet, nullptr);
    Start(*response);
    std::string caption;
    struct Case {
        int key;
        const char* typed;
        size_t offset;
        int expected; // the field afterwards
        int result;
    } const cases[] = {
        {119, "15", ResponseSetup::kTimeSpanTens, 2, 0},   // 20 us already: no restart
        {119, "45", ResponseSetup::kTimeSpanTens, 5, 3},   // rounded up to 50 us
        {119, "100", ResponseSetup::kTimeSpanTens, 10, 3},
        {119, "5", ResponseSetup::kTimeSpanTens, 1, 3},    // the keypad holds it to 10 us
        {116, "2", ResponseSetup::kCompression, 2, 3},
        {116, "7", ResponseSetup::kCompression, 2, 0},     // held to 2, unchanged
        {114, "3", ResponseSetup::kCentreKhz, 3000, 3},
        // Held where twice the centre spans a point for each of the ten divisions at the
        // stored spacing (12.207 kHz per point).
        {114, "0", ResponseSetup::kCentreKhz, 62, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " on key " + std::to_string(c.key));
        DialogScript script({Type(c.typed)});
        const int result = c.key == 119 ? response->OnSoftKey13(caption)
                           : c.key == 116 ? response->OnSoftKey10(caption)
                                          : response->OnSoftKey8(caption);
        EXPECT_EQ(result, c.result);
        const int field = c.offset == ResponseSetup::kCentreKhz ? packet.U16(c.offset) : packet.Byte(c.offset);
        EXPECT_EQ(field, c.expected);
    }
    EXPECT_EQ(response->GetSoftKey13Text(), "Time Span\n 10 us");
    EXPECT_EQ(response->GetSoftKey10Text(), "CMPR\n2");

    // An instrument that reaches 100 MHz still gets no more than the 16-bit kHz field holds.
    SetHighestMhz(100);
    {
        DialogScript script({Type("70")});
        EXPECT_EQ(response->OnSoftKey8(caption), 3);
        EXPECT_EQ(packet.U16(ResponseSetup::kCentreKhz), 65535);
        EXPECT_EQ(script.At(0).title, "Enter center frequency numerically or by Channel");
    }

    // Key 118 toggles the domain without asking, and key 119 follows it.
    EXPECT_EQ(response->OnSoftKey12(caption), 3);
    EXPECT_EQ(caption, "Time Domain");
    EXPECT_EQ(packet.Byte(ResponseSetup::kDomain), 1);
    window.enabledKeys.clear();
    response->UpdateControlStates();
    auto lastEnable = [&](int key) {
        for (auto it = window.enabledKeys.rbegin(); it != window.enabledKeys.rend(); ++it)
            if (it->first == key)
                return int(it->second);
        return -1;
    };
    EXPECT_EQ(lastEnable(115), 0);
    EXPECT_EQ(lastEnable(119), 1);
    EXPECT_EQ(response->OnSoftKey12(caption), 3);
    EXPECT_EQ(caption, "Freq Domain");
    response->UpdateControlStates();
    EXPECT_EQ(lastEnable(119), 0);
}

TEST_F(GrespTest, ReadOutsFollowTheDomainAndScale)
{
    response = std::make_unique<GRESP_test>(&window, &packet, nullptr);
    Start(*response);
    ASSERT_EQ(response->ProcessTrace(MakeResult(0.0f, -102.0f, Trace(410))), ResultUse::kDrawn);
    struct Case {
        uint8_t domain, scale;
        uint16_t speed;
        int a, b; // a marker at a; with b >= 0 the delta from a to b
        const char* text;
    } const cases[] = {
        // 12.20703125 kHz per point.
        {0, 0, 5893, 410, -1, "M1: -6.0dB @ 5.004883MHz"},
        {0, 1, 5893, 410, -1, "M1: -6.0 @ 5.004883MHz"},
        {0, 0, 5893, 0, 410, "df: 5.005 MHz; dy: 96.0 dB"},
        {0, 1, 5893, 0, 410, "df: 5.005 MHz; dy: 96.0"},
        // 0.02 us per point; steel.
        {1, 0, 5893, 410, -1, "M1: -6.0 dB @ 8.20 us, 24.16 mm"},
        {1, 1, 5893, 410, -1, "M1: -6.0 @ 8.20 us, 24.16 mm"},
        {1, 0, 5893, 410, 0, "dt: -8.20 us, dd: -24.16 mm; dy: -96.0 dB"},
        {1, 0, 0, 410, -1, "M1: -6.0 dB @ 8.20 us, 0.00 mm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        packet.SetByte(ResponseSetup::kDomain, c.domain);
        packet.SetSetting(Settings::kDisplayMode, c.scale);
        SetWaveSpeed(c.speed);
        EXPECT_EQ(c.b < 0 ? response->GetMarkerText(0, c.a) : response->GetDeltaMarkerText(c.a, c.b), c.text);
    }
    // Points past the trace read nothing.
    EXPECT_EQ(response->GetMarkerText(0, kPoints), "");
    EXPECT_EQ(response->GetDeltaMarkerText(-1, 3), "");

    // The axis: MHz over twice the centre, or microseconds with the depth inside.
    packet.SetByte(ResponseSetup::kDomain, 0);
    EXPECT_EQ(response->AxisLabelTexts().front(), "0.000");
    EXPECT_EQ(response->AxisLabelTexts()[5], "5.000");
    EXPECT_EQ(response->AxisLabelTexts().back(), "10.000");
    packet.SetByte(ResponseSetup::kDomain, 1);
    SetWaveSpeed(5893);
    EXPECT_EQ(response->AxisLabelTexts()[1], "2 (5.9)");
    EXPECT_EQ(response->AxisLabelTexts().back(), "20");
    SetWaveSpeed(0);
    EXPECT_EQ(response->AxisLabelTexts()[1], "2");

    // A setup without a rate reads no time; an exponent past 64 bits keeps the spacing.
    packet.SetByte(ResponseSetup::kRate, 0);
    EXPECT_EQ(response->GetMarkerText(0, 410), "M1: -6.0 dB @ N/A");
    packet.SetByte(ResponseSetup::kDomain, 0);
    packet.SetByte(ResponseSetup::kExponent, 200);
    response->UpdateSpanParameters();
    packet.SetSetting(Settings::kDisplayMode, 0);
    EXPECT_EQ(response->GetMarkerText(0, 410), "M1: -6.0dB @ 5.004883MHz");
}

TEST_F(GrespTest, TheCalibrationRecordDrivesCaptionTraceModeAndReferenceTrace)
{
    deconvolution = std::make_unique<ExposedHresp>(&window, &packet, nullptr);
    ExposedHresp& mode = *deconvolution;
    Start(mode, 6);
    const std::array<int16_t, 6> levels = {-4000, -600, -4000, 50, 50, 0};

    // Not calibrated: no figures, two menu items.
    ASSERT_EQ(mode.ProcessTrace(RecordResult(RecordWord(0, 0, 0), {})), ResultUse::kDrawn);
    EXPECT_EQ(mode.GetResultText(), "");
    EXPECT_EQ(mode.CalibrationItems().size(), 2u);
    EXPECT_EQ(mode.GetSoftKey13Text(), "Cal State\n0");

    // Calibrated, window 250..749: two traces, the reference stepping at the window.
    window.keyTexts.clear();
    ASSERT_EQ(mode.ProcessTrace(RecordResult(RecordWord(3, 250, 500), levels)), ResultUse::kDrawn);
    EXPECT_EQ(mode.GetResultText(), "R=0.9812, EVM=2.75 %");
    EXPECT_EQ(mode.TraceMode(), TestBase::kTwoTraces);
    EXPECT_EQ(window.KeysRefreshed(), std::vector<int>{119});
    EXPECT_EQ(mode.GetSoftKey13Text(), "Cal State\n3");
    EXPECT_EQ(mode.CalibrationItems().size(), 3u);
    for (auto [point, level] : {std::pair{0, -4000}, {249, -4000}, {250, -600}, {750, -600}, {751, -4000}})
        EXPECT_EQ(mode.ReferenceY(point), mode.LevelCoordinate(level)) << point;
    EXPECT_NE(mode.LevelCoordinate(-600), mode.LevelCoordinate(-4000));
    const int builds = mode.ReferenceBuilds();
    ASSERT_FALSE(window.statusTexts.empty());
    EXPECT_EQ(window.statusTexts.back().rfind("tm: ", 0), 0u) << window.statusTexts.back();

    // The same state with other levels changes nothing; a new level scale moves the
    // reference with the measured trace.
    ASSERT_EQ(mode.ProcessTrace(RecordResult(RecordWord(3, 0, 10), {-100, -100, -100, 0, 0, 0})), ResultUse::kDrawn);
    EXPECT_EQ(mode.ReferenceBuilds(), builds);
    EXPECT_EQ(mode.ReferenceY(0), mode.LevelCoordinate(-4000));
    mode.SetLevelScale(5);
    ASSERT_EQ(mode.ProcessTrace(RecordResult(RecordWord(3, 0, 10), {-100, -100, -100, 0, 0, 0})), ResultUse::kDrawn);
    EXPECT_EQ(mode.ReferenceBuilds(), builds + 1);
    EXPECT_EQ(mode.ReferenceY(0), mode.LevelCoordinate(-4000));
    EXPECT_EQ(mode.ReferenceY(500), mode.LevelCoordinate(-600));

    // A window far past the trace: every point lies before it.
    ASSERT_EQ(mode.ProcessTrace(RecordResult(RecordWord(2, 0x3FFF, 0x3FFF), {-1000, -200, -3000, 0, 0, 0})),
              ResultUse::kDrawn);
    EXPECT_EQ(mode.TraceMode(), TestBase::kSingleTrace);
    EXPECT_EQ(mode.ReferenceY(kPoints - 1), mode.LevelCoordinate(-1000));
    EXPECT_EQ(mode.GetResultText(), "");

    // A result too short for the record is drawn, and nothing is read from it.
    mode.SetExtraWords(2);
    EXPECT_EQ(mode.ProcessTrace(MakeResult(0.0f, -102.0f, Trace(3), 2)), ResultUse::kDrawn);
    EXPECT_EQ(mode.CalibrationState(), 2);
}

TEST_F(GrespTest, CalibrationMenuSendsEachActionOnceAndForgetsTheFigures)
{
    deconvolution = std::make_unique<ExposedHresp>(&window, &packet, nullptr);
    ExposedHresp& mode = *deconvolution;
    Start(mode, 6);
    ASSERT_EQ(mode.ProcessTrace(RecordResult(RecordWord(3, 250, 500), {-4000, -600, -4000, 0, 0, 0})),
              ResultUse::kDrawn);
    ASSERT_EQ(mode.GetResultText(), "R=0.9812, EVM=2.75 %");
    std::string caption;
    struct Case {
        int item;
        uint8_t action;
    } const cases[] = {{2, HRESP_test::kSaveToFlash}, {1, HRESP_test::kReadFromFlash}, {0, HRESP_test::kStartOrCancel}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        DialogScript script({Pick(c.item)});
        EXPECT_EQ(mode.OnSoftKey13(caption), 0);
        EXPECT_EQ(script.At(0).items.size(), 3u);
        EXPECT_EQ(script.At(0).items[0], "Start or cancel cal");
        EXPECT_EQ(packet.Code(), CommandCode::kApplySetup);
        EXPECT_EQ(packet.Byte(ResponseSetup::kAction), c.action);
        // The exchange is over: the request does not travel again.
        packet.ClearCommand();
        EXPECT_EQ(packet.Byte(ResponseSetup::kAction), 0);
    }
    // Starting a calibration forgets the figures at once, and the next result shows the
    // single trace.
    EXPECT_EQ(mode.GetResultText(), "");
    ASSERT_EQ(mode.ProcessTrace(RecordResult(RecordWord(3, 250, 500), {-4000, -600, -4000, 0, 0, 0})),
              ResultUse::kDrawn);
    EXPECT_EQ(mode.TraceMode(), TestBase::kSingleTrace);

    // The relative span: 10..90 percent, a restart when it changes.
    {
        DialogScript script({Type("91"), Type("90")});
        EXPECT_EQ(mode.OnSoftKey9(caption), 3);
        EXPECT_EQ(packet.Byte(ResponseSetup::kRelativeSpan), 90);
        EXPECT_EQ(caption, "Span Ratio\n90 %");
        EXPECT_EQ(mode.OnSoftKey9(caption), 0);
    }
    // A new run shows nothing of the previous run's record.
    mode.OnMeasurementStart();
    EXPECT_EQ(mode.GetResultText(), "");
    EXPECT_EQ(mode.GetSoftKey13Text(), "Cal State\n0");
}

} // namespace
