// The pulse-echo test's keys, read-outs and labels on a recording main window: what each
// key writes into the packet or queues, the rounding of the time span, the depths the
// wave speed gives, and the fields that a stored setup or the DSP could bring out of range.
#include <gtest/gtest.h>

#include <memory>
#include <algorithm>
#include <random>
#include <QPainter>
#include <QImage>

#include "core/CommandCode.h"
#include "core/DeviceInfoBlock.h"
#include "core/DisplayState.h"
#include "core/InstrumentVariant.h"
#include "core/WindowMessages.h"
#include "modes/ultrasonic/ECSND_Test.h"
#include "modes/ultrasonic/WaveSpeed.h"
#include "platform/ByteOrder.h"
#include "tests/core/FramePainter.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/core/TestModeSupport.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kPoints = 1001;

class EcsndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareDialogs();
        StartFreshRun(InstrumentVariant::kHxt);
        DeviceInfoBlock info;
        WriteU16(&info.bytes[DeviceInfoBlock::kLowestFrequencyMhzOffset], 0);
        WriteU16(&info.bytes[DeviceInfoBlock::kHighestFrequencyMhzOffset], 30);
        g_deviceInfo.Set(info);
        Create();
    }
    void TearDown() override
    {
        mode.reset();
        g_deviceInfo.Set(DeviceInfoBlock{});
    }
    void Create()
    {
        mode.reset();
        mode = std::make_unique<ECSND_Test>(&window, &packet, nullptr);
        window = RecordingMainWindow();
    }
    // A started run: one trace of kPoints points, the given levels (dB) at some points,
    // -100 dB elsewhere; point i at i x 100 / 1000 us.
    void Feed(std::initializer_list<std::pair<int, uint8_t>> bytes)
    {
        packet.SetU16(EchoTestSetup::kDenominator, 1000);
        packet.SetU16(EchoTestSetup::kNumerator, 100);
        LayOutFrame(*mode);
        ASSERT_GE(mode->AllocTraceBuffers(kPoints, 1, FrameGeometry::kX0, 0), 0);
        mode->OnMeasurementStart();
        std::vector<uint8_t> trace(kPoints, 255);
        for (auto [point, byte] : bytes)
            trace[size_t(point)] = byte;
        ASSERT_EQ(mode->ProcessTrace(MakeResult(0.0f, -100.0f, trace)), ResultUse::kDrawn);
    }
    uint32_t Scale() const { return packet.Setting(Settings::kDisplayMode); }

    TempDir dir;
    InWorkingFolder folder{dir.Path()};
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<ECSND_Test> mode;
};

// Byte 51 is -20.0 dB (or 20 % below full scale in the linear scales) with top 0 and
// bottom -100; byte 0 is the top.
TEST_F(EcsndTest, ReadOutsTurnTimeIntoDepthAtTheWaveSpeed)
{
    Feed({{200, 0}, {50, 51}, {500, 0}});
    struct Case {
        const char* what;
        uint16_t speed;
        uint8_t scale, domain;
        int a, b; // a marker at a; a delta from a to b when b >= 0
        const char* text;
    } const cases[] = {
        {"20 us in steel", 5893, 0, 0, 200, -1, "M1: 0.0 dB @ 20.00 us, 58.93 mm"},
        {"5 us in steel", 5893, 0, 0, 50, -1, "M1: -20.0 dB @ 5.00 us, 14.73 mm"},
        {"linear has no dB", 5893, 1, 0, 50, -1, "M1: -20.0 @ 5.00 us, 14.73 mm"},
        {"no speed, no depth", 0, 0, 0, 200, -1, "M1: 0.0 dB @ 20.00 us, 0.00 mm"},
        {"the spectrum from 0 to twice the centre", 5893, 0, 1, 500, -1, "M1: 0.0 dB @ 5.000 MHz"},
        {"full wave stays in time", 5893, 2, 1, 200, -1, "M1: 0.0 @ 20.00 us, 58.93 mm"},
        {"a point past the trace", 5893, 0, 0, kPoints, -1, ""},
        {"a negative point", 5893, 0, 0, -1, -1, ""},
        {"delta in time", 5893, 0, 0, 50, 200, "dt: 15.00 us, dd: 44.20 mm; dy: 20.0 dB"},
        {"delta in water", 1473, 1, 0, 200, 50, "dt: -15.00 us, dd: -11.05 mm; dy: -20.0"},
        {"delta in frequency", 5893, 0, 1, 50, 500, "df: 4.500 MHz; dy: 20.0 dB"},
        {"delta past the trace", 5893, 0, 0, 50, kPoints, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetWaveSpeed(c.speed);
        packet.SetSetting(Settings::kDisplayMode, c.scale);
        packet.SetByte(EchoTestSetup::kDomain, c.domain);
        mode->UpdateDisplayDomain();
        EXPECT_EQ(c.b < 0 ? mode->GetMarkerText(0, c.a) : mode->GetDeltaMarkerText(c.a, c.b), c.text);
    }
    // A time scale without a denominator gives no time rather than a division by zero.
    packet.SetByte(EchoTestSetup::kDomain, 0);
    mode->UpdateDisplayDomain();
    packet.SetU16(EchoTestSetup::kDenominator, 0);
    EXPECT_EQ(mode->GetMarkerText(1, 200), "M2: 0.0 dB @ N/A");
}

TEST_F(EcsndTest, AxisLabelsAndCaptionsFollowTheSpanAndTheSpeed)
{
    packet.SetU16(EchoTestSetup::kTimeSpanUs, 100);
    mode->UpdateDisplayDomain();
    SetWaveSpeed(5893);
    std::vector<std::string> labels = mode->AxisLabelTexts();
    ASSERT_EQ(labels.size(), 11u);
    EXPECT_EQ(labels[0], "0");
    EXPECT_EQ(labels[1], "10 (29.5)");
    EXPECT_EQ(labels[5], "50 (147.3)");
    EXPECT_EQ(labels[10], "100");
    EXPECT_EQ(mode->GetSoftKeyText(115), "Time and Dist\n100 us\n295 mm");
    SetWaveSpeed(0);
    labels = mode->AxisLabelTexts();
    EXPECT_EQ(labels[1], "10");
    EXPECT_EQ(mode->GetSoftKeyText(115), "Time and Dist\n100 us\n0 mm");
    // The spectrum: 0 to twice the centre.
    packet.SetByte(EchoTestSetup::kDomain, 1);
    mode->UpdateDisplayDomain();
    labels = mode->AxisLabelTexts();
    EXPECT_EQ(labels[0], "0.000");
    EXPECT_EQ(labels[5], "5.000");
    EXPECT_EQ(labels[10], "10.000");
    EXPECT_EQ(mode->GetSoftKeyText(115), "Span\n10.000");
    EXPECT_EQ(mode->GetStatusText(), "HXT Echo Testing: dB vs MHz");
    packet.SetSetting(Settings::kDisplayMode, 1);
    EXPECT_EQ(mode->GetStatusText(), "HXT Echo Testing: Amplitude(%) vs MHz");
    EXPECT_EQ(mode->GetSoftKeyText(107), "DispGain\n4");
    packet.SetSetting(Settings::kDisplayMode, 2);
    mode->UpdateDisplayDomain();
    EXPECT_EQ(mode->GetStatusText(), "HXT Echo Testing: Amplitude(%) vs us (mm)");
    packet.SetSetting(Settings::kDisplayMode, 0);
    packet.SetByte(EchoTestSetup::kDomain, 0);
    mode->UpdateDisplayDomain();
    EXPECT_EQ(mode->GetStatusText(), "HXT Echo Testing: dB vs us (mm)");
    EXPECT_EQ(mode->GetSoftKeyText(107), "Reference Level\n0 dB");
    EXPECT_EQ(mode->GetSoftKeyText(116), "CMPR\n2");
    EXPECT_EQ(mode->GetSoftKeyText(119), "More Settings");
    EXPECT_EQ(mode->GetModeName(), "HXT");
}

// Key 115 and the drag round the span to a multiple of the ten divisions and restart.
TEST_F(EcsndTest, TimeSpanIsRoundedToTheDivisions)
{
    struct Case {
        const char* typed;
        uint16_t span;
        int result;
    } const cases[] = {
        {"15", 20, 3}, {"14", 10, 3}, {"31000", 30000, 3}, {"30000", 30000, 0}, {"5", 10, 3}, {"125", 130, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        DialogScript script({Type(c.typed)});
        std::string caption;
        EXPECT_EQ(mode->OnSoftKey9(caption), c.result);
        EXPECT_EQ(packet.U16(EchoTestSetup::kTimeSpanUs), c.span);
        EXPECT_EQ(script.At(0).title, "Enter Time Span in us");
    }
    // Drags: span + distance x 100 / width (1000 px), held to 10..30000, then rounded.
    LayOutFrame(*mode);
    struct Drag {
        uint16_t from;
        int distance;
        uint16_t to;
    } const drags[] = {{100, -1000, 10}, {100, 250, 130}, {30000, 500, 30000}, {100, 40, 100}};
    for (const auto& d : drags) {
        packet.SetU16(EchoTestSetup::kTimeSpanUs, d.from);
        EXPECT_FALSE(mode->OnHorizontalDrag(d.distance));
        EXPECT_EQ(packet.U16(EchoTestSetup::kTimeSpanUs), d.to) << d.from << " dragged " << d.distance;
    }
}

// Key 118: a material or a typed speed changes only the read-outs.
TEST_F(EcsndTest, WaveSpeedChangesNoPacketByte)
{
    const auto before = packet.Snapshot();
    std::string caption;
    {
        DialogScript script({Pick(36)});
        EXPECT_EQ(mode->OnSoftKey12(caption), 2);
        EXPECT_EQ(script.At(0).title, "Select or enter a wave speed (m/s)");
        EXPECT_EQ(script.At(0).items[0], "Attenuator numerical setting");
    }
    EXPECT_EQ(WaveSpeed(), 1473);
    EXPECT_EQ(caption, "Wave Speed\n1473 m/s");
    EXPECT_EQ(window.keyTexts.back(), std::make_pair(115, std::string("Time and Dist\n100 us\n74 mm")));
    EXPECT_EQ(packet.Snapshot(), before);
    {
        DialogScript script({Pick(36)});
        EXPECT_EQ(mode->OnSoftKey12(caption), 0) << "the same speed again";
    }
    // Typed: the speed is kept in 16 bits, so the keypad offers no more.
    {
        DialogScript script({Pick(0), Type("70000")});
        EXPECT_EQ(mode->OnSoftKey12(caption), 2);
        EXPECT_EQ(script.At(1).title, "Enter wave speed in m/s");
    }
    EXPECT_EQ(WaveSpeed(), 65535);
    EXPECT_EQ(MaterialSpeedTable[35].metresPerSecond, 1473);
    EXPECT_EQ(MaterialSpeedTable[35].nameId, 3320);
}

// Key 109: three scales in the time display, two in the frequency display; the choice
// goes into the setup and the settings words, which the next start and the display read.
TEST_F(EcsndTest, AmplitudeScale)
{
    std::string caption;
    {
        DialogScript script({Pick(2)});
        EXPECT_EQ(mode->OnSoftKey3(caption), 3);
        EXPECT_EQ(script.At(0).items.size(), 3u);
        EXPECT_EQ(script.At(0).title, "Select an amplitude scale");
    }
    EXPECT_EQ(packet.Byte(EchoTestSetup::kScale), 2);
    EXPECT_EQ(Scale(), 2u);
    EXPECT_EQ(caption, "Full Wave");
    // Full wave with the frequency domain still shows time, and offers all three.
    packet.SetByte(EchoTestSetup::kDomain, 1);
    mode->OnMeasurementStart();
    EXPECT_FALSE(mode->FrequencyDisplay());
    {
        DialogScript script({Pick(1)});
        EXPECT_EQ(mode->OnSoftKey3(caption), 3);
        EXPECT_EQ(script.At(0).items.size(), 3u);
    }
    mode->OnMeasurementStart();
    EXPECT_TRUE(mode->FrequencyDisplay()) << "linear in the frequency domain is a spectrum at the next start";
    {
        DialogScript script({Pick(1)});
        EXPECT_EQ(mode->OnSoftKey3(caption), 0) << "the same scale";
        EXPECT_EQ(script.At(0).items.size(), 2u);
    }
}

// Key 119: the port and the delay offset are commands; the domain restarts; without a
// domain the toggle cannot be chosen.
TEST_F(EcsndTest, MoreSettingsMenu)
{
    std::string caption;
    {
        DialogScript script({Pick(0)});
        EXPECT_EQ(mode->OnSoftKey13(caption), 0);
        EXPECT_EQ(script.At(0).items[0], "Change to Single Port\n(In Dual Port now)");
        EXPECT_EQ(script.At(0).items[1], "Change to Freq Domain\n(In Time Domain now)");
        EXPECT_EQ(script.At(0).items[2], "Delay offset: 0");
    }
    EXPECT_EQ(packet.Code(), CommandCode::kTemperatureOrPort);
    EXPECT_EQ(packet.Argument(), 1u);
    packet.ClearCommand();
    {
        DialogScript script({Pick(2), Type("-5")});
        EXPECT_EQ(mode->OnSoftKey13(caption), 0);
        EXPECT_EQ(script.At(1).title, "Enter delay offset:");
    }
    EXPECT_EQ(packet.Code(), CommandCode::kModeParameter);
    EXPECT_EQ(packet.Argument(), 58u);
    packet.ClearCommand();
    {
        DialogScript script({Pick(1)});
        EXPECT_EQ(mode->OnSoftKey13(caption), 3);
    }
    EXPECT_EQ(packet.Byte(EchoTestSetup::kDomain), 1);
    packet.SetByte(EchoTestSetup::kDomain, 2);
    {
        DialogScript script({Cancel()});
        mode->OnSoftKey13(caption);
        EXPECT_FALSE(script.At(0).enabled[1]) << "domain 2 has nothing to toggle to";
    }
    EXPECT_EQ(packet.Byte(EchoTestSetup::kDomain), 2);
}

// Key 114: the centre is kept in 16 bits of kHz, so the keypad stops below 65.536 MHz
// (at 65 MHz, its limits being whole MHz) or at the instrument's limit; a typed 0 is held
// to the lowest.
TEST_F(EcsndTest, CentreFrequencyFitsItsField)
{
    struct Case {
        uint16_t highestMhz;
        const char* typed;
        uint16_t kHz;
    } const cases[] = {{30, "7.5", 7500}, {30, "40", 30000}, {100, "90", 65000}, {30, "0", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        DeviceInfoBlock info;
        WriteU16(&info.bytes[DeviceInfoBlock::kHighestFrequencyMhzOffset], c.highestMhz);
        g_deviceInfo.Set(info);
        DialogScript script({[&](CDialog& d) {
            for (char ch : std::string(c.typed))
                d.ClickDlgItem(ch == '.' ? kNumKeyPadPointId : kNumKeyPadFirstDigitId + (ch - '0'));
            d.ClickDlgItem(IDOK);
            return d.ModalResult();
        }});
        std::string caption;
        EXPECT_EQ(mode->OnSoftKey8(caption), 3);
        EXPECT_EQ(packet.U16(EchoTestSetup::kCentreKhz), c.kHz);
    }
}

// The compression event: one warning per new counter, none for the same counter again.
TEST_F(EcsndTest, CompressionEventWarnsOncePerCounter)
{
    auto echo = [&](uint32_t code, uint32_t counter) {
        CommonSettingsBlock e = packet.Settings();
        e.Set(Settings::kDspEventCode, code);
        e.Set(Settings::kDspEventCounter, counter);
        EXPECT_EQ(mode->ApplySettingsEcho(e), 0);
    };
    echo(11, 0);
    EXPECT_TRUE(window.messages.empty()) << "unchanged counter";
    echo(11, 1);
    echo(11, 1);
    echo(3, 2);
    EXPECT_EQ(window.messages, std::vector<unsigned>{WindowMessage::MSG_CMPR_WARNING});
    echo(11, 3);
    EXPECT_EQ(window.messages.size(), 2u);
}

// A stored setup out of range (from another version, or a damaged file) is brought back
// into range at creation; the averaging goes back to the store at the end.
TEST_F(EcsndTest, StoredSetupIsBroughtIntoRange)
{
    mode.reset(); // it would store its own setup over the slot
    uint8_t* slot = g_defaultSettings.bytes.data() + 84;
    slot[1] = 19;             // compression
    slot[4] = 7;              // scale
    slot[5] = 3;              // domain
    WriteU16(slot + 6, 15);   // time span
    g_defaultSettings.SetU16(DefaultSettingsImage::kAveragingOffset, 900);
    Create();
    EXPECT_EQ(packet.ModeId(), 1);
    EXPECT_EQ(packet.Byte(EchoTestSetup::kCompression), 10);
    EXPECT_EQ(packet.Byte(EchoTestSetup::kScale), 0);
    EXPECT_EQ(packet.Byte(EchoTestSetup::kDomain), 0);
    EXPECT_EQ(packet.U16(EchoTestSetup::kTimeSpanUs), 20);
    EXPECT_EQ(packet.Setting(Settings::kAveragingCount), 511u);
    EXPECT_EQ(packet.Setting(Settings::kHxtReceiverBits), 0x3Fu);
    EXPECT_EQ(mode->DelayOffset(), 0);
    EXPECT_EQ(mode->UsPerDivision(), 2);
    packet.SetSetting(Settings::kAveragingCount, 16);
    mode.reset();
    EXPECT_EQ(g_defaultSettings.U16(DefaultSettingsImage::kAveragingOffset), 16);
    EXPECT_EQ(g_defaultSettings.bytes[85], 10) << "the setup is kept as it ran";
}

// The echo trace has more points than the graph has pixel columns and steep noise from
// point to point: drawn column by column it must give its polyline's picture, every echo
// and every dip in place (to within a pixel across, where the two split a line between
// neighbouring columns differently).
class PolylineEcsnd : public ECSND_Test {
public:
    using ECSND_Test::ECSND_Test;
    void DrawTraces(CDC* dc, CPen* const* pens, int colourIndex) override { TestBase::DrawTraces(dc, pens, colourIndex); }
};

TEST_F(EcsndTest, ManyPointsDrawTheSamePictureAsTheirPolyline)
{
    std::mt19937 random(3);
    std::uniform_int_distribution<int> noise(120, 220);
    std::vector<uint8_t> trace(kPoints);
    for (uint8_t& b : trace)
        b = uint8_t(noise(random));
    trace[85] = 5;    // an echo one point wide
    trace[600] = 255; // a dip one point wide
    auto picture = [&](ECSND_Test& m) {
        packet.SetU16(EchoTestSetup::kDenominator, 1000);
        packet.SetU16(EchoTestSetup::kNumerator, 100);
        LayOutFrame(m);
        EXPECT_GE(m.AllocTraceBuffers(kPoints, 1, FrameGeometry::kX0, 0), 0);
        m.OnMeasurementStart();
        EXPECT_EQ(m.ProcessTrace(MakeResult(0.0f, -100.0f, trace)), ResultUse::kDrawn);
        QImage image(FrameGeometry::kWidth, FrameGeometry::kHeight, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        CDC dc(&painter);
        FramePens pens;
        PaintTraces(m, dc, pens);
        return image;
    };
    ASSERT_LT(FrameGeometry::Main().Width(), kPoints);
    const QImage columns = picture(*mode);
    PolylineEcsnd reference(&window, &packet, nullptr);
    const QImage polyline = picture(reference);
    SavePicture(columns, "echo_test_columns");
    const CRect graph = FrameGeometry::Main();
    auto extents = [&](const QImage& image) {
        std::vector<std::pair<int, int>> e;
        for (int x = graph.left; x < graph.right; ++x) {
            int top = -1, bottom = -1;
            for (int y = graph.top; y < graph.bottom; ++y)
                if (image.pixel(x, y) == qRgb(0, 255, 0)) {
                    if (top < 0)
                        top = y;
                    bottom = y;
                }
            e.emplace_back(top, bottom);
        }
        return e;
    };
    const auto a = extents(columns), b = extents(polyline);
    auto within = [](const std::vector<std::pair<int, int>>& x, const std::vector<std::pair<int, int>>& y, size_t i) {
        int top = INT32_MAX, bottom = -1;
        for (size_t k = i > 0 ? i - 1 : 0; k <= std::min(i + 1, y.size() - 1); ++k) {
            if (y[k].first < 0)
                continue;
            top = std::min(top, y[k].first);
            bottom = std::max(bottom, y[k].second);
        }
        return x[i].first >= top - 1 && x[i].second <= bottom + 1;
    };
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_GE(a[i].first, 0) << "no ink in column " << graph.left + int(i);
        EXPECT_TRUE(within(a, b, i)) << "column " << graph.left + int(i);
        EXPECT_TRUE(within(b, a, i)) << "column " << graph.left + int(i);
    }
    // The echo's tip is the highest ink in both.
    auto highest = [](const std::vector<std::pair<int, int>>& e) {
        return std::min_element(e.begin(), e.end(), [](auto& l, auto& r) { return l.first < r.first; })->first;
    };
    EXPECT_EQ(highest(a), highest(b));
}

} // namespace
