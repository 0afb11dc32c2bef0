// The capacitor and impedance test in the operator's window against the simulated
// ultrasonic instrument: chosen from the mode menu, its keys reach the instrument with the
// bytes the mode writes, the calibration runs through the instrument's states, and the
// capacitance, dissipation and impedance read-outs are the simulated capacitor's. The
// pictures of both colour schemes show the capacitance between its tolerance lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <set>

#include <QPainter>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "core/CommandCode.h"
#include "core/DisplayState.h"
#include "core/TextFormat.h"
#include "core/WindowMessages.h"
#include "modes/ModeFactories.h"
#include "modes/ultrasonic/Gain_Resp_test.h"
#include "platform/gui/DeviceContext.h"
#include "platform/gui/Window.h"
#include "platform/ByteOrder.h"
#include "resources/UiGlobals.h"
#include "sim/CapacitorModel.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"
#include "ui/Display_Dlg.h"
#include "ui/Multi_Entry_Dlg.h"
#include "ui/UiFonts.h"

namespace fs = std::filesystem;

namespace {

using namespace CapacitorSetup;

// The value and MHz of a marker read-out ("M1: 34.5dB @ 0.030000MHz", "M1: 99.261 nF @ ...").
bool ParseReadout(const std::string& text, double& value, double& mhz)
{
    const size_t colon = text.find(": "), at = text.find(" @ ");
    if (colon == std::string::npos || at == std::string::npos)
        return false;
    return std::sscanf(text.c_str() + colon + 2, "%lf", &value) == 1 &&
           std::sscanf(text.c_str() + at + 3, "%lfMHz", &mhz) == 1;
}

// The four lines the instrument's figures give for these points, as the operator reads them.
std::string ExpectedLines(const std::array<int, 4>& khz, bool serial)
{
    std::string text;
    for (int f : khz) {
        const double c = double(float(serial ? sim::SeriesCapacitanceUf(f) : sim::ParallelCapacitanceUf(f))) * 1000.0;
        const double d = float(sim::Dissipation(f));
        text += FormatText(f < 1000 ? "%s=%.2f nF, D=%.3f @%5d kHz\n" : "%s=%.2f nF, D=%.3f @%d kHz\n",
                           serial ? "Cs" : "Cp", c, d, f);
    }
    return text;
}

// The rows of a picture column where a colour is drawn near a row.
bool ColourNear(const QImage& image, int x, int y, QRgb colour, int tolerance)
{
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -tolerance; dy <= tolerance; ++dy)
            if (image.pixel(x + dx, y + dy) == colour)
                return true;
    return false;
}

QRgb PenColour(int index)
{
    const COLORREF pen = g_drawColors.trace[((index % 3) + 3) % 3];
    return qRgb(GetRValue(pen), GetGValue(pen), GetBValue(pen));
}
} // namespace

class GainRespLive : public LiveModeTest {
protected:
    GainRespLive() : LiveModeTest({1, true}) {}
    void TearDown() override
    {
        LiveModeTest::TearDown();
        g_layoutOffset = 0;
    }
    int Answer(CDialog& d) override
    {
        if (steps.empty() && guiType >= 400 && dynamic_cast<Display_Dlg*>(&d))
            return IDCANCEL; // the embedded build's start-up caution
        return LiveModeTest::Answer(d);
    }
};

TEST_F(GainRespLive, CapacitorFiguresAndCalibrationAgainstTheSimulatedInstrument)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        DspCommandPacket& p = window.Packet();
        // Marker 1 on the highest point, read once the paint has placed it.
        auto markerAtHighest = [&](double& value, double& mhz) {
            if (window.MarkerStateOf(0) != CVKAHXTDlg::kMarkerOff)
                d.ClickDlgItem(122);
            d.ClickDlgItem(122);
            Pump([&] { return ParseReadout(window.MarkerReadout(0), value, mhz); }, 2000);
            Settle(2);
            return ParseReadout(window.MarkerReadout(0), value, mhz);
        };
        // The command 5 datagrams that carried a request, and the request byte after them.
        auto requestSent = [&](uint8_t action) {
            const bool sent = Pump([&] {
                for (const auto& c : CommandsWithCode(*dsp, CommandCode::kApplySetup))
                    if (c[kAction] == action)
                        return true;
                return false;
            });
            EXPECT_TRUE(Pump([&] { return p.Code() == 0 && p.Byte(kAction) == 0; })) << "the request is sent once";
            return sent;
        };

        // The mode menu's ETS item, offered, starts the capacitor test.
        size_t starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        bool offered = false;
        steps.push_back([&](CDialog& menu) {
            offered = menu.GetDlgItem(kSelectionFirstKeyId + 6)->IsWindowEnabled();
            return Pick(6)(menu);
        });
        d.ClickDlgItem(120);
        EXPECT_TRUE(offered);
        EXPECT_EQ(lists.back().at(6), "ETS Test");
        EXPECT_TRUE(Pump([&] { return dynamic_cast<Gain_Resp_test*>(window.Mode()) != nullptr; }));
        auto* mode = dynamic_cast<Gain_Resp_test*>(window.Mode());
        if (!mode)
            return;
        Restarted(starts);
        EXPECT_EQ(p.ModeId(), 6);
        EXPECT_EQ(window.ModeTitleId(), 2522u);
        {
            const auto start = CommandsWithCode(*dsp, CommandCode::kStart).back();
            EXPECT_EQ(start[2], 6);
            EXPECT_EQ(ReadU16(&start[kHalfSpanKhz]), 5000);
            EXPECT_EQ(start[kRate], 10);
            EXPECT_EQ(start[kFirstPoint], 3);
            EXPECT_EQ(start[kAction], 0);
            EXPECT_EQ(ReadU16(&start[kPointsKhz + 6]), 2000);
        }
        // 10 kHz a point from 30 kHz to 10 MHz.
        EXPECT_EQ(mode->PointCount(), 998);
        EXPECT_EQ(d.GetDlgItem(114)->GetWindowText(), "Impedance\nMode");
        EXPECT_EQ(d.GetDlgItem(115)->GetWindowText(), "Span\n10 MHz");
        EXPECT_EQ(d.GetDlgItem(116)->GetWindowText(), "Mask OFF");
        EXPECT_EQ(d.GetDlgItem(118)->GetWindowText(), "Ideal Cap Val\n100 nF");
        EXPECT_EQ(d.GetDlgItem(119)->GetWindowText(), "Cal/Config");
        EXPECT_FALSE(d.GetDlgItem(107)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(108)->IsWindowEnabled());
        EXPECT_EQ(mode->GetStatusText(), "Impedance Spectrum: log10(|Zx|) vs MHz");
        EXPECT_EQ(mode->GetResultText(), "Needs cal first!");

        // The impedance is highest at the first point: |Z| of the capacitor at 30 kHz,
        // within the result's level step.
        double value = 0, mhz = 0;
        EXPECT_TRUE(markerAtHighest(value, mhz)) << window.MarkerReadout(0);
        EXPECT_NEAR(value, 20 * std::log10(sim::ImpedanceOhm(30)), 0.25) << window.MarkerReadout(0);
        EXPECT_DOUBLE_EQ(mhz, 0.03);
        SavePicture(GrabImage(d.Widget()), "capacitor_test_impedance");

        // Calibrate: command 5 with request 52; the instrument calibrates over a few
        // results, and then reports the figures of its capacitor at the four points.
        std::set<sim::CapacitorInstrument::State> states;
        steps.push_back(Pick(2));
        d.ClickDlgItem(119);
        EXPECT_EQ(lists.back(), (std::vector<std::string>{"Change to Parallel Circuit Model",
                                                          "Change Cx-D frequency points", "Calibrate"}));
        EXPECT_TRUE(requestSent(kCalibrate));
        EXPECT_TRUE(Pump([&] {
            const auto state = dsp->Capacitor().CalibrationState();
            states.insert(state);
            return state == sim::CapacitorInstrument::State::kCalibrated;
        }));
        EXPECT_TRUE(states.count(sim::CapacitorInstrument::State::kCalibrating));
        const std::string serialLines = ExpectedLines({100, 500, 1000, 2000}, true);
        EXPECT_TRUE(Pump([&] { return mode->GetResultText() == serialLines; })) << mode->GetResultText();

        // New Cx-D points: 50 and 4000 kHz in F1 and F4, command 5 with request 118.
        steps.push_back(Pick(1));
        steps.push_back([](CDialog& entry) {
            entry.ClickDlgItem(kEntryFirstKeyId);
            entry.ClickDlgItem(kEntryFirstKeyId + 3);
            entry.ClickDlgItem(kEntryOkId);
            return entry.ModalResult();
        });
        steps.push_back(Type("50"));
        steps.push_back(Type("4000"));
        d.ClickDlgItem(119);
        EXPECT_TRUE(requestSent(kNewPoints));
        EXPECT_EQ(ReadU16(&CommandsWithCode(*dsp, CommandCode::kApplySetup).back()[kPointsKhz]), 50);
        const std::string newPoints = ExpectedLines({50, 500, 1000, 4000}, true);
        EXPECT_TRUE(Pump([&] { return mode->GetResultText() == newPoints; })) << mode->GetResultText();

        // The parallel model: byte 34 cleared, request 103, and Cp = Cs / (1 + D^2).
        steps.push_back(Pick(0));
        d.ClickDlgItem(119);
        EXPECT_TRUE(requestSent(kToggleModel));
        EXPECT_EQ(CommandsWithCode(*dsp, CommandCode::kApplySetup).back()[kModel], 0);
        const std::string parallelLines = ExpectedLines({50, 500, 1000, 4000}, false);
        EXPECT_TRUE(Pump([&] { return mode->GetResultText() == parallelLines; })) << mode->GetResultText();

        // The capacitance display: request 171 with the scale code for 100 nF (6) in the
        // settings words of the same command.
        d.ClickDlgItem(114);
        EXPECT_TRUE(requestSent(kDisplayKindChanged));
        EXPECT_EQ((ReadU32(&CommandsWithCode(*dsp, CommandCode::kApplySetup).back()[4]) >> 16) & 0x1F, 6u);
        EXPECT_EQ(d.GetDlgItem(114)->GetWindowText(), "Capacitance\nMode");
        EXPECT_TRUE(d.GetDlgItem(107)->IsWindowEnabled());
        EXPECT_EQ(mode->GetStatusText(), "Capacitance Response: log10(C_uF) vs MHz");

        // Key 107: the top of the graph at 0 in log10(uF).
        steps.push_back(Pick(6));
        d.ClickDlgItem(107);
        EXPECT_EQ(asked.back(), "Select Y-max value in log10(uF)");
        EXPECT_EQ(d.GetDlgItem(107)->GetWindowText(), "Reference Level\n0.0\nlog10(uF)");
        Settle(3);
        EXPECT_TRUE(markerAtHighest(value, mhz)) << window.MarkerReadout(0);
        EXPECT_NEAR(value, std::log10(sim::ParallelCapacitanceUf(30)), 0.05) << window.MarkerReadout(0);

        // Key 116: the tolerance band at 200 % and 50 % of 100 nF. The picture holds the
        // capacitance two divisions down (0.1 uF at 20 level units a decade) between its
        // lines at 1.4 and 2.6 divisions, in both colour schemes.
        d.ClickDlgItem(122); // marker off: the picture shows the lines alone
        d.ClickDlgItem(116);
        EXPECT_EQ(d.GetDlgItem(116)->GetWindowText(), "Mask ON");
        Settle(3);
        {
            const CRect graph = mode->MainGraph();
            const int x = graph.left + graph.Width() / 2;
            const double perUnit = graph.Height() / 100.0; // ten divisions of 10 units
            const int traceY = graph.top + int(std::lround(-20 * std::log10(sim::ParallelCapacitanceUf(5000)) * perUnit));
            const int upperY = graph.top + int(std::lround(14.0 * perUnit));
            const int lowerY = graph.top + int(std::lround(26.0 * perUnit));
            for (int scheme = 0; scheme < 2; ++scheme) {
                if (scheme == 1) {
                    window.ToggleColorScheme();
                    Pump([] { return false; }, 300);
                }
                const QImage image = GrabImage(d.Widget());
                SavePicture(image, scheme == 0 ? "capacitor_test_dark" : "capacitor_test_bright");
                const int c = window.TraceColorIndex();
                EXPECT_TRUE(ColourNear(image, x, traceY, PenColour(c), 2)) << "scheme " << scheme;
                EXPECT_TRUE(ColourNear(image, x, upperY, PenColour(c + 1), 2)) << "scheme " << scheme;
                EXPECT_TRUE(ColourNear(image, x, lowerY, PenColour(c + 2), 2)) << "scheme " << scheme;
                EXPECT_FALSE(ColourNear(image, x, (upperY + traceY) / 2, PenColour(c + 1), 3)) << "scheme " << scheme;
                EXPECT_EQ(image.pixel(graph.left + 3, graph.bottom - 3), scheme == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
            }
            window.ToggleColorScheme();
            Pump([] { return false; }, 100);
            // The captions in Chinese from the string table.
            g_uiLanguage = 1;
            window.PostWindowMessage(WindowMessage::MSG_RELAYOUT);
            EXPECT_TRUE(Pump([&] { return d.GetDlgItem(114)->GetWindowText() == "电容\n模式"; }, 2000))
                << d.GetDlgItem(114)->GetWindowText();
            EXPECT_EQ(d.GetDlgItem(116)->GetWindowText(), "容差带 开");
            EXPECT_EQ(d.GetDlgItem(118)->GetWindowText(), "标称电容值\n100 nF");
            Pump([] { return false; }, 300);
            SavePicture(GrabImage(d.Widget()), "capacitor_test_dark_zh");
            g_uiLanguage = 0;
            window.PostWindowMessage(WindowMessage::MSG_RELAYOUT);
            Pump([&] { return d.GetDlgItem(114)->GetWindowText() == "Capacitance\nMode"; }, 2000);
        }

        // Key 109: the linear scale (command 20). The kind cannot change there.
        d.ClickDlgItem(109);
        EXPECT_TRUE(Pump([&] { return mode->LinearScale(); }));
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(107)->GetWindowText() == "Y-max\n1 uF"; }))
            << d.GetDlgItem(107)->GetWindowText();
        EXPECT_EQ(mode->GetStatusText(), "Capacitance Response: C_uF vs MHz");
        steps.push_back(Acknowledge());
        d.ClickDlgItem(114);
        EXPECT_EQ(asked.back(), "Change Linear Scale to Log Scale first using left 3rd button!");
        EXPECT_TRUE(mode->Capacitance());
        // Y-max 100 nF: command 11 with decade 5, and the read-out in nF.
        steps.push_back(Pick(5));
        d.ClickDlgItem(107);
        EXPECT_TRUE(Pump([&] { return !CommandsWithCode(*dsp, CommandCode::kDigitalGain).empty(); }));
        EXPECT_EQ(ReadU32(&CommandsWithCode(*dsp, CommandCode::kDigitalGain).back()[152]), 5u);
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(107)->GetWindowText() == "Y-max\n100 nF"; }))
            << d.GetDlgItem(107)->GetWindowText();
        Settle(3);
        EXPECT_TRUE(markerAtHighest(value, mhz)) << window.MarkerReadout(0);
        EXPECT_NE(window.MarkerReadout(0).find(" nF @ "), std::string::npos) << window.MarkerReadout(0);
        EXPECT_NEAR(value, sim::ParallelCapacitanceUf(mhz * 1000) * 1000, 0.02) << window.MarkerReadout(0);
        SavePicture(GrabImage(d.Widget()), "capacitor_test_linear");

        // A nominal value past the keypad's range is held at 100000 nF.
        steps.push_back(Type("200000"));
        d.ClickDlgItem(118);
        EXPECT_EQ(asked.back(), "Enter Nominal Capcitor value in nF");
        EXPECT_EQ(d.GetDlgItem(118)->GetWindowText(), "Ideal Cap Val\n100000 nF");

        // Span 5 MHz: a restart with a half span of 2500 kHz, which puts F4 (4000 kHz) out
        // of the instrument's range; the calibration is the instrument's and stays.
        starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        steps.push_back(Pick(0));
        d.ClickDlgItem(115);
        EXPECT_EQ(asked.back(), "Select a frequency span");
        Restarted(starts);
        EXPECT_EQ(ReadU16(&CommandsWithCode(*dsp, CommandCode::kStart).back()[kHalfSpanKhz]), 2500);
        EXPECT_EQ(CommandsWithCode(*dsp, CommandCode::kStart).back()[kAction], 0) << "no request rides with a start";
        EXPECT_EQ(d.GetDlgItem(115)->GetWindowText(), "Span\n5 MHz");
        EXPECT_EQ(d.GetDlgItem(116)->GetWindowText(), "Mask OFF") << "a restart ends the band";
        EXPECT_TRUE(Pump([&] { return mode->GetResultText() == "Out of range!"; })) << mode->GetResultText();
        EXPECT_EQ(mode->PointCount(), 498);
        EXPECT_TRUE(steps.empty());
    });
}

// After the Cx-D calibration the four result lines are all drawn below the graph, each
// whole and apart from the next, inside the window and clear of the bottom keys, in the
// desktop and the embedded layout, on the smallest screen the program supports and on the
// usual one, in both languages: as much of them shows as of the same text drawn with room
// to spare.
TEST_F(GainRespLive, TheFourCxDLinesAreDrawnWholeBelowTheGraph)
{
    const struct {
        int type;
        CSize screen;
        uint8_t language;
    } cases[] = {
        {400, {1024, 600}, 0}, {400, {1024, 600}, 1}, {300, {1024, 600}, 0},
        {300, {1024, 600}, 1}, {300, {1280, 800}, 0}, {400, {1280, 800}, 1},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.type >= 400 ? "embedded_" : "desktop_") + std::to_string(c.screen.cx) +
                                 "x" + std::to_string(c.screen.cy) + (c.language ? "_zh" : "_en");
        SCOPED_TRACE(name);
        guiType = c.type;
        g_layoutOffset = c.type >= 400 ? -1 : 0;
        PretendScreenSize(c.screen);
        Run([&](CVKAHXTDlg& window, CDialog& d) {
            if (c.language != 0) {
                g_uiLanguage = c.language;
                window.PostWindowMessage(WindowMessage::MSG_RELAYOUT);
                Pump([&] { return d.GetDlgItem(120)->GetWindowText() == "模式"; }, 2000);
            }
            steps.push_back(Pick(6));
            d.ClickDlgItem(120);
            ASSERT_TRUE(Pump([&] { return dynamic_cast<Gain_Resp_test*>(window.Mode()) != nullptr && window.Measuring(); }));
            auto* mode = dynamic_cast<Gain_Resp_test*>(window.Mode());
            Settle(3);
            steps.push_back(Pick(2)); // Cal/Config: Calibrate
            d.ClickDlgItem(119);
            const std::string lines = ExpectedLines({100, 500, 1000, 2000}, true);
            ASSERT_TRUE(Pump([&] { return mode->GetResultText() == lines; }, 20000)) << mode->GetResultText();
            Settle(3);
            const QImage picture = GrabImage(d.Widget()).convertToFormat(QImage::Format_RGB32);
            SavePicture(picture, "capacitor_test_cxd_lines_" + name);

            // The result text's colour (the dark scheme's) in the rows between the graph
            // and the bottom keys, gathered into bands of text.
            const QRgb text = qRgb(255, 255, 0);
            const CRect graph = mode->MainGraph();
            const int keysTop = d.GetDlgItem(121)->Widget()->geometry().top();
            ASSERT_GT(keysTop, graph.bottom);
            // The text is right-aligned to the graph area, which takes in the main graph's
            // right edge line.
            const int right = graph.right + 1;
            std::vector<std::pair<int, int>> bands;
            int ink = 0;
            for (int y = graph.bottom + 1; y < picture.height(); ++y) {
                bool inRow = false;
                for (int x = graph.left; x < right; ++x)
                    if (picture.pixel(x, y) == text) {
                        inRow = true;
                        ++ink;
                    }
                if (!inRow)
                    continue;
                if (!bands.empty() && bands.back().second >= y - 2)
                    bands.back().second = y;
                else
                    bands.push_back({y, y});
            }
            ASSERT_EQ(bands.size(), 4u) << "lines of text drawn below the graph";
            const int glyphHeight = bands[0].second - bands[0].first + 1;
            for (const auto& [top, bottom] : bands) {
                EXPECT_LT(bottom, keysTop) << "a line under the bottom keys";
                // Every line whole: as tall as the first one ("Cs=... D=... @ ... kHz" alike).
                EXPECT_NEAR(bottom - top + 1, glyphHeight, 2);
            }
            // The same four lines drawn by the same call into a picture with room to spare.
            QImage roomy(picture.width(), 3 * picture.height(), QImage::Format_RGB32);
            roomy.fill(Qt::black);
            {
                QPainter painter(&roomy);
                CDC dc(&painter);
                dc.SelectObject(&g_uiFonts[0]);
                dc.SetTextColor(RGB(255, 255, 0));
                dc.SetBkMode(TRANSPARENT);
                CRect r(graph.left, 0, right, roomy.height());
                dc.DrawText(lines, &r, DT_RIGHT | DT_VCENTER);
            }
            EXPECT_EQ(ink, PixelsOf(roomy, CRect(0, 0, roomy.width(), roomy.height()), text))
                << "the lines below the graph are cut";
        });
        PretendScreenSize(CSize());
        g_uiLanguage = 0;
    }
}
