// The blind scan in the operator's window against the simulated DSP: chosen from the mode
// menu, it lists the cells the instrument finds over band 5; a band selection of bands 1,
// 3 and 65 reaches the instrument as two ranges and finds more cells than the presets
// hold, which the save bounds; the picture in both colour schemes holds the table and the
// newest cell's correlation peak.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/CVKAHXTDlg.h"
#include "core/CommandCode.h"
#include "core/EutraBandLists.h"
#include "core/EutraBandTable.h"
#include "core/TextFormat.h"
#include "modes/cellular/BSCAN_Test.h"
#include "platform/ByteOrder.h"
#include "sim/BlindScanModel.h"
#include "tests/modes/CellularLiveSupport.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "ui/Multi_Entry_Dlg.h"
#include "ui/Multi_SelectionDlg.h"

namespace fs = std::filesystem;

namespace {
constexpr int kModeMenuItem = 13;

// The window's current mode as the blind scan; it is null while another mode is active, and
// callers dereference it unchecked, so they only use it inside Run.
BSCAN_Test* Bscan(CVKAHXTDlg& window) { return dynamic_cast<BSCAN_Test*>(window.Mode()); }

// The cells a whole scan of these ranges leaves in the table: one per carrier, heard best
// on the carrier itself.
std::vector<BSCAN_Test::FoundCell> ExpectedCells(const std::vector<std::pair<uint32_t, uint32_t>>& ranges)
{
    std::vector<BSCAN_Test::FoundCell> cells;
    // A cell counts for a range only when its carrier is at least 100 kHz above the low edge and
    // 200 kHz below the high edge. A cell inside two ranges would be pushed twice, so callers pass
    // ranges that do not overlap.
    for (const sim::BlindScanCell& c : sim::BlindScanDeployment())
        for (const auto& [low, high] : ranges)
            if (c.carrierKhz >= low + 100 && c.carrierKhz + 200 <= high)
                cells.push_back({c.Pci(), int8_t(std::lround(c.rsrpDbm)), int8_t(std::lround(c.sinrDb)),
                                 c.carrierKhz / 100});
    // The table lists cells in ascending frequency, so the expected rows are sorted the same way.
    std::sort(cells.begin(), cells.end(), [](auto& a, auto& b) { return a.frequency < b.frequency; });
    return cells;
}

std::vector<std::string> RowOf(const BSCAN_Test::FoundCell& c)
{
    // The frequency is held in 100-kHz units, so multiplying by 0.1 gives MHz with one decimal:
    // 8890 becomes "889.0".
    return {FormatText("%d", c.pid), FormatText("%d", c.level), FormatText("%d", c.sinr),
            FormatText("%.1f", c.frequency * 0.1)};
}

// Toggles these items of a multiple-choice list, then its Done key.
DialogStep Toggle(std::vector<int> items)
{
    // For each item the list is paged forward or back to page item / keysPerPage, and then key
    // item % keysPerPage is clicked. With 8 keys a page, item 19 is page 2, key 3.
    return [items](CDialog& d) {
        auto* list = dynamic_cast<Multi_SelectionDlg*>(&d);
        EXPECT_NE(list, nullptr) << "not a list";
        // Returning cancel on a dialog of the wrong kind lets the chain of steps end instead of
        // hanging.
        if (!list)
            return IDCANCEL;
        for (int item : items) {
            while (list->m_page > item / list->m_keysPerPage)
                d.ClickDlgItem(kSelectionPrevId);
            while (list->m_page < item / list->m_keysPerPage)
                d.ClickDlgItem(kSelectionNextId);
            d.ClickDlgItem(kSelectionFirstKeyId + item % list->m_keysPerPage);
        }
        d.ClickDlgItem(IDCANCEL);
        // A negative modal result means the dialog left no result of its own, and it is reported
        // as cancel.
        return d.ModalResult() < 0 ? IDCANCEL : d.ModalResult();
    };
}

class BscanLive : public CellularLiveTest {
protected:
    void SetUp() override
    {
        CellularLiveTest::SetUp();
        // This runs after the base setup, which the DSP settings build on.
        dsp->SetTraceRate(40);
    }

    // The blind scan chosen from key 120's menu; `body` runs once its first scan over band
    // 5 finished.
    void Run(const Body& body)
    {
        // The first callback accepts unconditionally. The body waits for the first scan before the
        // test body runs, so every test starts from a finished band-5 scan.
        RunMode<BSCAN_Test>(kModeMenuItem, [](CVKAHXTDlg&) { return true; }, [&](CVKAHXTDlg& window, CDialog& d) {
            EXPECT_TRUE(Pump([&] { return Bscan(window)->ScanIdle(); }, 20000)) << window.StatusText();
            body(window, d);
        });
    }

    static std::vector<std::string> Row(CVKAHXTDlg& window, int row)
    {
        // Row 0 is the header. Rows past the table's end come back as four blank strings, which
        // lets tests check emptiness without bounds checks.
        return TableRow(Bscan(window)->TableTexts(), 4, row);
    }
};

TEST_F(BscanLive, ScanListsTheInstrumentsCellsAndTheSaveBoundsThePresets)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        // The newest start command carries the mode id at byte 2 and the range in MHz at bytes 28
        // and 30. A zero at byte 88 means no band-range list follows.
        const auto starts = CommandsWithCode(*dsp, CommandCode::kStart);
        ASSERT_FALSE(starts.empty());
        EXPECT_EQ(starts.back()[2], BSCAN_Test::kModeId);
        EXPECT_EQ(ReadU16(&starts.back()[28]), 869);
        EXPECT_EQ(ReadU16(&starts.back()[30]), 894);
        EXPECT_EQ(ReadU16(&starts.back()[88]), 0) << "no band ranges: the plain range";

        // Band 5: three carriers, each heard on three raster points, listed once.
        const auto band5 = ExpectedCells({{869000, 894000}});
        ASSERT_EQ(band5.size(), 3u);
        for (size_t i = 0; i < band5.size(); ++i)
            EXPECT_EQ(Row(window, int(i) + 1), RowOf(band5[i])) << i;
        // Each carrier is heard on three raster points yet fills one row, so a fourth row would
        // mean a duplicate was kept.
        EXPECT_TRUE(Row(window, 4)[0].empty());
        EXPECT_EQ(Row(window, 1)[0], "101") << "the LTE mode's strongest cell";
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(117)->GetWindowText() == "Restart"; }));
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(119)->IsWindowEnabled(); }));
        EXPECT_EQ(d.GetDlgItem(115)->GetWindowText(), "Freq range\n869 -- 894\nMHz");
        EXPECT_EQ(d.GetDlgItem(116)->GetWindowText(), "Band selection");
        EXPECT_EQ(d.GetDlgItem(119)->GetWindowText(), "Save Results");
        EXPECT_FALSE(d.GetDlgItem(114)->IsWindowEnabled());

        // Bands 1, 3 and 65 of the downlink list: two ranges, 1 and 65 one of them.
        std::vector<std::string> texts;
        std::vector<int> rows;
        // `rows` indexes EutraBandTable, and its positions match the list's items, so `items`
        // holds list positions rather than band numbers.
        ListFddBands(texts, rows);
        std::vector<int> items;
        for (size_t i = 0; i < rows.size(); ++i) {
            const uint32_t band = EutraBandTable[size_t(rows[i])].band;
            if (band == 1 || band == 3 || band == 65)
                items.push_back(int(i));
        }
        ASSERT_EQ(items.size(), 3u);
        // Counting apply commands only once the packet is free keeps a command still in flight out
        // of the baseline.
        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        const size_t applied = CommandsWithCode(*dsp, CommandCode::kApplySetup).size();
        // Pick(0) answers the first list and Toggle answers the band list. Clicking key 116
        // consumes both, and an empty `steps` afterwards proves both dialogs opened.
        steps.push_back(Pick(0));
        steps.push_back(Toggle(items));
        d.ClickDlgItem(116);
        EXPECT_TRUE(steps.empty());
        EXPECT_TRUE(Pump([&] { return CommandsWithCode(*dsp, CommandCode::kApplySetup).size() > applied; }));
        const auto apply = CommandsWithCode(*dsp, CommandCode::kApplySetup).back();
        EXPECT_EQ(apply[25], 0) << "run";
        EXPECT_EQ(apply[33], 0) << "FDD";
        // The range runs from band 3's low edge to the high edge of bands 1 and 65 merged.
        EXPECT_EQ(ReadU16(&apply[28]), 1805);
        EXPECT_EQ(ReadU16(&apply[30]), 2200);
        // The entries are in 100-kHz steps. Band 3 gives (1880−1805)·10+1 = 751, the gap gives
        // (2110−1880)·10−1 = 2299, and 2110–2200 gives 900+1 = 901. A zero then ends the list.
        const uint16_t expected[5] = {751, 2299, 901, 0, 0};
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(ReadU16(&apply[88 + 2 * i]), expected[i]) << "entry " << i;
        EXPECT_EQ(d.GetDlgItem(115)->GetWindowText(), "Freq range\n1805 -- 2200\nMHz");

        // 24 cells (9 carriers in band 3, 15 in bands 1 and 65): the table shows the last twelve.
        const auto found = ExpectedCells({{1805000, 1880000}, {2110000, 2200000}});
        ASSERT_EQ(found.size(), 24u);
        EXPECT_TRUE(Pump([&] { return Bscan(window)->CellCount() == 24 && Bscan(window)->ScanIdle(); }, 20000))
            << Bscan(window)->CellCount();
        // Only the latest twelve cells fit under the header, so row 1 shows found[12].
        for (size_t i = 0; i < 12; ++i)
            EXPECT_EQ(Row(window, int(i) + 1), RowOf(found[12 + i])) << i;

        // Saved: twenty presets from entry 100 on, the file with every cell.
        const auto before = Bscan(window)->ChannelTable().entries;
        // The key must be enabled and the packet free before the click, or the click could meet a
        // resting key.
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(119)->IsWindowEnabled() && window.Packet().Code() == 0; }));
        // The work thread enabled the key: its widget follows on the GUI thread.
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(119)->Widget()->isEnabled(); }));
        d.ClickDlgItem(119);
        const std::string name = Bscan(window)->LastSavedFile();
        ASSERT_FALSE(name.empty()) << (asked.empty() ? std::string("no message") : asked.back());
        ASSERT_FALSE(asked.empty());
        // substr(8) drops the eight characters of "results\", and the message names the same file
        // with a forward slash.
        EXPECT_EQ(asked.back(), "BSCAN channel frequencies saved internally and \n also saved to file: results/" +
                                    name.substr(8));
        const auto& after = Bscan(window)->ChannelTable().entries;
        for (size_t i = 0; i < after.size(); ++i) {
            // Only presets 100 to 119 change, taking the first twenty found cells with their
            // frequency turned from 100-kHz units into kHz. Every other preset must stay as it
            // was.
            if (i >= 100 && i < 120)
                EXPECT_EQ(after[i], FrequencyChannelTable::Entry(0x0D, found[i - 100].frequency * 100)) << i;
            else
                EXPECT_EQ(after[i], before[i]) << i;
        }
        std::ifstream in(fs::path("results") / name.substr(8));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        // The first two lines precede the cells, and the file holds all 24 cells, not just the
        // twenty presets.
        ASSERT_EQ(lines.size(), 2 + found.size());
        EXPECT_EQ(lines[1], "PID, dBm/RE, SINR-dB, Freq_MHz");
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_EQ(lines[2 + i], FormatText("%u, %i, %i, %.1f", unsigned(found[i].pid), int(found[i].level),
                                               int(found[i].sinr), found[i].frequency * 0.1));

        // A range entered upside down is the same range, and replaces the bands.
        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        const size_t applied2 = CommandsWithCode(*dsp, CommandCode::kApplySetup).size();
        // The first step clicks the entry dialog's first two keys and OK. The two typed values
        // then enter the range high edge first.
        steps.push_back([](CDialog& e) {
            e.ClickDlgItem(kEntryFirstKeyId);
            e.ClickDlgItem(kEntryFirstKeyId + 1);
            e.ClickDlgItem(kEntryOkId);
            return e.ModalResult() < 0 ? IDCANCEL : e.ModalResult();
        });
        steps.push_back(Type("894"));
        steps.push_back(Type("869"));
        d.ClickDlgItem(115);
        EXPECT_TRUE(steps.empty());
        EXPECT_TRUE(Pump([&] { return CommandsWithCode(*dsp, CommandCode::kApplySetup).size() > applied2; }));
        const auto plain = CommandsWithCode(*dsp, CommandCode::kApplySetup).back();
        EXPECT_EQ(ReadU16(&plain[28]), 869);
        EXPECT_EQ(ReadU16(&plain[30]), 894);
        // A zero first entry shows that the typed range replaced the band list.
        EXPECT_EQ(ReadU16(&plain[88]), 0);
        // The rescan is over when its third row again matches band 5's last cell.
        EXPECT_TRUE(Pump([&] { return Bscan(window)->ScanIdle() && Row(window, 3) == RowOf(band5[2]); }, 20000));
    });
}

TEST_F(BscanLive, PictureInBothSchemesHoldsTheTableAndTheNewestPeak)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        struct Scheme {
            const char* name;
            QRgb trace, text;
        } const schemes[] = {
            {"dark", qRgb(0, 255, 0), qRgb(255, 255, 255)},
            {"bright", qRgb(0, 0, 255), qRgb(0, 0, 0)},
        };
        // Each scheme is checked only after a redraw, so the pixels counted belong to that scheme.
        auto settle = [&] {
            EXPECT_TRUE(Redrawn(window, 4)) << window.StatusText();
        };
        // The last raster point of the band-5 scan heard the 889 MHz cell.
        const auto band5 = ExpectedCells({{869000, 894000}});
        const int peakPci = band5.back().pid;
        for (const Scheme& s : schemes) {
            SCOPED_TRACE(s.name);
            // Only the second pass toggles the scheme, so the array's order must start with the
            // window's starting scheme.
            if (std::string(s.name) == "bright")
                window.ToggleColorScheme();
            settle();
            BSCAN_Test& mode = *Bscan(window);
            const QImage picture = GrabImage(d.Widget());
            SavePicture(picture, std::string("bscan_") + s.name);
            const std::vector<CRect> cells = mode.CellRects();
            // The table has 52 rectangles: 13 rows of 4 columns, filled row by row.
            ASSERT_EQ(cells.size(), 52u);
            // The header and the three cells stand in their cells; the fifth row is empty.
            for (int c : {0, 3, 4, 7, 12, 15}) {
                CRect inner = cells[size_t(c)];
                inner.DeflateRect(3, 3);
                EXPECT_GT(PixelsOf(picture, inner, s.text), 10) << "cell " << c;
            }
            // Index 16 is row 4's first column, which has no cell after a band-5 scan.
            CRect empty = cells[4 * 4];
            empty.DeflateRect(3, 3);
            EXPECT_EQ(PixelsOf(picture, empty, s.text), 0);
            const CRect graph = mode.MainGraph();
            // PCIs 0 to 503 span the graph's width. A PCI of 101 on a 1001-pixel-wide graph lands
            // round(101·1000/503) = 201 pixels in.
            const int x = graph.left + int(std::lround(peakPci * double(graph.Width() - 1) / 503.0));
            // The upper half of a 5-pixel strip around the peak must hold trace colour, while the
            // region left of it, clear of the strip's edge, holds none.
            EXPECT_GT(PixelsOf(picture, CRect(x - 2, graph.top, x + 3, graph.top + graph.Height() / 2), s.trace), 0);
            EXPECT_EQ(PixelsOf(picture, CRect(graph.left + 3, graph.top, x - 6, graph.top + graph.Height() / 2), s.trace), 0)
                << "the floor stays low";
        }
    });
}

TEST_F(BscanLive, TableTextsStandBetweenTheirLinesAsTallAsTheAxisLabels)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        EXPECT_TRUE(Redrawn(window, 4)) << window.StatusText();
        BSCAN_Test& mode = *Bscan(window);
        const QImage picture = GrabImage(d.Widget());
        SavePicture(picture, "bscan_table");
        const std::vector<std::string> texts = mode.TableTexts();
        ASSERT_EQ(mode.CellRects().size(), 52u);
        // At least eight texts must be non-empty, so the header and one row have been drawn.
        EXPECT_GE(std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return !t.empty(); }), 8);
        // The helper checks that each text lies inside its own cell and returns the tallest glyph
        // height it found.
        const int tallest =
            ExpectTextsInsideCells(picture, mode.CellRects(), texts, qRgb(255, 255, 255), qRgb(128, 128, 128));
        const int wanted = AxisLabelDigitHeight(d.Widget()->width());
        // The table's glyphs must be at least as tall as the digits of the axis labels at this
        // widget width.
        EXPECT_GE(tallest, wanted) << "the table's glyphs against the axis labels' " << wanted << " px";
    });
}

} // namespace
