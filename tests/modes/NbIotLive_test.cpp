// The NB-IoT cell mode in the operator's window against the simulated DSP: chosen from the
// mode menu, tuned to anchor carriers on and off the channel raster, the cell table reads
// the anchors the instrument reports (their frequency offsets carrying the raster offset),
// key 117 asks for a new search that the next exchange clears, the duplex and display
// keys rest, the log has its own name, header and GNSS columns, and the picture in both
// colour schemes holds the table and the NSSS correlation peaks.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "app/CVKAHXTDlg.h"
#include "app/MoreBTN_MenuDlg.h"
#include "core/CommandCode.h"
#include "core/GnssFix.h"
#include "core/TextFormat.h"
#include "modes/cellular/NBIOT_Test.h"
#include "platform/ByteOrder.h"
#include "sim/NbIotCellModel.h"
#include "tests/core/FrequencyKeypadSteps.h"
#include "tests/modes/CellularLiveSupport.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"

namespace fs = std::filesystem;

namespace {
constexpr int kModeMenuItem = 10;
constexpr uint32_t kInbandKhz = 874000;     // anchors of block 19 of the 875 MHz carrier
constexpr uint32_t kFifteenMhzKhz = 1843400; // the 15 MHz carrier's block 42

NBIOT_Test* NbIot(CVKAHXTDlg& window) { return dynamic_cast<NBIOT_Test*>(window.Mode()); }

// A table row (or the 13 last log columns) against the anchor as the instrument measured
// it: its NCellID, the four levels and SNRs, RSRQ, the frequency offset alone, the MIB-NB
// with the frame number it came with, the delay of its distance.
void ExpectRowOfCell(const std::vector<std::string>& row, const sim::NbIotMeasurement& m)
{
    ASSERT_EQ(row.size(), 13u);
    const sim::NbIotCell& c = *m.cell;
    EXPECT_EQ(row[0], FormatText("%d", c.ncellId));
    for (size_t s = 0; s < 4; ++s) {
        const size_t column = s < 2 ? 1 + 2 * s : 2 + 2 * s; // 1, 3, 6, 8
        EXPECT_NEAR(Number(row[column]), c.nrsrpDbm + sim::kNbIotPowerOffsetDb[s], 0.051) << "column " << column;
        EXPECT_NEAR(Number(row[column + 1]), m.sinrDb + sim::kNbIotSinrOffsetDb[s], 0.11) << "column " << column + 1;
    }
    EXPECT_EQ(row[5], FormatText("%d dB", int(std::lround(m.rsrqDb))));
    EXPECT_NEAR(Number(row[12]), c.distanceM / 299792458.0 * 1e6, 0.004);
    if (m.mib == 0xFFFFFFFFu) {
        EXPECT_EQ(row[10], "-");
        EXPECT_EQ(row[11], "-");
        return;
    }
    EXPECT_EQ(row[10], FormatText("%d", int(m.dfHz)));
    const uint32_t mib = uint32_t(std::strtoul(row[11].c_str(), nullptr, 16));
    EXPECT_EQ(mib & ~0xFu, sim::NbIotMibWord(c, 0)) << row[11];
}

class NbIotLive : public CellularLiveTest {
protected:
    // The NB-IoT mode chosen from key 120's menu and tuned to the in-band anchors with key
    // 114; `body` runs once their cells are there.
    void Run(const Body& body)
    {
        RunMode<NBIOT_Test>(kModeMenuItem, [](CVKAHXTDlg&) { return true; }, [&](CVKAHXTDlg& window, CDialog& d) {
            Tune(window, d, "874=");
            EXPECT_TRUE(Pump([&] { return Row(window, 1)[0] == "101"; })) << Row(window, 1)[0];
            body(window, d);
        });
    }

    void Tune(CVKAHXTDlg& window, CDialog& d, const std::string& keys) { ClickOnceEnabled(window, d, 114, Keys(keys)); }

    static std::vector<std::string> Row(CVKAHXTDlg& window, int row)
    {
        NBIOT_Test* mode = NbIot(window);
        return TableRow(mode ? mode->TableTexts() : std::vector<std::string>(), 13, row);
    }
    static size_t RowsShown(CVKAHXTDlg& window)
    {
        return RowsShownBy([&](int row) { return Row(window, row); });
    }
    void ExpectCells(CVKAHXTDlg& window, const std::vector<sim::NbIotMeasurement>& cells)
    {
        EXPECT_TRUE(Pump([&] {
            return RowsShown(window) == cells.size() &&
                   (cells.empty() || Row(window, 1)[0] == std::to_string(cells[0].cell->ncellId));
        })) << RowsShown(window);
        for (size_t i = 0; i < cells.size(); ++i) {
            SCOPED_TRACE(i);
            ExpectRowOfCell(Row(window, int(i) + 1), cells[i]);
        }
    }
};

TEST_F(NbIotLive, TableReadsTheAnchorsAndTheKeysReachTheInstrument)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        const auto starts = CommandsWithCode(*dsp, CommandCode::kStart);
        ASSERT_FALSE(starts.empty());
        EXPECT_EQ(starts.back()[2], NBIOT_Test::kModeId);
        EXPECT_EQ(starts.back()[24], 0) << "the correlation display, always";
        EXPECT_EQ(starts.back()[26], 0);
        NBIOT_Test& mode = *NbIot(window);
        EXPECT_EQ(mode.PointCount(), 504);
        EXPECT_EQ(mode.GetModeName(), "NBIoT");
        EXPECT_EQ(mode.DuplexState(), 3);
        EXPECT_EQ(Row(window, 0)[10], "df_Hz");
        EXPECT_EQ(Row(window, 0)[0], "Cell-ID");
        EXPECT_EQ(mode.GetStatusText().rfind("NBIoT, Top: RP(dBm/RE) and SNR. Lower: ", 0), 0u) << mode.GetStatusText();

        // The three in-band anchors of block 19, 2.5 kHz above the raster point.
        const auto inband = sim::MeasureNbIotCells(kInbandKhz, -6, 0);
        ASSERT_EQ(inband.size(), 3u);
        ExpectCells(window, inband);
        EXPECT_EQ(Row(window, 1)[10], "2535") << "the raster offset and the cell's own error";

        EXPECT_EQ(d.GetDlgItem(117)->GetWindowText(), "Center Freq\nSearch");
        // The search's end gives the keys back by the window's rules, on the window's thread.
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(117)->IsWindowEnabled(); }));
        EXPECT_FALSE(d.GetDlgItem(118)->IsWindowEnabled()) << "no duplex choice";
        EXPECT_FALSE(d.GetDlgItem(119)->IsWindowEnabled()) << "no other display";
        EXPECT_TRUE(d.GetDlgItem(111)->IsWindowEnabled());
        EXPECT_TRUE(d.GetDlgItem(115)->IsWindowEnabled());

        // A new search: the request goes out with command 5 and the next exchange clears it.
        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        const size_t before = CommandsWithCode(*dsp, CommandCode::kApplySetup).size();
        AwaitSearchOver(&mode, [&] {
            window.Packet().SetByte(NBIOT_Test::kSearchResetByte, 7);
            EXPECT_TRUE(Pump([&] { return d.GetDlgItem(117)->IsWindowEnabled(); })) << "key 117";
            d.ClickDlgItem(117);
            EXPECT_TRUE(Pump([&] { return CommandsWithCode(*dsp, CommandCode::kApplySetup).size() > before; }));
            const auto search = CommandsWithCode(*dsp, CommandCode::kApplySetup);
            if (search.size() > before) {
                EXPECT_EQ(search.back()[25], 1);
                EXPECT_EQ(search.back()[27], 0);
            }
            EXPECT_TRUE(Pump([&] { return window.Packet().Byte(25) == 0; })) << "cleared after the exchange";
        });
        // The keys rest while the instrument searches, the table comes back after it, and
        // the duplex and display keys stay off.
        ExpectCells(window, inband);
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(117)->IsWindowEnabled(); }));
        EXPECT_FALSE(d.GetDlgItem(118)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(119)->IsWindowEnabled());

        // An anchor 7.5 kHz above its raster point on the 15 MHz carrier, and one 2.5 kHz
        // below on the other side of the 875 MHz carrier.
        Tune(window, d, "1843.4=");
        ExpectCells(window, sim::MeasureNbIotCells(kFifteenMhzKhz, -6, 0));
        EXPECT_EQ(Row(window, 1)[10], "7455");
        Tune(window, d, "876=");
        ExpectCells(window, sim::MeasureNbIotCells(876000, -6, 0));
        EXPECT_EQ(Row(window, 1)[10], "-2480");
        // Between raster points no anchor is heard.
        Tune(window, d, "874.5=");
        EXPECT_TRUE(Pump([&] { return RowsShown(window) == 0; }));
    });
}

TEST_F(NbIotLive, LogHasItsNameHeaderAndGnssColumns)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        // The GNSS receiver on (clock item of the More menu, GNSS without the PLL).
        steps.push_back([](CDialog& m) {
            m.ClickDlgItem(MoreMenuItem::kClockAndTime);
            return m.ModalResult() < 0 ? IDCANCEL : m.ModalResult();
        });
        steps.push_back(Pick(4));
        window.OnCommand(113);
        steps.clear();
        EXPECT_TRUE(Pump([&] { return g_gnssFix.Get().HasFix(); }));

        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        steps.push_back(Type("1"));
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(116)->IsWindowEnabled(); })) << "key 116";
        d.ClickDlgItem(116);
        EXPECT_EQ(d.GetDlgItem(116)->GetWindowText(), "Logging Interval\n1 sec");
        const std::string name = NbIot(window)->LogFileName();
        ASSERT_EQ(name.rfind("results\\NBIoT@874000_", 0), 0u) << name;
        ASSERT_EQ(name.size(), std::string("results\\NBIoT@874000_20261212210709.csv").size()) << name;
        EXPECT_TRUE(Pump([&] { return NbIot(window)->LoggingCounter() >= 5; }, 12000));
        steps.push_back(Type("0"));
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(116)->IsWindowEnabled(); })) << "key 116";
        d.ClickDlgItem(116);

        std::ifstream in(fs::path("results") / name.substr(8));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        ASSERT_GE(lines.size(), 1u + 3 * 5);
        EXPECT_EQ(lines[0], "Record_count,PCI_count,longitude,latitude,UTC_time_s,PCI,PS-RP(dBm/RE),PS-SNR(dB),"
                            "SS-RP(dBm/RE),SS-SNR(dB),RSRQ(dB),RS-RP(dBm/RE),RS-SNR(dB),PBCH-RP(dBm/RE),"
                            "PB-SNR(dB),df_Hz,MIB(hex),Delay(us)");
        const auto cells = sim::MeasureNbIotCells(kInbandKhz, -6, 0);
        std::set<std::string> latitudes;
        for (size_t k = 1; k < lines.size(); ++k) {
            SCOPED_TRACE(lines[k]);
            const std::vector<std::string> f = Split(lines[k]);
            ASSERT_EQ(f.size(), 18u);
            EXPECT_EQ(f[0], std::to_string((k - 1) / 3 + 1));
            EXPECT_EQ(f[1], std::to_string((k - 1) % 3 + 1));
            const double lon = Number(f[2]), lat = Number(f[3]);
            const double walked = std::round((lat - 37.774929) / 0.00001);
            EXPECT_GE(walked, 0);
            EXPECT_NEAR(lat, 37.774929 + walked * 0.00001, 1e-7) << f[3];
            EXPECT_NEAR(lon, -122.419416 + walked * 0.000013, 1e-7) << f[2];
            latitudes.insert(f[3]);
            EXPECT_LT(Number(f[4]), 86400);
            EXPECT_EQ(f[15], FormatText("%d", int(cells[(k - 1) % 3].dfHz))) << "column 15 is the offset alone";
            ExpectRowOfCell(std::vector<std::string>(f.begin() + 5, f.end()), cells[(k - 1) % 3]);
        }
        EXPECT_GE(latitudes.size(), 2u) << "the position moves between records";
    });
}

TEST_F(NbIotLive, PictureInBothSchemesHoldsTableAndCorrelationPeaks)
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
            NBIOT_Test& mode = *NbIot(window);
            const QImage picture = GrabImage(d.Widget());
            SavePicture(picture, std::string("nbiot_cells_") + s.name);
            const CRect graph = mode.MainGraph();
            const std::vector<CRect> cells = mode.CellRects();
            ASSERT_EQ(cells.size(), 117u);
            // The header, the three anchors' rows and an empty fourth row.
            for (int c : {0, 10, 13, 23, 26, 39}) {
                CRect inner = cells[size_t(c)];
                inner.DeflateRect(3, 3);
                EXPECT_GT(PixelsOf(picture, inner, s.text), 10) << "cell " << c;
            }
            CRect empty = cells[13 * 4];
            empty.DeflateRect(3, 3);
            EXPECT_EQ(PixelsOf(picture, empty, s.text), 0);
            // The NSSS correlation peaks at NCellIDs 13, 101 and 257, nothing high above 300.
            for (int id : {13, 101, 257}) {
                const int x = graph.left + int(std::lround(id * (graph.Width() - 1) / 503.0));
                const CRect peak(x - 2, graph.top, x + 3, graph.top + graph.Height() * 4 / 5);
                EXPECT_GT(PixelsOf(picture, peak, s.trace), 0) << "NCellID " << id;
            }
            const CRect floorOnly(graph.left + (graph.Width() * 300) / 503, graph.top, graph.right - 2,
                                  graph.top + graph.Height() / 2);
            EXPECT_EQ(PixelsOf(picture, floorOnly, s.trace), 0);
        }
    });
}

} // namespace
