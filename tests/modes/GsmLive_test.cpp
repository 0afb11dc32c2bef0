// The GSM/EDGE burst mode in the operator's window against the simulated DSP: chosen from
// the mode menu and tuned to a BCCH carrier by its frequency, the burst table reads the
// eight bursts of the frame the instrument reports (types, BSIC, training sequence, frame
// number, power, frequency error, EVM, phase error), the frame numbers advance, the keys
// the mode does not use show "N/A" and rest, and the picture in both colour schemes holds
// the table and the bursts' power against time.
#include <gtest/gtest.h>

#include "core/CommandCode.h"
#include "core/TextFormat.h"
#include "modes/cellular/GSMEDGE_Test.h"
#include "sim/GsmBurstModel.h"
#include "tests/core/FrequencyKeypadSteps.h"
#include "tests/modes/CellularLiveSupport.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"

namespace {
constexpr int kModeMenuItem = 11;

GSMEDGE_Test* Gsm(CVKAHXTDlg& window) { return dynamic_cast<GSMEDGE_Test*>(window.Mode()); }

std::vector<std::string> Row(CVKAHXTDlg& window, int row)
{
    GSMEDGE_Test* mode = Gsm(window);
    return TableRow(mode ? mode->TableTexts() : std::vector<std::string>(), 10, row);
}

// The table of one result against the bursts the instrument sends for that frame.
void ExpectBurstsOfFrame(const std::vector<std::string>& table, const sim::GsmCell& cell)
{
    ASSERT_EQ(table.size(), 90u);
    const int32_t fn = std::stoi(table[10 + 4]);
    for (int s = 0; s < 8; ++s) {
        SCOPED_TRACE(s);
        const sim::GsmBurst b = sim::GsmBurstOf(cell, fn, s);
        const std::vector<std::string> row(table.begin() + 10 * (s + 1), table.begin() + 10 * (s + 2));
        if (b.type < 0) {
            for (int c = 0; c < 9; ++c)
                EXPECT_EQ(row[size_t(c)], " ") << c;
            continue;
        }
        EXPECT_EQ(row[0], GSMEDGE_Test::BurstTypeName(b.type));
        EXPECT_EQ(row[1], b.bsic < 0 ? " " : std::to_string(b.bsic));
        EXPECT_EQ(row[2], b.tsc < 0 ? " " : std::to_string(b.tsc));
        EXPECT_EQ(row[3], b.sbc < 0 ? " " : std::to_string(b.sbc));
        EXPECT_EQ(row[4], std::to_string(fn));
        EXPECT_EQ(row[5], FormatText("%.1f", b.powerDbm));
        EXPECT_EQ(row[6], FormatText("%.1f", b.frequencyErrorHz));
        EXPECT_EQ(row[7], FormatText("%.1f", double(b.evm) * 100.0));
        EXPECT_EQ(row[8], FormatText("%.4f", b.phaseErrorDeg));
    }
    EXPECT_EQ(table[10 + 9], std::to_string(cell.Bsic())) << "the last synchronisation burst's BSIC";
    EXPECT_EQ(table[20 + 9], "Last Fn");
    EXPECT_EQ(table[30 + 9], std::to_string(fn));
}

class GsmLive : public CellularLiveTest {
protected:
    // The GSM/EDGE mode chosen from key 120's menu, tuned to ARFCN 62 (947.4 MHz); `body`
    // runs once a frame with the carrier's BSIC is there.
    void Run(const Body& body)
    {
        RunMode<GSMEDGE_Test>(kModeMenuItem, [](CVKAHXTDlg&) { return true; }, [&](CVKAHXTDlg& window, CDialog& d) {
            Tune(window, d, "947.4=");
            EXPECT_TRUE(Pump([&] { return Row(window, 1)[9] == "29"; })) << Row(window, 1)[9];
            body(window, d);
        });
    }

    void Tune(CVKAHXTDlg& window, CDialog& d, const std::string& keys) { ClickOnceEnabled(window, d, 114, Keys(keys)); }
};

TEST_F(GsmLive, BurstTableReadsTheFramesTheInstrumentSends)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        const auto commands = CommandsReceived(*dsp);
        std::vector<uint8_t> start;
        for (const auto& c : commands)
            if (c[1] == CommandCode::kStart)
                start = c;
        ASSERT_FALSE(start.empty());
        EXPECT_EQ(start[2], GSMEDGE_Test::kModeId);
        GSMEDGE_Test& mode = *Gsm(window);
        EXPECT_EQ(mode.GetModeName(), "GSM");
        EXPECT_EQ(mode.PointCount(), 1250);
        EXPECT_EQ(mode.TableRows(), 9);
        EXPECT_EQ(mode.TableColumns(), 10);
        EXPECT_EQ(mode.GetStatusText(), "GSM/EDGE test. Top: tabulated results; Bottom: burst pwr vs time");
        EXPECT_EQ(mode.GetResultText(), "");
        const std::vector<std::string> header(Row(window, 0));
        EXPECT_EQ(header, (std::vector<std::string>{"Burst Type", "BSIC", "TSC", "SBC", "Fn", "Pwr_dBm", "df_Hz",
                                                     "EVM(%)", "Pherr_deg", "Last BSIC"}));
        for (int key : {111, 115, 117, 118, 119}) {
            EXPECT_EQ(d.GetDlgItem(key)->GetWindowText(), "N/A") << key;
            EXPECT_FALSE(d.GetDlgItem(key)->IsWindowEnabled()) << key;
        }
        EXPECT_FALSE(d.GetDlgItem(116)->IsWindowEnabled());
        EXPECT_TRUE(d.GetDlgItem(114)->IsWindowEnabled());
        // Markers read time across the frame: point 625 is the middle, 2.308 ms in.
        // The first marker reads "M1", as its key names it.
        const std::string marker = mode.GetMarkerText(0, 625);
        EXPECT_EQ(marker.rfind("M1: ", 0), 0u) << marker;
        EXPECT_NE(marker.find("dB @ 2.308 ms"), std::string::npos) << marker;

        const sim::GsmCell& cell62 = *sim::GsmCellAt(947400);
        ExpectBurstsOfFrame(mode.TableTexts(), cell62);
        // The frame numbers advance from result to result, and every frame reads right;
        // the synchronisation burst of timeslot 0 is seen in some frame.
        const int first = std::stoi(Row(window, 1)[4]);
        EXPECT_TRUE(Pump([&] { return std::stoi(Row(window, 1)[4]) > first + 50; }));
        ExpectBurstsOfFrame(mode.TableTexts(), cell62);

        // A DCS 1800 carrier (ARFCN 700), then a frequency between channels: no bursts,
        // the frame number kept from the last burst.
        Tune(window, d, "1842.8=");
        EXPECT_TRUE(Pump([&] { return Row(window, 1)[9] == "10"; }));
        ExpectBurstsOfFrame(mode.TableTexts(), *sim::GsmCellAt(1842800));
        Tune(window, d, "1842.9=");
        EXPECT_TRUE(Pump([&] { return Row(window, 1)[0] == " "; }));
        EXPECT_EQ(Row(window, 1)[9], "-1");
        EXPECT_EQ(Row(window, 3)[9], std::to_string(mode.LastFrameNumber()));
        EXPECT_GE(mode.LastFrameNumber(), 0);
    });
}

// The topmost row of a colour within the columns [left, right) of the graph.
int TopOf(const QImage& image, const CRect& graph, int left, int right, QRgb colour)
{
    for (int y = graph.top; y < graph.bottom; ++y)
        for (int x = left; x < right; ++x)
            if (image.pixel(x, y) == colour)
                return y;
    return graph.bottom;
}

TEST_F(GsmLive, PictureInBothSchemesHoldsTableAndBurstPower)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        struct Scheme {
            const char* name;
            QRgb trace, text;
        } const schemes[] = {
            {"dark", qRgb(0, 255, 0), qRgb(255, 255, 255)},
            {"bright", qRgb(0, 0, 255), qRgb(0, 0, 0)},
        };
        for (const Scheme& s : schemes) {
            SCOPED_TRACE(s.name);
            if (std::string(s.name) == "bright")
                window.ToggleColorScheme();
            EXPECT_TRUE(Redrawn(window, 4)) << window.StatusText();
            GSMEDGE_Test& mode = *Gsm(window);
            const QImage picture = GrabImage(d.Widget());
            SavePicture(picture, std::string("gsm_bursts_") + s.name);
            const CRect graph = mode.MainGraph();
            const std::vector<CRect> cells = mode.CellRects();
            ASSERT_EQ(cells.size(), 90u);
            EXPECT_EQ(mode.SecondGraph().bottom, graph.top) << "the table above the graph";
            // The header, the first burst's type and the idle slot 7's empty row.
            for (int c : {0, 9, 10, 15, 19}) {
                CRect inner = cells[size_t(c)];
                inner.DeflateRect(3, 3);
                EXPECT_GT(PixelsOf(picture, inner, s.text), 10) << "cell " << c;
            }
            CRect idle = cells[80];
            idle.DeflateRect(3, 3);
            EXPECT_EQ(PixelsOf(picture, idle, s.text), 0);
            // One timeslot a division: the bursts of slots 0-5 stand far above the idle
            // slots 6 and 7.
            const int slot = graph.Width() / 8;
            const int idleTop = TopOf(picture, graph, graph.left + 6 * slot + 8, graph.right - 8, s.trace);
            for (int k = 0; k < 6; ++k) {
                const int top = TopOf(picture, graph, graph.left + k * slot + slot / 4, graph.left + k * slot + 3 * slot / 4,
                                      s.trace);
                EXPECT_GT(idleTop - top, graph.Height() / 4) << "slot " << k;
            }
        }
    });
}

} // namespace
