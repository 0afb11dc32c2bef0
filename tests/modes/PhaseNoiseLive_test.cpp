// The phase-noise mode in the operator's window against the simulated DSP: chosen from the
// mode menu, its start and its keys reach the instrument, the decade table reads the
// curve the instrument measured, rows the DSP claims beyond the table are not read, and
// the picture in both colour schemes holds the trace, the table and the offset labels.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <cmath>
#include <deque>
#include <filesystem>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "core/CommandCode.h"
#include "core/DisplayState.h"
#include "core/TextFormat.h"
#include "core/WindowMessages.h"
#include "modes/ModeFactories.h"
#include "modes/spectrum/PHNS_test.h"
#include "platform/ByteOrder.h"
#include "resources/UiGlobals.h"
#include "sim/PhaseNoiseModel.h"
#include "tests/core/FrequencyKeypadSteps.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {
constexpr int kModeMenuItem = 7;

// The table the instrument's curve gives: offset and level texts from 10^start Hz on.
std::vector<std::string> ExpectedTable(int start, int decades, uint32_t centreKhz)
{
    std::vector<std::string> cells = {"F_offset", "dBc/Hz"};
    double offset = std::pow(10.0, start);
    for (int i = 0; i <= decades; ++i, offset *= 10.0) {
        cells.push_back(PHNS_test::FormatOffsetHz(uint64_t(offset)));
        cells.push_back(FormatText("%.2f", double(float(sim::PhaseNoiseDbcPerHz(offset, centreKhz)))));
    }
    return cells;
}

PHNS_test* PhaseNoise(CVKAHXTDlg& window) { return dynamic_cast<PHNS_test*>(window.Mode()); }

class PhaseNoiseLive : public LiveModeTest {
protected:
    // The mode chosen from key 120's menu; `body` runs once its first table is there.
    void Run(const Body& body)
    {
        RunMode<PHNS_test>(kModeMenuItem, [](CVKAHXTDlg& w) { return !PhaseNoise(w)->Cells()[2].empty(); }, body);
    }
};

TEST_F(PhaseNoiseLive, TheTableReadsTheInstrumentsCurveAndTheKeysReachIt)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        PHNS_test& mode = *PhaseNoise(window);
        // The start: mode 7 with the factory span 10 Hz .. 100 kHz; the instrument answers
        // with the geometry of its record and trace.
        const auto starts = CommandsWithCode(*dsp, CommandCode::kStart);
        ASSERT_FALSE(starts.empty());
        EXPECT_EQ(starts.back()[2], PHNS_test::kModeId);
        EXPECT_EQ(starts.back()[26], 1);
        EXPECT_EQ(starts.back()[27], 5);
        EXPECT_EQ(mode.PointCount(), 37);
        EXPECT_EQ(mode.TraceCount(), 1);
        EXPECT_TRUE(Pump([&] { return mode.Cells() == ExpectedTable(1, 4, 875000); }));
        EXPECT_EQ(mode.Cells(), ExpectedTable(1, 4, 875000));

        EXPECT_EQ(d.GetDlgItem(107)->GetWindowText(), "Reference Level\n0 dBc/Hz");
        EXPECT_EQ(d.GetDlgItem(114)->GetWindowText(), "Frequency\n(Principal Tone)\n875.000 MHz");
        EXPECT_EQ(d.GetDlgItem(115)->GetWindowText(), "Span\n10 Hz - 100 kHz");
        EXPECT_EQ(d.GetDlgItem(116)->GetWindowText(), "RBW\n100 Hz");
        for (int key : {108, 116, 117, 118, 119, 121, 122})
            EXPECT_FALSE(d.GetDlgItem(key)->IsWindowEnabled()) << key;
        for (int key : {107, 109, 110, 111, 114, 115})
            EXPECT_TRUE(d.GetDlgItem(key)->IsWindowEnabled()) << key;

        // A click on the graph restarts the instrument's averaging with its count.
        const CRect graph = mode.MainGraph();
        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        Click(d.Widget(), QPoint((graph.left + graph.right) / 2, (graph.top + graph.bottom) / 2));
        EXPECT_TRUE(Pump([&] { return !CommandsWithCode(*dsp, CommandCode::kAveraging).empty(); }));
        const auto averaging = CommandsWithCode(*dsp, CommandCode::kAveraging);
        if (!averaging.empty()) {
            EXPECT_EQ(ReadU32(&averaging.back()[152]), window.Packet().Setting(Settings::kAveragingCount));
        }
        EXPECT_EQ(window.StatusText(), "Averaging Reset count=0");

        // The span key: the other four decades, a new start, a new table.
        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        d.ClickDlgItem(115);
        EXPECT_EQ(d.GetDlgItem(115)->GetWindowText(), "Span\n1 Hz - 10 kHz");
        EXPECT_TRUE(Pump([&] { return CommandsWithCode(*dsp, CommandCode::kStart).size() == starts.size() + 1; }));
        const auto restart = CommandsWithCode(*dsp, CommandCode::kStart).back();
        EXPECT_EQ(restart[26], 0);
        EXPECT_EQ(restart[27], 4);
        EXPECT_TRUE(Pump([&] { return PhaseNoise(window)->Cells() == ExpectedTable(0, 4, 875000); }))
            << PhaseNoise(window)->Cells()[2];

        // The principal tone moves to 1750 MHz: the instrument measures 6 dB more noise.
        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0 && window.Measuring(); }));
        steps.push_back(Keys("1750="));
        d.ClickDlgItem(114);
        EXPECT_TRUE(steps.empty());
        EXPECT_TRUE(Pump([&] { return !CommandsWithCode(*dsp, CommandCode::kCenterFrequency).empty(); }));
        const auto frequency = CommandsWithCode(*dsp, CommandCode::kCenterFrequency);
        if (!frequency.empty()) {
            EXPECT_EQ(ReadU32(&frequency.back()[152]), 1750000u);
        }
        EXPECT_TRUE(Pump([&] {
            return d.GetDlgItem(114)->GetWindowText() == "Frequency\n(Principal Tone)\n1750.000 MHz";
        }));
        EXPECT_TRUE(Pump([&] { return PhaseNoise(window)->Cells() == ExpectedTable(0, 4, 1750000); }))
            << PhaseNoise(window)->Cells()[3];

        // The reference level from the keypad.
        steps.push_back(Type("-30"));
        d.ClickDlgItem(107);
        EXPECT_EQ(d.GetDlgItem(107)->GetWindowText(), "Reference Level\n-30 dBc/Hz");
        EXPECT_EQ(g_referenceLevel.load(), -30);
    });
    EXPECT_EQ(g_referenceLevel.load(), -20) << "left to the spectrum analyser";
}

TEST_F(PhaseNoiseLive, RowCountsBeyondTheTableAreNotRead)
{
    // The instrument claims 255 rows in every record it sends.
    dsp->SetReplyFilter([](std::vector<uint8_t> reply) {
        constexpr size_t kPayload = 32;
        if (reply.size() > kPayload + 3 && reply[3] == PHNS_test::kModeId && reply[29] == 0)
            reply[kPayload + 3] = 255;
        return std::vector<std::vector<uint8_t>>{std::move(reply)};
    });
    Run([&](CVKAHXTDlg& window, CDialog&) {
        PHNS_test& mode = *PhaseNoise(window);
        EXPECT_TRUE(Pump([&] { return mode.Cells() == ExpectedTable(1, 4, 875000); }));
        EXPECT_EQ(mode.Cells(), ExpectedTable(1, 4, 875000));
        const uint32_t redraws = window.RedrawsRequested();
        EXPECT_TRUE(Pump([&] { return window.RedrawsRequested() > redraws + 3; })) << "the results keep coming";
    });
}

TEST_F(PhaseNoiseLive, PictureInBothSchemesHoldsTraceTableAndOffsetLabels)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        PHNS_test& mode = *PhaseNoise(window);
        EXPECT_TRUE(Pump([&] { return mode.Cells() == ExpectedTable(1, 4, 875000); }));
        const uint32_t redraws = window.RedrawsRequested();
        EXPECT_TRUE(Pump([&] { return window.RedrawsRequested() > redraws + 2; }));
        const CRect graph = mode.MainGraph();
        const CRect table = mode.SecondGraph();
        const std::vector<int32_t> offsetX = mode.OffsetX();
        const std::vector<CRect> cells = mode.CellRects();
        ASSERT_EQ(offsetX.size(), 37u);
        ASSERT_EQ(cells.size(), 12u);
        EXPECT_EQ(table.bottom, graph.top) << "the table above the graph";
        EXPECT_NEAR(table.Height(), (graph.Height() + table.Height()) * 16 / 100, 1);

        struct Scheme {
            const char* name;
            QRgb trace, text, background;
        } const schemes[] = {
            {"dark", qRgb(0, 255, 0), qRgb(255, 255, 255), qRgb(0, 0, 0)},
            {"bright", qRgb(0, 0, 255), qRgb(0, 0, 0), qRgb(255, 255, 255)},
        };
        for (const Scheme& s : schemes) {
            SCOPED_TRACE(s.name);
            if (std::string(s.name) == "bright") {
                window.ToggleColorScheme();
                EXPECT_TRUE(Redrawn(window, 3)) << window.StatusText();
            }
            const QImage picture = GrabImage(d.Widget());
            SavePicture(picture, std::string("phase_noise_") + s.name);
            EXPECT_EQ(picture.pixel(graph.left + 3, graph.top + 3), s.background);

            // The trace passes each offset at the level the instrument measured there: 10 dB
            // per division below the reference level, 0 dBc/Hz at the top.
            for (size_t j : {1u, 5u, 9u, 14u, 18u, 27u, 31u}) {
                const double offset = (j % 9 + 1) * std::pow(10.0, 1 + double(j / 9));
                const double level = sim::PhaseNoiseDbcPerHz(offset, 875000);
                const int y = graph.top + int(std::lround(-level / 100.0 * (graph.Height() - 1)));
                EXPECT_TRUE(HasPixelNear(picture, offsetX[j], y, s.trace, 5))
                    << "offset " << offset << " Hz, level " << level << " at y " << y;
            }
            // Every table cell shows its text; the axis shows "100 Hz" under the second decade.
            for (size_t c = 0; c < cells.size(); ++c) {
                CRect inner = cells[c];
                inner.DeflateRect(3, 3);
                EXPECT_GT(PixelsOf(picture, inner, s.text), 15) << "cell " << c;
            }
            const CRect label(offsetX[9] - 20, graph.bottom + 3, offsetX[9] + 20, graph.bottom + 30);
            EXPECT_GT(PixelsOf(picture, label, s.text), 15);
            // The grid's minor lines: the 2 x 10 Hz line is drawn down the graph.
            const int gridY = graph.top + graph.Height() / 2 + 7;
            EXPECT_NE(picture.pixel(offsetX[1], gridY), s.background);
        }
        // In Chinese the captions and the title come from the string table; the table,
        // cleared by the new layout, fills again from the next result.
        g_uiLanguage = 1;
        window.PostWindowMessage(WindowMessage::MSG_RELAYOUT);
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(114)->GetWindowText() == "频率\n(主载波)\n875.000 MHz"; }));
        EXPECT_TRUE(Pump([&] { return PhaseNoise(window)->Cells() == ExpectedTable(1, 4, 875000); }));
        EXPECT_TRUE(Redrawn(window, 3)) << window.StatusText();
        SavePicture(GrabImage(d.Widget()), "phase_noise_bright_zh");
        g_uiLanguage = 0;
        window.ToggleColorScheme();
    });
}
} // namespace
