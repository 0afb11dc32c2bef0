// The 5G NR cell mode in the operator's window against the simulated DSP: chosen from the
// mode menu, the cell table and the NR MIB text read the SSB beams the instrument
// reports; the PCI lock and the case change at 2400 MHz reach the instrument; the CSV log
// holds the beams with the GNSS receiver's positions; a frequency search hands its
// channel list to the channel scan; the picture in both colour schemes holds the table
// and the correlation peak.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <tuple>
#include <sstream>
#include <unistd.h>

#include "app/CVKAHXTDlg.h"
#include "app/ModeCatalog.h"
#include "app/StatusLine.h"
#include "core/CommandCode.h"
#include "core/DefaultSettingsImage.h"
#include "core/DisplayState.h"
#include "core/GnssFix.h"
#include "core/InstrumentVariant.h"
#include "core/TextFormat.h"
#include "modes/cellular/G5NR_Test.h"
#include "platform/ByteOrder.h"
#include "sim/NrCellModel.h"
#include "tests/core/FrequencyKeypadSteps.h"
#include "tests/modes/CellularLiveSupport.h"
#include "tests/support/Process.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"

namespace fs = std::filesystem;

namespace {
constexpr int kModeMenuItem = 9;
constexpr uint32_t kCentreKhz = 875000;

G5NR_Test* Nr(CVKAHXTDlg& window) { return dynamic_cast<G5NR_Test*>(window.Mode()); }

// The 13 texts of an SSB beam as the instrument measured it, compared with a table row:
// the identity as PCI(SSB index), the levels to the hundredth the record carries, the
// SNRs to the tenth its quality words allow, SS-RSRQ in whole dB, the MIB with the frame
// number the result carried and the SFN column made of it.
void ExpectRowOfBeam(const std::vector<std::string>& row, const sim::NrMeasurement& m)
{
    ASSERT_EQ(row.size(), 13u);
    const sim::NrCell& c = *m.cell;
    EXPECT_EQ(row[0], FormatText("%d(%d)", c.Pci(), m.beam));
    for (size_t s = 0; s < 4; ++s) {
        const size_t column = s < 2 ? 1 + 2 * s : 2 + 2 * s; // 1, 3, 6, 8
        EXPECT_NEAR(Number(row[column]), m.rsrpDbm + sim::kLtePowerOffsetDb[s], 0.051) << "column " << column;
        EXPECT_NEAR(Number(row[column + 1]), m.sinrDb + sim::kLteSinrOffsetDb[s], 0.11) << "column " << column + 1;
    }
    EXPECT_EQ(row[5], FormatText("%d dB", int(std::lround(m.rsrqDb))));
    EXPECT_NEAR(Number(row[12]), c.distanceM / 299792458.0 * 1e6, 0.004);
    if (m.mib == 0xFFFFFFFFu) {
        EXPECT_EQ(row[10], "-");
        EXPECT_EQ(row[11], "-");
        return;
    }
    const uint32_t mib = uint32_t(std::strtoul(row[11].c_str(), nullptr, 16));
    const uint32_t frameBits = 0x3Fu << 25 | 0xFu << 4;
    EXPECT_EQ(mib & ~frameBits, sim::NrMibWord(c, 0)) << row[11];
    EXPECT_EQ(row[10], FormatText("%u(%d)", ((mib >> 25) & 0x3F) * 16 + ((mib >> 4) & 0xF), c.frequencyOffsetHz));
}

class NrLive : public CellularLiveTest {
protected:
    // The NR mode chosen from key 120's menu; `body` runs once its first cells are there.
    // Dialogs the body's keys open take the steps; questions beyond them are answered yes.
    void Run(const Body& body)
    {
        RunMode<G5NR_Test>(kModeMenuItem, [](CVKAHXTDlg& w) { return Row(w, 1)[0] == "502(1)"; }, body);
    }

    static std::vector<std::string> Row(CVKAHXTDlg& window, int row)
    {
        G5NR_Test* mode = Nr(window);
        return TableRow(mode ? mode->TableTexts() : std::vector<std::string>(), 13, row);
    }
    static size_t RowsShown(CVKAHXTDlg& window)
    {
        return RowsShownBy([&](int row) { return Row(window, row); });
    }
    // Waits for a result to pass, then the table must show these cells.
    void ExpectCells(CVKAHXTDlg& window, const std::vector<sim::NrMeasurement>& cells)
    {
        EXPECT_TRUE(Pump([&] { return RowsShown(window) == cells.size(); })) << RowsShown(window);
        for (size_t i = 0; i < cells.size(); ++i) {
            SCOPED_TRACE(i);
            ExpectRowOfBeam(Row(window, int(i) + 1), cells[i]);
        }
    }
};

TEST_F(NrLive, TableMibLockAndCaseChangeReachTheInstrument)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        const auto starts = CommandsWithCode(*dsp, CommandCode::kStart);
        ASSERT_FALSE(starts.empty());
        EXPECT_EQ(starts.back()[2], G5NR_Test::kModeId);
        EXPECT_EQ(starts.back()[24], 0) << "SSS correlation";
        EXPECT_EQ(starts.back()[25], 0) << "Case A below 2400 MHz";
        EXPECT_EQ(starts.back()[26], 0);
        EXPECT_EQ(starts.back()[27], 40) << "search bandwidth";
        EXPECT_EQ(ReadU16(&starts.back()[28]), 65535) << "no lock";
        EXPECT_EQ(Nr(window)->PointCount(), 1008);
        const auto cells = sim::MeasureNrCells(kCentreKhz, 40, 0, -6, 65535, 0);
        ASSERT_GE(cells.size(), 3u);
        ExpectCells(window, cells);
        const double rssi = std::lround(sim::NrRssiSsbDbm(kCentreKhz, 40, 0) * 100) * 0.01;
        EXPECT_EQ(Nr(window)->GetResultText(), FormatText("RSSI_SSB1=%.1f dBm. ", rssi) +
                                                   "MIB Decode: CD-SSB; PDCCH_SIB1cfg=36;  KSSB=6; ");
        // SS-RSRQ = N x SS-RSRP / RSSI over the SSB's N = 20 resource blocks, from what the
        // operator reads: the SS-RP column and the RSSI of the title line (to a tenth).
        double shownRssi = 0;
        ASSERT_EQ(std::sscanf(Nr(window)->GetResultText().c_str(), "RSSI_SSB1=%lf dBm.", &shownRssi), 1);
        for (size_t i = 0; i < cells.size(); ++i) {
            const std::vector<std::string> row = Row(window, int(i) + 1);
            const double expected = 10.0 * std::log10(20.0) + Number(row[3]) - shownRssi;
            EXPECT_NEAR(Number(row[5]), expected, 0.5 + 0.06) << "row " << i + 1 << ": SS-RP " << row[3];
        }
        EXPECT_EQ(d.GetDlgItem(115)->GetWindowText(), "More Ctrl");
        EXPECT_EQ(d.GetDlgItem(117)->GetWindowText(), "SSB\nFreq Search");
        EXPECT_EQ(d.GetDlgItem(118)->GetWindowText(), "Case A");

        // A lock on PCI 122: the bytes reach the instrument, and only its beams remain.
        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        steps.push_back(Pick(1));
        steps.push_back(Type("122"));
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(115)->IsWindowEnabled(); })) << "key 115";
        d.ClickDlgItem(115);
        EXPECT_TRUE(steps.empty());
        EXPECT_TRUE(Pump([&] { return !CommandsWithCode(*dsp, CommandCode::kApplySetup).empty(); }));
        const auto locks = CommandsWithCode(*dsp, CommandCode::kApplySetup);
        if (!locks.empty()) {
            EXPECT_EQ(ReadU16(&locks.back()[28]), 122);
        }
        const auto locked = sim::MeasureNrCells(kCentreKhz, 40, 0, -6, 122, 0);
        ASSERT_FALSE(locked.empty());
        ExpectCells(window, locked);
        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        steps.push_back(Pick(1));
        steps.push_back(Type("1008"));
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(115)->IsWindowEnabled(); })) << "key 115";
        d.ClickDlgItem(115);
        ExpectCells(window, cells);

        // Across 2400 MHz: Case C TDD with the message, the instrument restarted with it,
        // and the band 41 cells with up to eight SSB indexes.
        for (const auto& [typed, centre, ssbCase, caption] :
             {std::tuple{"2525=", 2525000u, 3, "Case C TDD"}, std::tuple{"2100=", 2100000u, 0, "Case A"}}) {
            SCOPED_TRACE(caption);
            asked.clear();
            const size_t before = CommandsWithCode(*dsp, CommandCode::kStart).size();
            EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
            steps.push_back(Keys(typed));
            EXPECT_TRUE(Pump([&] { return d.GetDlgItem(114)->IsWindowEnabled(); })) << "key 114";
            d.ClickDlgItem(114);
            EXPECT_TRUE(Pump([&] { return CommandsWithCode(*dsp, CommandCode::kStart).size() > before; }));
            const auto restart = CommandsWithCode(*dsp, CommandCode::kStart).back();
            EXPECT_EQ(restart[25], ssbCase);
            EXPECT_EQ(restart[26], ssbCase != 0);
            EXPECT_EQ(ReadU32(&restart[8]) & 0x0FFFFFFFu, centre);
            const std::string notice = "The 5G-NR CASE setting will be changed automatically!";
            EXPECT_TRUE(Pump([&] { return std::count(asked.begin(), asked.end(), notice) == 1; }));
            EXPECT_TRUE(Pump([&] { return d.GetDlgItem(118)->GetWindowText() == caption; }));
            const auto heard = sim::MeasureNrCells(centre, 40, uint8_t(ssbCase), -6, 65535, 0);
            ExpectCells(window, heard);
            if (ssbCase == 3) {
                ASSERT_FALSE(heard.empty());
                EXPECT_EQ(sim::NrMaxBeams(3, heard[0].cell->ssbKhz), 8);
                EXPECT_EQ(Row(window, 1)[0], "600(5)");
            }
        }
    });
}

// The log written while measuring: its name, header and rows against what the instrument
// reported, and the GNSS columns following the receiver's walk.
TEST_F(NrLive, LogHoldsTheBeamsWithTheGnssPositions)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        SwitchGnssOn(window);
        EXPECT_TRUE(Pump([&] { return g_gnssFix.Get().HasFix(); }));
        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        steps.push_back(Type("1"));
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(116)->IsWindowEnabled(); })) << "key 116";
        d.ClickDlgItem(116);
        EXPECT_EQ(d.GetDlgItem(116)->GetWindowText(), "Logging Interval\n1 sec");
        const std::string name = Nr(window)->LogFileName();
        ASSERT_EQ(name.rfind("results\\G5NR@875000_", 0), 0u) << name;
        ASSERT_EQ(name.size(), std::string("results\\G5NR@875000_20261212210709.csv").size()) << name;
        EXPECT_TRUE(Pump([&] { return Nr(window)->LoggingCounter() >= 4; }, 12000));
        steps.push_back(Type("0"));
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(116)->IsWindowEnabled(); })) << "key 116";
        d.ClickDlgItem(116);

        std::ifstream in(fs::path("results") / name.substr(8));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        const auto cells = sim::MeasureNrCells(kCentreKhz, 40, 0, -6, 65535, 0);
        ASSERT_GE(lines.size(), 1u + 4 * cells.size());
        EXPECT_EQ(lines[0], "Record_count,PCI_count,longitude,latitude,UTC_time_s,PCI(Bix),PS-RP(dBm/RE),"
                            "PS-SNR(dB),SS-RP(dBm/RE),SS-SNR(dB),SS-RSRQ(dB),RS-RP(dBm/RE),RS-SNR(dB),"
                            "PBCH-RP(dBm/RE),PBCH-SNR(dB),SFN(df_Hz),MIB(hex),Delay(us)");
        std::set<std::string> latitudes;
        for (size_t k = 1; k < lines.size(); ++k) {
            SCOPED_TRACE(lines[k]);
            const std::vector<std::string> f = Split(lines[k]);
            ASSERT_EQ(f.size(), 18u);
            EXPECT_EQ(f[0], std::to_string((k - 1) / cells.size() + 1));
            EXPECT_EQ(f[1], std::to_string((k - 1) % cells.size() + 1));
            const double lon = Number(f[2]), lat = Number(f[3]);
            const double walked = std::round((lat - 37.774929) / 0.00001);
            EXPECT_GE(walked, 0);
            EXPECT_NEAR(lat, 37.774929 + walked * 0.00001, 1e-7) << f[3];
            EXPECT_NEAR(lon, -122.419416 + walked * 0.000013, 1e-7) << f[2];
            latitudes.insert(f[3]);
            EXPECT_LT(Number(f[4]), 86400);
            ExpectRowOfBeam(std::vector<std::string>(f.begin() + 5, f.end()), cells[(k - 1) % cells.size()]);
        }
        EXPECT_GE(latitudes.size(), 2u) << "the position moves between records";
    });
}

// A new search bandwidth starts the SSB frequency search; its channel list is stored as
// the latest NR list and the window is asked for the channel scan.
TEST_F(NrLive, FrequencySearchHandsItsListToTheChannelScan)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        const size_t before = CommandsWithCode(*dsp, CommandCode::kStart).size();
        uint8_t* list = g_defaultSettings.bytes.data() + DefaultSettingsImage::kLatestChannelListsOffset +
                        2 * DefaultSettingsImage::kChannelListSize;
        std::fill(list, list + DefaultSettingsImage::kChannelListSize, uint8_t(0));
        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        steps.push_back(Type("20"));
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(117)->IsWindowEnabled(); })) << "key 117";
        d.ClickDlgItem(117);
        EXPECT_TRUE(Pump([&] { return !CommandsWithCode(*dsp, CommandCode::kApplySetup).empty(); }));
        const auto search = CommandsWithCode(*dsp, CommandCode::kApplySetup);
        if (!search.empty()) {
            EXPECT_EQ(search.back()[27], 20);
        }
        EXPECT_TRUE(Pump([&] { return CommandsWithCode(*dsp, CommandCode::kStart).size() > before; }));
        const std::vector<uint32_t> found = sim::NrSsbSearch(kCentreKhz, 20, 0);
        ASSERT_EQ(found, std::vector<uint32_t>{873750});
        EXPECT_EQ(list[22], 1) << "one channel";
        EXPECT_EQ(list[20], 2) << "the 15 kHz NR list";
        EXPECT_EQ(ReadU32(list + 24), 873750u);
        EXPECT_EQ(sim::NrGscn(873750), 2184);
        const uint8_t next = CommandsWithCode(*dsp, CommandCode::kStart).back()[2];
        // The channel scan when this program holds it; otherwise the NR mode goes on.
        if (!LookUpMode(InstrumentVariant::kVka, 12).available)
            EXPECT_EQ(next, G5NR_Test::kModeId);
        else
            EXPECT_EQ(next, 12);
    });
}

TEST_F(NrLive, PictureInBothSchemesHoldsTableAndCorrelation)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        struct Scheme {
            const char* name;
            QRgb trace, text;
        } const schemes[] = {
            {"dark", qRgb(0, 255, 0), qRgb(255, 255, 255)},
            {"bright", qRgb(0, 0, 255), qRgb(0, 0, 0)},
        };
        auto settle = [&] {
            EXPECT_TRUE(Redrawn(window, 4)) << window.StatusText();
        };
        for (const Scheme& s : schemes) {
            SCOPED_TRACE(s.name);
            if (std::string(s.name) == "bright")
                window.ToggleColorScheme();
            settle();
            G5NR_Test& mode = *Nr(window);
            const QImage picture = GrabImage(d.Widget());
            SavePicture(picture, std::string("nr_cells_") + s.name);
            const CRect graph = mode.MainGraph();
            const std::vector<CRect> cells = mode.CellRects();
            ASSERT_EQ(cells.size(), 117u);
            for (int c : {0, 13, 14, 24}) {
                CRect inner = cells[size_t(c)];
                inner.DeflateRect(3, 3);
                EXPECT_GT(PixelsOf(picture, inner, s.text), 10) << "cell " << c;
            }
            // The correlation peak of PCI 502 rises over the floor at its identity; no cell
            // stands between 520 and the end.
            const int x = graph.left + int(std::lround(502.0 * (graph.Width() - 1) / 1007.0));
            const CRect peak(x - 2, graph.top, x + 3, graph.top + graph.Height() / 3);
            EXPECT_GT(PixelsOf(picture, peak, s.trace), 0);
            const CRect floorOnly(graph.left + (graph.Width() * 520) / 1007, graph.top, graph.right - 2,
                                  graph.top + graph.Height() / 2);
            EXPECT_EQ(PixelsOf(picture, floorOnly, s.trace), 0);
        }

        // The time-domain power (bright scheme): one division per slot, ten of Case A, the
        // frame's 140 symbols, the SSB symbols above the rest.
        steps.push_back(Pick(1));
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(119)->IsWindowEnabled(); })) << "key 119";
        d.ClickDlgItem(119);
        EXPECT_TRUE(Pump([&] { return Nr(window) && Nr(window)->DisplayMode() == 1 && window.Measuring(); }));
        EXPECT_TRUE(Pump([&] { return Nr(window)->PointCount() == 140 && !Row(window, 1)[0].empty(); }));
        EXPECT_EQ(g_graticule.horizontalDivisions, 10);
        EXPECT_EQ(CommandsWithCode(*dsp, CommandCode::kStart).back()[24], 1);
        EXPECT_EQ(d.GetDlgItem(117)->GetWindowText(), "Mask OnOff");
        settle();
        const QImage td = GrabImage(d.Widget());
        SavePicture(td, "nr_td_bright");
        const CRect graph = Nr(window)->MainGraph();
        // Symbols 2-5 of slot 0 carry an SSB at full power: the trace stands some 5 dB
        // (a half division) above the loaded symbols of slot 5.
        auto topOfTrace = [&](double symbol) {
            const int x = graph.left + int(std::lround(symbol * (graph.Width() - 1) / 139.0));
            for (int y = graph.top; y < graph.bottom; ++y)
                for (int dx = -2; dx <= 2; ++dx)
                    if (td.pixel(x + dx, y) == qRgb(0, 0, 255))
                        return y;
            return int(graph.bottom);
        };
        EXPECT_GT(topOfTrace(75.5) - topOfTrace(3.5), graph.Height() / 40) << "the SSB above the data";
        window.ToggleColorScheme();
        settle();
        SavePicture(GrabImage(d.Widget()), "nr_td_dark");
    });
}
} // namespace
