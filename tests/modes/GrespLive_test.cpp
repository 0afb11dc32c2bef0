// The response and deconvolution tests in the operator's window against the simulated
// ultrasonic instrument. Chosen from the mode menu, the response test shows the
// transducer's pass band (its top at 5 MHz, 6 dB down) and, in the time domain, the
// back-wall echo of the simulated 10 mm steel plate read at its depth; the keys reach the
// instrument with the bytes the mode writes, and the read-outs follow the spacing the
// instrument completed the setup with. The deconvolution test runs the instrument's
// calibration through its states and shows its figures and reference trace.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "core/CommandCode.h"
#include "core/DisplayState.h"
#include "core/TestBase.h"
#include "core/TextFormat.h"
#include "core/WindowMessages.h"
#include "modes/ModeFactories.h"
#include "modes/ultrasonic/GRESP_test.h"
#include "modes/ultrasonic/HRESP_test.h"
#include "modes/ultrasonic/WaveSpeed.h"
#include "platform/ByteOrder.h"
#include "resources/UiGlobals.h"
#include "sim/ResponseModel.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/ValueTrail.h"
#include "ui/Display_Dlg.h"

namespace fs = std::filesystem;

namespace {

// What a test body gets: the window with its dialog, the simulator and the script of
// answers to the dialogs the keys open.
struct Live {
    CVKAHXTDlg& window;
    CDialog& d;
    sim::DspSimulator& dsp;
    std::deque<DialogStep>& steps;
    std::vector<std::string>& asked;
    std::vector<std::vector<std::string>>& lists;

    DspCommandPacket& Packet() { return window.Packet(); }
    size_t Starts() const { return CommandsWithCode(dsp, CommandCode::kStart).size(); }
    std::vector<uint8_t> LastStart() const { return CommandsWithCode(dsp, CommandCode::kStart).back(); }
    void Settle(int results)
    {
        const int until = dsp.ResultsSent() + results;
        Pump([&] { return dsp.ResultsSent() >= until; }, 10000);
        Pump([] { return false; }, 150);
    }
    void Restarted(size_t startsBefore)
    {
        EXPECT_TRUE(Pump([&] { return Starts() > startsBefore; }));
        EXPECT_TRUE(Pump([&] { return window.Measuring(); }));
        Settle(3);
    }
    // Presses a key whose change restarts the measurement.
    void PressAndRestart(int key, DialogStep step = nullptr)
    {
        const size_t starts = Starts();
        if (step)
            steps.push_back(step);
        d.ClickDlgItem(key);
        Restarted(starts);
    }
    // Marker 1 on the highest point, once the paint has read it.
    std::string MarkerAtHighest(const std::function<bool(const std::string&)>& done)
    {
        if (window.MarkerStateOf(0) != CVKAHXTDlg::kMarkerOff)
            d.ClickDlgItem(122);
        d.ClickDlgItem(122);
        // The marker reads the trace at the next paints; the text it had stays until then.
        Pump([&] { return window.MarkerStateOf(0) == CVKAHXTDlg::kMarkerOn; }, 10000);
        Redrawn(window);
        Pump([&] { return done(window.MarkerReadout(0)); }, 10000);
        return window.MarkerReadout(0);
    }
    std::string Key(int id) { return d.GetDlgItem(id)->GetWindowText(); }
    // The topmost trace pixel within 3 px of column x, or the graph's bottom.
    static int HighestTracePixel(const QImage& image, const CRect& graph, int x, QRgb trace)
    {
        int highest = graph.bottom;
        for (int xi = x - 3; xi <= x + 3; ++xi)
            for (int y = graph.top; y < graph.bottom; ++y)
                if (image.pixel(xi, y) == trace) {
                    highest = std::min(highest, y);
                    break;
                }
        return highest;
    }
    QRgb TraceColour(int k = 0) const
    {
        const COLORREF pen = g_drawColors.trace[(window.TraceColorIndex() + k) % 3];
        return qRgb(GetRValue(pen), GetGValue(pen), GetBValue(pen));
    }
};

class GrespLive : public LiveModeTest {
protected:
    GrespLive() : LiveModeTest({1, true}) {}

    // Opens the window on the simulated ultrasonic instrument, chooses mode `modeId` from
    // the mode menu and runs the body once that mode measures.
    void RunInMode(uint8_t modeId, const std::function<void(Live&, TestBase&)>& body)
    {
        Run([&](CVKAHXTDlg& window, CDialog& d) {
            Live live{window, d, *dsp, steps, asked, lists};
            // The mode menu offers the mode and starts it.
            const size_t starts = live.Starts();
            bool offered = false;
            steps.push_back([&](CDialog& menu) {
                offered = menu.GetDlgItem(kSelectionFirstKeyId + modeId)->IsWindowEnabled();
                return Pick(modeId)(menu);
            });
            d.ClickDlgItem(120);
            EXPECT_TRUE(offered);
            EXPECT_TRUE(Pump([&] { return window.Mode() && window.Packet().ModeId() == modeId; }));
            if (window.Mode() && window.Packet().ModeId() == modeId) {
                live.Restarted(starts);
                EXPECT_EQ(live.LastStart()[2], modeId);
                body(live, *window.Mode());
            }
            EXPECT_TRUE(steps.empty());
        });
    }
};

// The MHz of a frequency read-out, its point at the spacing, and whether the text is the
// one the point's frequency gives.
struct FrequencyReadout {
    double level = 0, mhz = 0;
    long point = -1;
    bool exact = false;
};
FrequencyReadout ReadFrequency(const std::string& text, double khzPerPoint, bool log)
{
    FrequencyReadout r;
    if (std::sscanf(text.c_str(), log ? "M1: %lfdB @ %lfMHz" : "M1: %lf @ %lfMHz", &r.level, &r.mhz) != 2)
        return r;
    r.point = std::lround(r.mhz * 1000.0 / khzPerPoint);
    r.exact = text == FormatText(log ? "M1: %.1fdB @ %.6fMHz" : "M1: %.1f @ %.6fMHz", r.level,
                                 r.point * khzPerPoint / 1000.0);
    return r;
}

// The level the simulated instrument modelled at a read-out's frequency, in the display's
// units (dB, or percent in the linear scale).
double ModelledLevel(const FrequencyReadout& r, bool log)
{
    const double a = sim::ResponseAmplitude(false, r.mhz * 1000.0, 1.0);
    return log ? 20.0 * std::log10(a) : 100.0 * a;
}
// The read-out of the pass band's top: the level the model has at its frequency (within
// one quantisation step of 0.4), that level within a step of the top, and the frequency
// text the one of its point.
void ExpectPassBandTop(const FrequencyReadout& r, bool log, const std::string& text)
{
    const double top = log ? -6.0 : 50.0;
    EXPECT_NEAR(r.level, ModelledLevel(r, log), 0.45) << text;
    EXPECT_NEAR(ModelledLevel(r, log), top, 0.45) << text;
    EXPECT_NEAR(r.mhz, 5.0, 0.4) << text;
    EXPECT_TRUE(r.exact) << text;
}

// Depth of half a time point at the plate's speed.
double HalfPointMm(const DspCommandPacket& p)
{
    const double us = 2.0 * p.Byte(ResponseSetup::kDivider) / p.Byte(ResponseSetup::kRate);
    return EchoDepthMm(us / 2, 5893);
}
} // namespace

TEST_F(GrespLive, ResponseInBothDomainsReadsWhatTheInstrumentModelled)
{
    RunInMode(GRESP_test::kModeId, [](Live& live, TestBase& base) {
        auto* mode = dynamic_cast<GRESP_test*>(&base);
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(dynamic_cast<HRESP_test*>(&base), nullptr);
        DspCommandPacket& p = live.Packet();
        EXPECT_EQ(live.window.ModeTitleId(), 2526u);
        {
            // The stored setup reaches the instrument, which completes its spacing.
            const auto start = live.LastStart();
            EXPECT_EQ(ReadU16(&start[ResponseSetup::kCentreKhz]), 5000);
            EXPECT_EQ(start[ResponseSetup::kDomain], 0);
            EXPECT_EQ(start[ResponseSetup::kTimeSpanTens], 2);
            EXPECT_EQ(start[ResponseSetup::kCompression], 0);
            EXPECT_EQ(start[ResponseSetup::kAction], 0);
        }
        EXPECT_EQ(p.Byte(ResponseSetup::kRate), 100);
        EXPECT_EQ(p.Byte(ResponseSetup::kDivider), 1);
        EXPECT_EQ(p.Byte(ResponseSetup::kExponent), 13);
        EXPECT_EQ(mode->PointCount(), 820) << "0..10 MHz at 12.207 kHz per point";
        EXPECT_EQ(mode->GetStatusText(), "Frequency Response: dB vs MHz");
        EXPECT_EQ(live.Key(114), "Center Freq\n5.000 MHz");
        EXPECT_EQ(live.Key(116), "CMPR\n0");
        EXPECT_EQ(live.Key(118), "Freq Domain");
        EXPECT_EQ(live.Key(119), "Time Span\n 20 us");
        EXPECT_FALSE(live.d.GetDlgItem(115)->IsWindowEnabled());
        EXPECT_FALSE(live.d.GetDlgItem(119)->IsWindowEnabled());

        // The pass band's top, 6 dB down at 5 MHz: the quantised levels leave a flat top
        // some points wide, and the marker reads one of its points at that point's
        // frequency.
        const double spacing = 100000.0 / 8192.0;
        {
            const std::string text = live.MarkerAtHighest([](const std::string& t) { return !t.empty(); });
            ExpectPassBandTop(ReadFrequency(text, spacing, true), true, text);
        }

        // Pictures: the top of the pass band stands in the middle, 6 dB below the 0 dB
        // reference at the top of ten 10-dB divisions.
        const CRect graph = mode->MainGraph();
        for (int scheme = 0; scheme < 2; ++scheme) {
            if (scheme == 1) {
                live.window.ToggleColorScheme();
                EXPECT_TRUE(Redrawn(live.window));
            }
            const QImage image = GrabImage(live.d.Widget());
            SavePicture(image, scheme == 0 ? "response_frequency_dark" : "response_frequency_bright");
            const int x = graph.left + int(410.0 * graph.Width() / (mode->PointCount() - 1) + 0.5);
            EXPECT_NEAR(Live::HighestTracePixel(image, graph, x, live.TraceColour()),
                        graph.top + graph.Height() * 6 / 100, 4)
                << "scheme " << scheme;
            EXPECT_EQ(image.pixel(graph.left + 3, graph.top + 3), scheme == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
        live.window.ToggleColorScheme();
        Pump([] { return false; }, 100);
        g_uiLanguage = 1;
        live.window.PostWindowMessage(WindowMessage::MSG_RELAYOUT);
        EXPECT_TRUE(Pump([&] { return live.Key(118) == "频域"; }, 15000)) << live.Key(118);
        EXPECT_EQ(mode->GetStatusText(), "频率响应: dB 对 MHz");
        Pump([] { return false; }, 300);
        SavePicture(GrabImage(live.d.Widget()), "response_frequency_dark_zh");
        g_uiLanguage = 0;
        live.window.PostWindowMessage(WindowMessage::MSG_RELAYOUT);
        EXPECT_TRUE(Pump([&] { return live.Key(118) == "Freq Domain"; }, 15000));

        // Key 109, the linear scale: the same top reads 50 %.
        live.d.ClickDlgItem(109);
        EXPECT_TRUE(Pump([&] { return p.Setting(Settings::kDisplayMode) == 1; }));
        live.Settle(3);
        EXPECT_EQ(mode->GetStatusText(), "Frequency Response: Amplitude(%) vs MHz");
        EXPECT_EQ(live.Key(107), "DispGain\n4");
        {
            const std::string text =
                live.MarkerAtHighest([](const std::string& t) { return t.find("dB") == std::string::npos; });
            ExpectPassBandTop(ReadFrequency(text, spacing, false), false, text);
        }
        live.d.ClickDlgItem(109);
        EXPECT_TRUE(Pump([&] { return p.Setting(Settings::kDisplayMode) == 0; }));

        // Key 118: the time domain, restarted; 1000 points of 0.02 us over 20 us. The
        // back wall's first echo reads at the plate's 10 mm.
        auto wallMm = [&] {
            return ReadoutMm(live.MarkerAtHighest(
                [&](const std::string& t) { return std::abs(ReadoutMm(t) - 10.0) <= HalfPointMm(p); }));
        };
        live.PressAndRestart(118);
        EXPECT_EQ(live.LastStart()[ResponseSetup::kDomain], 1);
        EXPECT_EQ(mode->PointCount(), 1000);
        EXPECT_EQ(live.Key(118), "Time Domain");
        EXPECT_TRUE(live.d.GetDlgItem(119)->IsWindowEnabled());
        EXPECT_EQ(mode->GetStatusText(), "Time Domain Testing: dB vs us (mm)");
        EXPECT_NEAR(wallMm(), sim::ResponsePiece::kThicknessMm, HalfPointMm(p)) << live.window.MarkerReadout(0);
        EXPECT_EQ(live.window.MarkerReadout(0).rfind("M1: -6.0 dB @ ", 0), 0u) << live.window.MarkerReadout(0);
        {
            const QImage image = GrabImage(live.d.Widget());
            SavePicture(image, "response_time_dark");
            const double us = 2 * sim::ResponsePiece::kThicknessMm / 5.893;
            const int x = graph.left + int(us / 20.0 * graph.Width() + 0.5);
            EXPECT_NEAR(Live::HighestTracePixel(image, graph, x, live.TraceColour()),
                        graph.top + graph.Height() * 6 / 100, 4);
        }

        // Key 119, 45 us: whole tens rounded up, 50 us; the labels carry the depths.
        live.PressAndRestart(119, Type("45"));
        EXPECT_EQ(live.asked.back(), "Enter Time Span in us:");
        EXPECT_EQ(live.LastStart()[ResponseSetup::kTimeSpanTens], 5);
        EXPECT_EQ(live.Key(119), "Time Span\n 50 us");
        EXPECT_EQ(mode->PointCount(), 2500);
        EXPECT_EQ(mode->AxisLabelTexts().at(1), "5 (14.7)");
        EXPECT_EQ(mode->AxisLabelTexts().back(), "50");
        EXPECT_NEAR(wallMm(), sim::ResponsePiece::kThicknessMm, HalfPointMm(p)) << live.window.MarkerReadout(0);
        live.PressAndRestart(119, Type("15"));
        EXPECT_EQ(live.LastStart()[ResponseSetup::kTimeSpanTens], 2);

        // Key 116, compression 1: the instrument samples at half the rate (F 2), so 500
        // points of 0.04 us; the wall stays at its depth.
        live.PressAndRestart(116, Type("1"));
        EXPECT_EQ(live.asked.back(), "Enter CMPR [0,2]:");
        EXPECT_EQ(live.LastStart()[ResponseSetup::kCompression], 1);
        EXPECT_EQ(p.Byte(ResponseSetup::kDivider), 2);
        EXPECT_EQ(mode->PointCount(), 500);
        EXPECT_EQ(live.Key(116), "CMPR\n1");
        EXPECT_NEAR(wallMm(), sim::ResponsePiece::kThicknessMm, HalfPointMm(p)) << live.window.MarkerReadout(0);

        // Back to the frequency domain at a 3 MHz centre: 0..6 MHz at 6.104 kHz per
        // point, the pass band's top still at 5 MHz.
        live.PressAndRestart(118);
        live.PressAndRestart(114, Type("3"));
        EXPECT_EQ(live.asked.back(), "Enter center frequency numerically or by Channel");
        EXPECT_EQ(ReadU16(&live.LastStart()[ResponseSetup::kCentreKhz]), 3000);
        EXPECT_EQ(live.Key(114), "Center Freq\n3.000 MHz");
        EXPECT_EQ(mode->PointCount(), 984);
        EXPECT_EQ(mode->AxisLabelTexts().back(), "6.000");
        {
            const std::string text =
                live.MarkerAtHighest([](const std::string& t) { return t.find("MHz") != std::string::npos; });
            ExpectPassBandTop(ReadFrequency(text, spacing / 2, true), true, text);
        }
    });
}

TEST_F(GrespLive, DeconvolutionCalibrationRunsThroughTheInstrumentsStates)
{
    RunInMode(HRESP_test::kModeId, [](Live& live, TestBase& base) {
        auto* mode = dynamic_cast<HRESP_test*>(&base);
        ASSERT_NE(mode, nullptr);
        DspCommandPacket& p = live.Packet();
        EXPECT_EQ(live.window.ModeTitleId(), 2530u);
        EXPECT_EQ(live.LastStart()[ResponseSetup::kRelativeSpan], 50);
        EXPECT_EQ(live.Key(115), "Span Ratio\n50 %");
        EXPECT_EQ(live.Key(119), "Cal State\n0");
        EXPECT_TRUE(live.d.GetDlgItem(115)->IsWindowEnabled());
        EXPECT_TRUE(live.d.GetDlgItem(119)->IsWindowEnabled());
        EXPECT_EQ(mode->GetResultText(), "");

        // Start a calibration: action 52 with one settings command, once; the instrument
        // works through states 1 and 2 to 3, which the mode follows from the key on.
        ValueTrail<uint8_t> states([mode] { return mode->CalibrationState(); });
        const size_t commands = CommandsWithCode(live.dsp, CommandCode::kApplySetup).size();
        live.steps.push_back(Pick(0));
        live.d.ClickDlgItem(119);
        EXPECT_EQ(live.lists.back().size(), 2u);
        EXPECT_EQ(live.lists.back()[0], "Start or cancel cal");
        EXPECT_TRUE(Pump([&] { return CommandsWithCode(live.dsp, CommandCode::kApplySetup).size() == commands + 1; }));
        if (CommandsWithCode(live.dsp, CommandCode::kApplySetup).size() == commands + 1) {
            EXPECT_EQ(CommandsWithCode(live.dsp, CommandCode::kApplySetup).back()[ResponseSetup::kAction],
                      HRESP_test::kStartOrCancel);
        }
        EXPECT_TRUE(Pump([&] { return states.Last() == 3; }, 20000));
        states.Stop();
        EXPECT_EQ(states.Values(), (std::vector<uint8_t>{0, 1, 2, 3}));
        EXPECT_EQ(p.Byte(ResponseSetup::kAction), 0) << "the request does not travel again";
        EXPECT_TRUE(Pump([&] { return live.Key(119) == "Cal State\n3"; }));
        EXPECT_TRUE(Pump([&] { return mode->GetResultText() == "R=0.9812, EVM=2.75 %"; })) << mode->GetResultText();
        EXPECT_TRUE(Pump([&] { return mode->TraceMode() == TestBase::kTwoTraces; }));
        live.Settle(2);
        EXPECT_EQ(live.LastStart()[ResponseSetup::kAction], 0);

        // The picture: the reference trace stands at -6 dB over the middle half (the 50 %
        // window) and at -40 dB outside it.
        const CRect graph = mode->MainGraph();
        for (int scheme = 0; scheme < 2; ++scheme) {
            if (scheme == 1) {
                live.window.ToggleColorScheme();
                EXPECT_TRUE(Redrawn(live.window));
            }
            const QImage image = GrabImage(live.d.Widget());
            SavePicture(image, scheme == 0 ? "deconvolution_dark" : "deconvolution_bright");
            const QRgb reference = live.TraceColour(1);
            EXPECT_NEAR(Live::HighestTracePixel(image, graph, graph.left + graph.Width() / 2, reference),
                        graph.top + graph.Height() * 6 / 100, 3)
                << "scheme " << scheme;
            EXPECT_NEAR(Live::HighestTracePixel(image, graph, graph.left + graph.Width() / 8, reference),
                        graph.top + graph.Height() * 40 / 100, 3)
                << "scheme " << scheme;
        }
        live.window.ToggleColorScheme();
        Pump([] { return false; }, 100);
        g_uiLanguage = 1;
        live.window.PostWindowMessage(WindowMessage::MSG_RELAYOUT);
        EXPECT_TRUE(Pump([&] { return live.Key(119) == "校准状态\n3"; }, 15000)) << live.Key(119);
        Pump([] { return false; }, 300);
        SavePicture(GrabImage(live.d.Widget()), "deconvolution_dark_zh");
        g_uiLanguage = 0;
        live.window.PostWindowMessage(WindowMessage::MSG_RELAYOUT);
        EXPECT_TRUE(Pump([&] { return live.Key(119) == "Cal State\n3"; }, 15000));

        // Calibrated, the menu also offers to save: action 69, one save in the flash.
        live.steps.push_back(Pick(2));
        live.d.ClickDlgItem(119);
        EXPECT_EQ(live.lists.back().size(), 3u);
        EXPECT_EQ(live.lists.back()[2], "Save cal to flash");
        EXPECT_TRUE(Pump([&] { return live.dsp.CalibrationSaves() == 1; }));

        // Key 115, 30 %: a restart with the new window; the calibration stays in force
        // and the reference follows the narrower window.
        live.PressAndRestart(115, Type("30"));
        EXPECT_EQ(live.asked.back(), "Enter Relative Span [10,90]:");
        EXPECT_EQ(live.LastStart()[ResponseSetup::kRelativeSpan], 30);
        EXPECT_EQ(live.Key(115), "Span Ratio\n30 %");
        EXPECT_TRUE(Pump([&] { return mode->TraceMode() == TestBase::kTwoTraces; }));
        live.Settle(2);
        {
            const QImage image = GrabImage(live.d.Widget());
            const QRgb reference = live.TraceColour(1);
            // 30 % of the width around the middle: a quarter in is outside it now.
            EXPECT_NEAR(Live::HighestTracePixel(image, graph, graph.left + graph.Width() / 4, reference),
                        graph.top + graph.Height() * 40 / 100, 3);
            EXPECT_NEAR(Live::HighestTracePixel(image, graph, graph.left + graph.Width() / 2, reference),
                        graph.top + graph.Height() * 6 / 100, 3);
        }

        // Starting again forgets the figures at once; a second start while the
        // instrument works cancels it, and reading the flash brings state 3 back at once.
        live.steps.push_back(Pick(0));
        live.d.ClickDlgItem(119);
        EXPECT_EQ(mode->GetResultText(), "");
        EXPECT_TRUE(Pump([&] { return live.dsp.CalibrationState() == 1; }));
        EXPECT_TRUE(Pump([&] { return mode->TraceMode() == TestBase::kSingleTrace; }));
        live.steps.push_back(Pick(0));
        live.d.ClickDlgItem(119);
        EXPECT_TRUE(Pump([&] { return mode->CalibrationState() == 0; }));
        live.steps.push_back(Pick(1));
        live.d.ClickDlgItem(119);
        EXPECT_EQ(live.lists.back()[1], "Read cal from flash");
        EXPECT_TRUE(Pump([&] { return mode->CalibrationState() == 3; }));
        EXPECT_TRUE(Pump([&] { return mode->GetResultText() == "R=0.9812, EVM=2.75 %"; }));
    });
}

// A centre of 0 on key 114 is held at the lowest centre whose span holds a point for each
// of the graph's ten divisions at the instrument's spacing (12.207 kHz): 62 kHz. The
// instrument is started with it and the graph draws its trace.
TEST_F(GrespLive, ACentreOfZeroIsHeldWhereTheTraceCanBeDrawn)
{
    RunInMode(GRESP_test::kModeId, [](Live& live, TestBase& base) {
        live.PressAndRestart(114, Type("0"));
        EXPECT_EQ(ReadU16(&live.LastStart()[ResponseSetup::kCentreKhz]), 62);
        EXPECT_EQ(live.Key(114), "Center Freq\n0.062 MHz");
        EXPECT_EQ(base.PointCount(), 11) << "0..124 kHz at 12.207 kHz per point";
        const uint32_t redraws = live.window.RedrawsRequested();
        EXPECT_TRUE(Pump([&] { return live.window.RedrawsRequested() >= redraws + 5; }, 10000))
            << "the results are drawn";
        EXPECT_EQ(live.window.StatusText(), "Running");
    });
}
