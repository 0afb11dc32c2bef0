// The capacitor and impedance test's arithmetic and keys on a recording main window: the
// figures record and its text, the tolerance band's heights, the display-kind and Y-max
// keys, and what a restart leaves behind.
#include <bit>
#include <cmath>
#include <cstring>

#include "core/CommandCode.h"
#include "modes/ultrasonic/Gain_Resp_test.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/modes/SpanaSupport.h"
#include "ui/Multi_Entry_Dlg.h"

namespace {

using namespace CapacitorSetup;

// The record's 11 words: points, capacitances (uF), D, status and unit.
std::vector<uint32_t> RecordWords(std::array<uint16_t, 4> khz, std::array<float, 4> c, std::array<float, 4> d,
                                  int8_t status, uint8_t unit)
{
    uint8_t bytes[44] = {};
    for (size_t k = 0; k < 4; ++k) {
        std::memcpy(bytes + 2 * k, &khz[k], 2);
        std::memcpy(bytes + 8 + 4 * k, &c[k], 4);
        std::memcpy(bytes + 24 + 4 * k, &d[k], 4);
    }
    bytes[40] = uint8_t(status);
    bytes[41] = unit;
    std::vector<uint32_t> words(11);
    std::memcpy(words.data(), bytes, 44);
    return words;
}

class GainRespTest : public SpanaTest {
protected:
    void SetUp() override
    {
        SpanaTest::SetUp();
        mode.reset();
        StartFreshRun(InstrumentVariant::kHxt);
        gr = std::make_unique<Gain_Resp_test>(&window, &packet, nullptr);
        LayOutFrame(*gr);
        gr->SetExtraWords(11);
        gr->AllocTraceBuffers(998, 1, FrameGeometry::kX0, 3);
        gr->OnMeasurementStart();
    }
    void TearDown() override
    {
        gr.reset();
        SpanaTest::TearDown();
    }
    std::unique_ptr<Gain_Resp_test> gr;
};

TEST(CapacitorRecordText, StatusUnitModelAndPadding)
{
    const std::array<uint16_t, 4> khz = {100, 999, 1000, 25000};
    const std::array<float, 4> c = {0.1f, 0.0995f, 2.5f, 0.09f};
    const std::array<float, 4> d = {0.0131f, 0.04f, 0.041f, 0.5f};
    struct Case {
        int8_t status;
        uint8_t unit;
        bool serial;
        std::string text;
    } const cases[] = {
        {0, 1, true, "Needs cal first!"},
        {-1, 1, true, "Out of range!"},
        {-128, 0, false, "Out of range!"},
        {1, 1, true,
         "Cs=0.1000 uF, D=0.013 @  100 kHz\nCs=0.0995 uF, D=0.040 @  999 kHz\n"
         "Cs=2.5000 uF, D=0.041 @1000 kHz\nCs=0.0900 uF, D=0.500 @25000 kHz\n"},
        {5, 0, false,
         "Cp=100.00 nF, D=0.013 @  100 kHz\nCp=99.50 nF, D=0.040 @  999 kHz\n"
         "Cp=2500.00 nF, D=0.041 @1000 kHz\nCp=90.00 nF, D=0.500 @25000 kHz\n"},
        {1, 2, true,
         "Cs=100.00 nF, D=0.013 @  100 kHz\nCs=99.50 nF, D=0.040 @  999 kHz\n"
         "Cs=2500.00 nF, D=0.041 @1000 kHz\nCs=90.00 nF, D=0.500 @25000 kHz\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.status));
        const auto record = CapacitorRecord::Decode(RecordWords(khz, c, d, k.status, k.unit), 11);
        ASSERT_TRUE(record);
        EXPECT_EQ(CapacitorRecord::Text(*record, k.serial), k.text);
    }
    // A run whose results carry fewer extra words, or a result shorter than the record,
    // gives no record at all.
    const auto words = RecordWords(khz, c, d, 1, 1);
    EXPECT_FALSE(CapacitorRecord::Decode(words, 10));
    EXPECT_FALSE(CapacitorRecord::Decode(std::span(words).first(10), 11));
}

TEST_F(GainRespTest, CreationSetupAndCaptions)
{
    EXPECT_EQ(packet.ModeId(), 6);
    EXPECT_EQ(gr->GetModeName(), "GRT");
    EXPECT_EQ(g_referenceLevel.load(), 50);
    EXPECT_EQ(packet.Setting(Settings::kAveragingCount), 100u);
    EXPECT_EQ(gr->ScaleCode(), 0u);
    EXPECT_EQ(gr->GetCenterFrequency(), 5000u);
    EXPECT_EQ(gr->SpanKhz(), 10000);
    EXPECT_EQ(gr->GetExtraPointCount(), 3);
    // 10 kHz per point: R 10 x 1000 over F 125 x 2^3.
    EXPECT_EQ(gr->RatioNumerator(), 10u);
    EXPECT_EQ(gr->RatioDenominator(), 1u);
    EXPECT_EQ(gr->GetMarkerText(0, 0), "M1: 0.0dB @ 0.030000MHz") << "the first point shown is point 3";
    EXPECT_EQ(gr->GetSoftKeyText(107), "Log Impedance\n2.5\nlog10(|Zx|)");
    EXPECT_EQ(gr->GetSoftKeyText(114), "Impedance\nMode");
    EXPECT_EQ(gr->GetSoftKeyText(116), "Mask OFF");
    EXPECT_EQ(gr->GetSoftKeyText(118), "Ideal Cap Val\n100 nF");
    EXPECT_EQ(gr->GetSoftKeyText(119), "Cal/Config");
    EXPECT_EQ(gr->GetStatusText(), "Impedance Spectrum: log10(|Zx|) vs MHz");
    EXPECT_EQ(gr->GetResultText(), "") << "nothing before the first result";

    // A stored setup holding a request: the request does not survive into the next start.
    g_defaultSettings.bytes[148 + 9] = kCalibrate;
    Gain_Resp_test again(&window, &packet, nullptr);
    EXPECT_EQ(packet.Byte(kAction), 0);
}

TEST_F(GainRespTest, DecadesScaleCodesAndTheZeroSpacing)
{
    EXPECT_EQ(Gain_Resp_test::DecadeText(0), "1 pF");
    EXPECT_EQ(Gain_Resp_test::DecadeText(6), "1 uF");
    EXPECT_EQ(Gain_Resp_test::DecadeText(13), "10 F");
    EXPECT_EQ(Gain_Resp_test::DecadeText(14), "Invalid");
    EXPECT_EQ(Gain_Resp_test::DecadeText(31), "Invalid");
    struct Case {
        uint32_t nf, s;
    } const cases[] = {{1, 4}, {2, 4}, {3, 5}, {100, 6}, {250, 7}, {100000, 9}};
    for (const Case& c : cases)
        EXPECT_EQ(Gain_Resp_test::ScaleCodeFor(c.nf), c.s) << c.nf;
    // An exponent past 31 or a zero divider keeps the spacing in force; nothing divides by 0.
    packet.SetByte(kExponent, 200);
    gr->UpdateSpanParameters();
    EXPECT_EQ(gr->RatioNumerator(), 10u);
    packet.SetByte(kExponent, 3);
    packet.SetByte(kDivider, 0);
    const uint8_t generation = gr->SettingsGeneration();
    gr->UpdateSpanParameters();
    EXPECT_EQ(gr->RatioDenominator(), 1u);
    EXPECT_EQ(gr->SettingsGeneration(), uint8_t(generation + 1));
}

TEST_F(GainRespTest, ToleranceBandHeights)
{
    std::string caption;
    EXPECT_EQ(gr->OnSoftKey10(caption), 1);
    EXPECT_EQ(caption, "Mask ON");
    EXPECT_EQ(gr->TraceMode(), TestBase::kThreeTraces);
    const std::vector<uint32_t> result = MakeResult(0.0f, -100.0f, std::vector<uint8_t>(998, 128), 11);
    auto bandY = [&](int trace, int point) {
        return gr->TracePoints()[size_t(trace) * 998 + size_t(point)].y;
    };
    auto levelY = [&](int value) { return std::clamp(gr->TopLevel() * 100 + gr->LevelLow() - value, gr->LevelLow(), gr->LevelHigh()); };

    // Impedance, log: |Z| of 200 nF and of 50 nF at point 0 (30 kHz), in hundredths of dB.
    ASSERT_EQ(gr->ProcessTrace(result), ResultUse::kDrawn);
    const double b = 100 * 6.2831852e-6;
    EXPECT_EQ(bandY(1, 0), levelY(int(std::trunc(std::log10(1 / std::pow(30 * 2 * b, 2)) * 1000 - 0.5))));
    EXPECT_EQ(bandY(2, 997), levelY(int(std::trunc(std::log10(1 / std::pow(10000 * b / 2, 2)) * 1000 - 0.5))));
    EXPECT_LT(bandY(1, 0), bandY(1, 997)) << "the impedance falls with frequency";

    // Capacitance, log, nominal 100 nF: log10(0.1 uF) +- 0.3 in hundredths of 0.05.
    packet.SetByte(kDisplayKind, kCapacitance);
    ASSERT_EQ(gr->ProcessTrace(result), ResultUse::kDrawn);
    EXPECT_EQ(bandY(1, 500), levelY(-1400)) << "trunc(-1400.5)";
    EXPECT_EQ(bandY(2, 10), levelY(-2600));
    // Linear, s = 6 (1 uF at the top): 200 % and 50 % of 0.1 uF are 2000 and 500, less
    // the half that the truncation takes off.
    packet.SetSetting(Settings::kDisplayMode, 1);
    packet.SetSetting(Settings::kDigitalGain, 6);
    gr->RecomputeLevelScale();
    ASSERT_EQ(gr->ProcessTrace(result), ResultUse::kDrawn);
    EXPECT_EQ(bandY(1, 0), levelY(1999));
    EXPECT_EQ(bandY(2, 997), levelY(499));
    // A new nominal value raises the generation: the band follows it.
    PrepareDialogs();
    {
        DialogScript script({Type("400")});
        EXPECT_EQ(gr->OnSoftKey12(caption), 1);
        EXPECT_EQ(caption, "Ideal Cap Val\n400 nF");
    }
    ASSERT_EQ(gr->ProcessTrace(result), ResultUse::kDrawn);
    EXPECT_EQ(bandY(1, 0), levelY(7999));

    // Impedance, linear, from point 0 at 0 Hz: the band is finite and in the graph.
    packet.SetByte(kDisplayKind, kImpedance);
    packet.SetByte(kFirstPoint, 0);
    packet.SetSetting(Settings::kDigitalGain, 2);
    ASSERT_EQ(gr->ProcessTrace(result), ResultUse::kDrawn);
    EXPECT_EQ(bandY(1, 0), levelY(19999)) << "sqrt(2^2) x 10000 at 0 Hz";
    // Impedance, log, at 0 Hz: infinitely high, held at the graph's top edge.
    packet.SetSetting(Settings::kDisplayMode, 0);
    gr->RecomputeLevelScale();
    ASSERT_EQ(gr->ProcessTrace(result), ResultUse::kDrawn);
    EXPECT_EQ(bandY(1, 0), gr->LevelLow());
    EXPECT_EQ(bandY(2, 0), gr->LevelLow());

    EXPECT_EQ(gr->OnSoftKey10(caption), 1);
    EXPECT_EQ(caption, "Mask OFF");
    EXPECT_EQ(gr->TraceMode(), TestBase::kSingleTrace);
}

TEST_F(GainRespTest, KindAndYMaxKeys)
{
    PrepareDialogs();
    std::string caption;
    // Impedance to capacitance: s from the nominal value, and command 5 with request 171
    // (the request byte is the command's own: it is 0 again after the exchange).
    EXPECT_EQ(gr->OnSoftKey8(caption), 2);
    EXPECT_EQ(caption, "Capacitance\nMode");
    EXPECT_EQ(packet.Byte(kDisplayKind), kCapacitance);
    EXPECT_EQ(gr->ScaleCode(), 6u);
    EXPECT_EQ(packet.Code(), CommandCode::kApplySetup);
    EXPECT_EQ(packet.Byte(kAction), kDisplayKindChanged);
    packet.ClearCommand();
    gr->OnKeepAlive();
    EXPECT_EQ(packet.Byte(kAction), 0);
    EXPECT_EQ(gr->GetStatusText(), "Capacitance Response: log10(C_uF) vs MHz");
    EXPECT_EQ(gr->GetSoftKeyText(107), "Reference Level\n2.5\nlog10(uF)");

    // Log Y-max: 14 decades, those past the reference level's +-100 cannot be chosen.
    {
        DialogScript script({Pick(7)});
        EXPECT_EQ(gr->OnSoftKey1(caption), 2);
        const SeenDialog& list = script.At(0);
        EXPECT_EQ(list.title, "Select Y-max value in log10(uF)");
        ASSERT_EQ(list.items.size(), 10u);
        EXPECT_EQ(list.items[0], "-6 in log10(uF)");
        EXPECT_FALSE(list.enabled[0]);
        EXPECT_TRUE(list.enabled[1]);
    }
    EXPECT_EQ(g_referenceLevel.load(), 20);
    EXPECT_EQ(gr->TopLevel(), 20);
    EXPECT_EQ(caption, "Reference Level\n1.0\nlog10(uF)");
    EXPECT_EQ(gr->LevelAxisTexts().front(), "1.0 (in log10(uF))");
    EXPECT_EQ(gr->LevelAxisTexts()[1], "0.5") << "10 units a division, 0.05 each";

    // Linear: the message, and nothing changes.
    packet.SetSetting(Settings::kDisplayMode, 1);
    gr->RecomputeLevelScale();
    {
        DialogScript script({Acknowledge()});
        EXPECT_EQ(gr->OnSoftKey8(caption), 0);
        EXPECT_EQ(script.At(0).title, "Change Linear Scale to Log Scale first using left 3rd button!");
    }
    EXPECT_EQ(packet.Byte(kDisplayKind), kCapacitance);
    EXPECT_EQ(gr->GetSoftKeyText(107), "Y-max\n1 uF");
    EXPECT_EQ(gr->LevelAxisTexts().front(), "1uF");
    // A decade: command 11 with its index; the same decade again sends nothing.
    {
        DialogScript script({Pick(5), Pick(6)});
        EXPECT_EQ(gr->OnSoftKey1(caption), 0);
        EXPECT_EQ(packet.Code(), CommandCode::kDigitalGain);
        EXPECT_EQ(packet.Argument(), 5u);
        packet.ClearCommand();
        EXPECT_EQ(gr->OnSoftKey1(caption), 0);
        EXPECT_EQ(packet.Code(), 0);
        EXPECT_EQ(script.At(0).title, "Select Y-max value");
    }
    // The marker in the unit of s: 0.1 uF is 1000 hundredths at s = 6.
    gr->ProcessTrace(MakeResult(20.0f, -235.0f, std::vector<uint8_t>(998, 10), 11));
    EXPECT_EQ(gr->GetMarkerText(1, 2), "M2: 0.100 uF @ 0.050000MHz");
}

TEST_F(GainRespTest, CalConfigMenuAndRestart)
{
    PrepareDialogs();
    std::string caption;
    // The points are held to 30 kHz .. half the span.
    {
        DialogScript script({Pick(1),
                             [](CDialog& d) {
                                 d.ClickDlgItem(kEntryFirstKeyId);
                                 d.ClickDlgItem(kEntryFirstKeyId + 3);
                                 d.ClickDlgItem(kEntryOkId);
                                 return d.ModalResult();
                             },
                             Type("7"), Type("9999")});
        EXPECT_EQ(gr->OnSoftKey13(caption), 0);
        EXPECT_EQ(script.At(0).items[2], "Calibrate");
    }
    EXPECT_EQ(gr->PointKhz(0), 30);
    EXPECT_EQ(gr->PointKhz(1), 500);
    EXPECT_EQ(gr->PointKhz(3), 5000);
    EXPECT_EQ(packet.Byte(kAction), kNewPoints);
    packet.ClearCommand();
    // A stored half span past what the i16 points can hold: they stop at 32767 kHz.
    packet.SetU16(kHalfSpanKhz, 40000);
    {
        DialogScript script({Pick(1),
                             [](CDialog& d) {
                                 d.ClickDlgItem(kEntryFirstKeyId + 2);
                                 d.ClickDlgItem(kEntryOkId);
                                 return d.ModalResult();
                             },
                             Type("39999")});
        gr->OnSoftKey13(caption);
    }
    EXPECT_EQ(gr->PointKhz(2), 32767);
    packet.SetU16(kHalfSpanKhz, 5000);
    packet.ClearCommand();
    // Cancelled: nothing is sent.
    {
        DialogScript script({Pick(1), Cancel()});
        gr->OnSoftKey13(caption);
        EXPECT_EQ(packet.Code(), 0);
    }
    // The model: byte 34 flips and the menu names the other one.
    {
        DialogScript script({Pick(0), Cancel()});
        gr->OnSoftKey13(caption);
        EXPECT_EQ(script.At(0).items[0], "Change to Parallel Circuit Model");
        EXPECT_EQ(packet.Byte(kModel), 0);
        EXPECT_EQ(packet.Byte(kAction), kToggleModel);
        packet.ClearCommand();
        gr->OnSoftKey13(caption);
        EXPECT_EQ(script.At(1).items[0], "Change to Serial Circuit Model");
    }

    // A record, then a restart: the old figures are not shown in the new run.
    gr->CheckResult(RecordWords({100, 500, 1000, 2000}, {0.1f, 0.1f, 0.1f, 0.1f}, {0.01f, 0.01f, 0.01f, 0.01f}, 1, 0));
    EXPECT_EQ(gr->GetResultText().substr(0, 34), "Cp=100.00 nF, D=0.010 @  100 kHz\nC");
    gr->OnStopRestart();
    gr->OnMeasurementStart();
    EXPECT_EQ(gr->GetResultText(), "");
    // Span: the five items; 20 MHz is a half span of 10000 kHz.
    {
        DialogScript script({Pick(2)});
        EXPECT_EQ(gr->OnSoftKey9(caption), 3);
        EXPECT_EQ(script.At(0).items, (std::vector<std::string>{"5 MHz", "10 MHz", "20 MHz", "30 MHz", "50 MHz"}));
    }
    EXPECT_EQ(packet.U16(kHalfSpanKhz), 10000);
    EXPECT_EQ(caption, "Span\n20 MHz");
}

} // namespace
