// The nonlinear ultrasound test in the operator's window against the simulated ultrasonic
// instrument: chosen from the mode menu, it shows the two tones and their third-order
// products about the tone; the automatic markers stand on them at the levels the
// instrument modelled, the result word reads as sent, the automatic frequency search runs
// through its states into the spacing the instrument found, and the spacing, test-kind and
// tone keys reach the instrument with the bits the mode writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "core/CommandCode.h"
#include "core/DefaultSettingsImage.h"
#include "core/DisplayState.h"
#include "core/TestBase.h"
#include "core/TextFormat.h"
#include "core/WindowMessages.h"
#include "modes/ModeFactories.h"
#include "modes/ultrasonic/US_IMD3_test.h"
#include "platform/ByteOrder.h"
#include "resources/UiGlobals.h"
#include "sim/IntermodulationModel.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/ValueTrail.h"
#include "ui/Display_Dlg.h"

namespace fs = std::filesystem;

namespace {
QRgb RgbOf(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The run the instrument plans for a start packet.
sim::IntermodulationRun RunOf(const std::vector<uint8_t>& start)
{
    std::array<uint8_t, 128> setup{};
    std::copy_n(start.begin() + 24, setup.size(), setup.begin());
    return sim::PlanIntermodulation(setup);
}

// The read-out of marker m at trace point i as the instrument's spacing gives it.
std::string Readout(int m, double db, uint32_t point, const sim::IntermodulationRun& run)
{
    return FormatText("M%d: %.1fdB @ %.6fMHz", m + 1, db, double(point + run.indexOffset) * run.khzPerPoint * 0.001);
}
} // namespace

class Imd3Live : public LiveModeTest {
protected:
    Imd3Live() : LiveModeTest({1, true}) {}
};

TEST_F(Imd3Live, ProductsSearchAndKeysFollowTheInstrument)
{
    g_imdToneKhz = 2000; // as a run begins
    g_imdSpacingKhz = 100;
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        auto text = [&](int key) { return d.GetDlgItem(key)->GetWindowText(); };
        auto autoMarkers = [&] {
            steps.push_back(Pick(8));
            d.ClickDlgItem(121);
            Settle(2);
        };
        // Marker m reads `expected` once the paints after the automatic markers read it.
        auto expectReadout = [&](int m, const std::string& expected) {
            EXPECT_TRUE(Pump([&] { return window.MarkerReadout(m) == expected; }, 15000))
                << "marker " << m + 1 << ": " << window.MarkerReadout(m) << ", expected " << expected;
        };

        size_t starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        bool offered = false;
        steps.push_back([&](CDialog& menu) {
            offered = menu.GetDlgItem(kSelectionFirstKeyId + US_IMD3_test::kModeId)->IsWindowEnabled();
            return Pick(US_IMD3_test::kModeId)(menu);
        });
        d.ClickDlgItem(120);
        EXPECT_TRUE(offered);
        EXPECT_TRUE(Pump([&] { return dynamic_cast<US_IMD3_test*>(window.Mode()) != nullptr; }));
        auto* mode = dynamic_cast<US_IMD3_test*>(window.Mode());
        if (!mode)
            return;
        Restarted(starts);
        EXPECT_EQ(window.ModeTitleId(), 2518u);
        auto start = CommandsWithCode(*dsp, CommandCode::kStart).back();
        // Tone 2000 kHz, the IMD3 test, half the tone shown, tones 100 kHz apart.
        EXPECT_EQ(start[2], 2);
        EXPECT_EQ(ReadU32(&start[24]), 2000u | (1u << 15) | (1u << 17) | (100u << 19));
        sim::IntermodulationRun run = RunOf(start);
        EXPECT_EQ(mode->PointCount(), run.points);
        EXPECT_EQ(mode->SpanKhz(), 1000);
        EXPECT_TRUE(Pump([&] { return mode->GetResultText() == "gamma=0.8000, IMD3=40.0dB"; }, 15000))
            << mode->GetResultText();
        EXPECT_EQ(text(114), "Center Freq\n2.000 MHz");
        EXPECT_EQ(text(116), "Freq Spacing\n100 kHz");
        EXPECT_EQ(text(118), "Auto Freq Srch");
        EXPECT_EQ(text(119), "IMD3 mode");
        EXPECT_EQ(text(115), "RBW scale ctrl\n0");

        // The automatic markers: both tones at -20 dB, the products 40 dB below.
        autoMarkers();
        auto points = sim::ProductPoints(run, 100);
        expectReadout(0, Readout(0, -20, points[0], run));
        expectReadout(1, Readout(1, -20, points[1], run));
        expectReadout(2, Readout(2, -60, points[2], run));
        expectReadout(3, Readout(3, -60, points[3], run));
        expectReadout(6, FormatText("df: %.3f kHz; dy: 0.0 dB", double(points[1] - points[0]) * run.khzPerPoint));

        // Pictures: the lower tone two divisions down, its product six.
        for (int scheme = 0; scheme < 2; ++scheme) {
            if (scheme == 1) {
                window.ToggleColorScheme();
                EXPECT_TRUE(Redrawn(window));
            }
            const QImage image = GrabImage(d.Widget());
            SavePicture(image, scheme == 0 ? "intermodulation_dark" : "intermodulation_bright");
            const QRgb trace = RgbOf(g_drawColors.trace[window.TraceColorIndex() % 3]);
            const CRect graph = mode->MainGraph();
            auto highest = [&](uint32_t point) {
                const int x = graph.left + int(double(point) * graph.Width() / (run.points - 1) + 0.5);
                int top = graph.bottom;
                for (int xi = x - 2; xi <= x + 2; ++xi)
                    for (int y = graph.top; y < graph.bottom; ++y)
                        if (image.pixel(xi, y) == trace) {
                            top = std::min(top, y);
                            break;
                        }
                return top;
            };
            EXPECT_NEAR(highest(points[0]), graph.top + graph.Height() * 2 / 10, 3) << scheme;
            EXPECT_NEAR(highest(points[2]), graph.top + graph.Height() * 6 / 10, 3) << scheme;
        }
        window.ToggleColorScheme();
        Pump([] { return false; }, 100);
        g_uiLanguage = 1;
        window.PostWindowMessage(WindowMessage::MSG_RELAYOUT);
        EXPECT_TRUE(Pump([&] { return text(119) == "三阶互调模式"; }, 15000)) << text(119);
        Redrawn(window);
        SavePicture(GrabImage(d.Widget()), "intermodulation_dark_zh");
        g_uiLanguage = 0;
        window.PostWindowMessage(WindowMessage::MSG_RELAYOUT);
        EXPECT_TRUE(Pump([&] { return text(119) == "IMD3 mode"; }, 15000)) << text(119);

        // Key 118: command 5 with the search bit; the instrument searches (the spacing
        // moving on key 116), reports the offset, then measures at the spacing it found.
        // The result texts and the spacing the mode takes from them are followed from the
        // key on.
        ValueTrail<std::string> seen([mode] { return mode->GetResultText(); });
        ValueTrail<uint32_t> spacings([&window] { return window.Packet().SetupSetting(ImdSetup::kSpacingKhz); });
        const size_t applied = CommandsWithCode(*dsp, CommandCode::kApplySetup).size();
        d.ClickDlgItem(118);
        EXPECT_TRUE(Pump([&] { return CommandsWithCode(*dsp, CommandCode::kApplySetup).size() > applied; }));
        EXPECT_EQ(ReadU32(&CommandsWithCode(*dsp, CommandCode::kApplySetup).back()[32]) >> 7 & 1, 1u);
        const uint32_t found = sim::BestSpacingKhz(2000);
        EXPECT_TRUE(Pump([&] { return seen.Values().size() >= 4; }, 20000));
        seen.Stop();
        spacings.Stop();
        EXPECT_EQ(seen.Values(), (std::vector<std::string>{"gamma=0.8000, IMD3=40.0dB", "Searching for frequencies",
                                                           "df=12.34 kHz", "gamma=0.8000, IMD3=40.0dB"}));
        EXPECT_GT(spacings.Values().size(), 2u) << "the spacing moves while it searches";
        EXPECT_EQ(spacings.Last(), found);
        EXPECT_TRUE(Pump([&] { return text(116) == FormatText("Freq Spacing\n%u kHz", found); })) << text(116);
        autoMarkers();
        points = sim::ProductPoints(run, found);
        expectReadout(2, Readout(2, -60, points[2], run));

        // Key 116: cancelled, command 5 still goes out; 80 kHz clears the search bit and
        // the instrument measures at it, without a restart.
        starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        size_t sent = CommandsWithCode(*dsp, CommandCode::kApplySetup).size();
        steps.push_back(Cancel());
        d.ClickDlgItem(116);
        EXPECT_EQ(asked.back(), "Enter test objects rough thickness in mm:");
        EXPECT_TRUE(Pump([&] { return CommandsWithCode(*dsp, CommandCode::kApplySetup).size() > sent; }));
        Settle(20); // the search the bit asked for again
        sent = CommandsWithCode(*dsp, CommandCode::kApplySetup).size();
        steps.push_back(Type("80"));
        d.ClickDlgItem(116);
        EXPECT_TRUE(Pump([&] { return CommandsWithCode(*dsp, CommandCode::kApplySetup).size() > sent; }));
        {
            const auto apply = CommandsWithCode(*dsp, CommandCode::kApplySetup).back();
            EXPECT_EQ(ReadU32(&apply[24]) >> 19, 80u);
            EXPECT_EQ(ReadU32(&apply[32]) >> 7 & 1, 0u);
        }
        Settle(3);
        autoMarkers();
        points = sim::ProductPoints(run, 80);
        expectReadout(3, Readout(3, -60, points[3], run));
        EXPECT_EQ(CommandsWithCode(*dsp, CommandCode::kStart).size(), starts);

        // Key 119: resonance (no figure, no spacing key), then HD2 with its products.
        starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        d.ClickDlgItem(119);
        Restarted(starts);
        EXPECT_EQ((ReadU32(&CommandsWithCode(*dsp, CommandCode::kStart).back()[24]) >> 15) & 3, 2u);
        EXPECT_TRUE(Pump([&] { return mode->GetResultText() == "No measurable results"; }, 15000));
        EXPECT_FALSE(d.GetDlgItem(116)->IsWindowEnabled());
        starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        d.ClickDlgItem(119);
        Restarted(starts);
        EXPECT_EQ(text(119), "HD2 mode");
        EXPECT_TRUE(d.GetDlgItem(116)->IsWindowEnabled());
        EXPECT_TRUE(Pump([&] { return mode->GetResultText() == "beta=1.2345, IMD2=45.0dB"; }, 15000))
            << mode->GetResultText();
        start = CommandsWithCode(*dsp, CommandCode::kStart).back();
        run = RunOf(start);
        autoMarkers();
        points = sim::ProductPoints(run, 80);
        expectReadout(1, Readout(1, -65, points[1], run));
        EXPECT_EQ(window.MarkerStateOf(3), CVKAHXTDlg::kMarkerOff) << "no fourth product";

        // Key 114, 3 MHz: a restart with the tone in bits 0..14, the kind kept.
        starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        steps.push_back(Type("3"));
        d.ClickDlgItem(114);
        Restarted(starts);
        EXPECT_EQ(ReadU32(&CommandsWithCode(*dsp, CommandCode::kStart).back()[24]) & 0x1FFFF, 3000u);
        EXPECT_EQ(text(114), "Center Freq\n3.000 MHz");
        EXPECT_EQ(mode->SpanKhz(), 1500);
        EXPECT_TRUE(steps.empty());
    });
}

// The linear scale (key 109): the instrument sends the amplitude in percent of its 0 dB
// full scale times the display gain, so both tones stand above 0 on the graph at the
// height they read, and the products, 40 dB lower, lie near 0.
TEST_F(Imd3Live, TheLinearScaleShowsTheTonesAboveZero)
{
    g_imdToneKhz = 2000;
    g_imdSpacingKhz = 100;
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        const size_t starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        steps.push_back(Pick(US_IMD3_test::kModeId));
        d.ClickDlgItem(120);
        EXPECT_TRUE(Pump([&] { return dynamic_cast<US_IMD3_test*>(window.Mode()) != nullptr; }));
        auto* mode = dynamic_cast<US_IMD3_test*>(window.Mode());
        if (!mode)
            return;
        Restarted(starts);
        const sim::IntermodulationRun run = RunOf(CommandsWithCode(*dsp, CommandCode::kStart).back());
        const auto points = sim::ProductPoints(run, 100);

        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        d.ClickDlgItem(109);
        EXPECT_TRUE(Pump([&] { return window.Packet().Setting(Settings::kDisplayMode) == 1; }));
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(109)->GetWindowText() == "Linear Scale"; }));
        EXPECT_EQ(mode->GetStatusText(), "IMD Spectrum Analyzer: Amplitude(%) vs MHz");
        Settle(4);
        const uint32_t displayGain = window.Packet().Setting(Settings::kDigitalGain);
        const double tonePercent = std::min(100.0, 10.0 * std::max(1u, displayGain) / 4.0); // -20 dB of 0 dB
        const double productPercent = tonePercent / 100.0;                                   // 40 dB lower
        EXPECT_TRUE(Pump([&] {
            const auto& v = mode->DecodedValues();
            return v.size() > points[1] && std::abs(v[points[0]] * 0.01 - tonePercent) < 0.5 &&
                   std::abs(v[points[1]] * 0.01 - tonePercent) < 0.5;
        })) << "tone reads " << mode->DecodedValues()[points[0]] * 0.01 << ", expected " << tonePercent;
        EXPECT_NEAR(mode->DecodedValues()[points[2]] * 0.01, productPercent, 0.5);
        EXPECT_NEAR(mode->DecodedValues()[5] * 0.01, 0.0, 0.5) << "the noise lies on 0";

        // The automatic markers read the tones' percent, without a unit.
        steps.push_back(Pick(8));
        d.ClickDlgItem(121);
        Settle(2);
        const std::string at = FormatText(" @ %.6fMHz", double(points[0] + run.indexOffset) * run.khzPerPoint * 0.001);
        EXPECT_TRUE(Pump([&] { return window.MarkerReadout(0).find(at) != std::string::npos; })) << window.MarkerReadout(0);
        double read = -1;
        EXPECT_EQ(std::sscanf(window.MarkerReadout(0).c_str(), "M1: %lf @", &read), 1) << window.MarkerReadout(0);
        EXPECT_NEAR(read, tonePercent, 0.45) << window.MarkerReadout(0);

        // The picture: each tone's peak stands at its percent of the linear graph, whose
        // top is the scale's range (units a division x 10 divisions) and bottom 0.
        EXPECT_TRUE(Redrawn(window));
        const QImage image = GrabImage(d.Widget());
        SavePicture(image, "intermodulation_linear");
        const QRgb trace = RgbOf(g_drawColors.trace[window.TraceColorIndex() % 3]);
        const CRect graph = mode->MainGraph();
        const double range = g_levelScale.load() * 10.0;
        for (uint32_t point : {points[0], points[1]}) {
            const int x = graph.left + int(double(point) * graph.Width() / (run.points - 1) + 0.5);
            int top = graph.bottom;
            for (int xi = x - 2; xi <= x + 2; ++xi)
                for (int y = graph.top; y < graph.bottom; ++y)
                    if (image.pixel(xi, y) == trace) {
                        top = std::min(top, y);
                        break;
                    }
            const int expected = graph.top + int(graph.Height() * (1.0 - std::min(tonePercent, range) / range));
            EXPECT_NEAR(top, expected, 4) << "point " << point;
            EXPECT_LT(top, graph.bottom - graph.Height() / 20) << "above 0";
        }
    });
}

// A tone of 0 on key 114 is held at the lowest tone whose span (half the tone) covers a kHz
// for each of the graph's ten divisions: 20 kHz. The instrument is started with it, fills
// the span with points and the graph draws them.
TEST_F(Imd3Live, AToneOfZeroIsHeldWhereTheTraceCanBeDrawn)
{
    g_imdToneKhz = 2000;
    g_imdSpacingKhz = 100;
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        size_t starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        steps.push_back(Pick(US_IMD3_test::kModeId));
        d.ClickDlgItem(120);
        EXPECT_TRUE(Pump([&] { return dynamic_cast<US_IMD3_test*>(window.Mode()) != nullptr; }));
        auto* mode = dynamic_cast<US_IMD3_test*>(window.Mode());
        if (!mode)
            return;
        Restarted(starts);
        starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        steps.push_back(Type("0"));
        d.ClickDlgItem(114);
        Restarted(starts);
        EXPECT_EQ(ReadU32(&CommandsWithCode(*dsp, CommandCode::kStart).back()[24]) & 0x7FFF, 20u);
        EXPECT_EQ(d.GetDlgItem(114)->GetWindowText(), "Center Freq\n0.020 MHz");
        EXPECT_EQ(mode->SpanKhz(), 10);
        EXPECT_GT(mode->PointCount(), 100);
        const uint32_t redraws = window.RedrawsRequested();
        EXPECT_TRUE(Pump([&] { return window.RedrawsRequested() >= redraws + 5; }, 10000)) << "the results are drawn";
        EXPECT_TRUE(steps.empty());
    });
}
