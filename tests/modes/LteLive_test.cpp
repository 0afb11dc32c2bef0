// The LTE cell mode in the operator's window against the simulated DSP: chosen from the
// mode menu, the cell table and the MIB text read the cells the instrument reports, its
// keys reach the instrument, the CSV log holds the cells with the GNSS receiver's
// positions, a run killed while logging keeps every row it wrote, and the picture in both
// colour schemes holds the table, the correlation peaks and the constellation.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

#include "app/CVKAHXTDlg.h"
#include "app/StatusLine.h"
#include "core/CommandCode.h"
#include "core/GnssFix.h"
#include "core/TextFormat.h"
#include "modes/cellular/LTE4G_Test.h"
#include "platform/ByteOrder.h"
#include "platform/Paths.h"
#include "sim/LteCellModel.h"
#include "tests/modes/CellularLiveSupport.h"
#include "tests/modes/ChildRun.h"
#include "tests/support/Process.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {
constexpr int kModeMenuItem = 8;
constexpr uint32_t kCentreKhz = 875000;
constexpr const char* kChildDirVariable = "VKA_LTE_LOG_CHILD_DIR";

LTE4G_Test* Lte(CVKAHXTDlg& window) { return dynamic_cast<LTE4G_Test*>(window.Mode()); }

// The 13 texts of a cell as the instrument measured it, compared with a table row: the
// levels to the hundredth the record carries, the SNRs to the tenth its quality words
// allow, RSRQ in whole dB, the MIB with the frame number that the result carried.
void ExpectRowOfCell(const std::vector<std::string>& row, const sim::LteMeasurement& m)
{
    ASSERT_EQ(row.size(), 13u);
    const sim::LteCell& c = *m.cell;
    EXPECT_EQ(row[0], FormatText("%d", c.Pci()));
    for (size_t s = 0; s < 4; ++s) {
        const size_t column = s < 2 ? 1 + 2 * s : 2 + 2 * s; // 1, 3, 6, 8
        EXPECT_NEAR(Number(row[column]), c.rsrpDbm + sim::kLtePowerOffsetDb[s], 0.051) << "column " << column;
        EXPECT_NEAR(Number(row[column + 1]), m.sinrDb + sim::kLteSinrOffsetDb[s], 0.11) << "column " << column + 1;
        EXPECT_NE(row[column + 1].find(" dB"), std::string::npos);
    }
    EXPECT_EQ(row[5], FormatText("%d dB", int(std::lround(m.rsrqDb))));
    EXPECT_NEAR(Number(row[12]), c.distanceM / 299792458.0 * 1e6, 0.004);
    if (m.mib == 0xFFFFFFFFu) {
        EXPECT_EQ(row[10], "-");
        EXPECT_EQ(row[11], "-");
        return;
    }
    const uint32_t mib = uint32_t(std::strtoul(row[11].c_str(), nullptr, 16));
    const uint32_t frameBits = 0xFFu << 10;
    EXPECT_EQ(mib & ~frameBits, sim::LteMibWord(c, 0)) << row[11];
    EXPECT_EQ(row[10], FormatText("%u(%d)", ((mib >> 10) & 0xFF) * 4, c.frequencyOffsetHz));
}

class LteLive : public CellularLiveTest {
protected:
    // The LTE mode chosen from key 120's menu; `body` runs once its first cells are there.
    // Dialogs the body's keys open take the steps; questions beyond them are answered yes.
    void Run(const Body& body)
    {
        RunMode<LTE4G_Test>(kModeMenuItem, [](CVKAHXTDlg& w) { return Row(w, 1)[0] == "101"; }, body);
    }

    static std::vector<std::string> Row(CVKAHXTDlg& window, int row)
    {
        LTE4G_Test* mode = Lte(window);
        return TableRow(mode ? mode->TableTexts() : std::vector<std::string>(), 13, row);
    }
    static size_t RowsShown(CVKAHXTDlg& window)
    {
        return RowsShownBy([&](int row) { return Row(window, row); });
    }
    // Waits for a result to pass, then the table must show these cells.
    void ExpectCells(CVKAHXTDlg& window, const std::vector<sim::LteMeasurement>& cells)
    {
        EXPECT_TRUE(Pump([&] { return RowsShown(window) == cells.size(); })) << RowsShown(window);
        for (size_t i = 0; i < cells.size(); ++i) {
            SCOPED_TRACE(i);
            ExpectRowOfCell(Row(window, int(i) + 1), cells[i]);
        }
    }
};

TEST_F(LteLive, TableAndMibReadTheInstrumentsCellsAndTheKeysReachIt)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        const auto starts = CommandsWithCode(*dsp, CommandCode::kStart);
        ASSERT_FALSE(starts.empty());
        EXPECT_EQ(starts.back()[2], LTE4G_Test::kModeId);
        EXPECT_EQ(starts.back()[24], 0) << "SSS correlation";
        EXPECT_EQ(starts.back()[32], 10) << "search bandwidth";
        EXPECT_EQ(Lte(window)->PointCount(), 504);
        ExpectCells(window, sim::MeasureLteCells(kCentreKhz, 10, false, -6, 0));

        // The MIB and RSSI text of the strongest cell: 10 MHz, Ng 1/2, two ports.
        const double rssi6 = float(std::lround(sim::LteRssi6RbDbm(kCentreKhz, 10, false) * 100) * 0.01);
        EXPECT_EQ(Lte(window)->GetResultText(),
                  FormatText("RSSI=%.1f dBm. ", rssi6 + double(9.2082f)) +
                      "MIB Decode: BW=10 MHz; PHICH_cfg=0; Ng=1; SIB1_BR=0; Ant_Ports=2;");
        EXPECT_EQ(d.GetDlgItem(111)->GetWindowText(), "Holdover: 3");
        EXPECT_EQ(d.GetDlgItem(117)->GetWindowText(), "Center Freq\nSearch");
        EXPECT_EQ(d.GetDlgItem(119)->GetWindowText(), "Display mode\nSSS Corr");

        // A lower SNR threshold: the instrument reports the fourth cell, whose broadcast
        // channel it cannot decode.
        steps.push_back(Type("-15"));
        Press(window, d, 115);
        EXPECT_TRUE(Pump([&] { return !CommandsWithCode(*dsp, CommandCode::kModeParameter).empty(); }));
        const auto threshold = CommandsWithCode(*dsp, CommandCode::kModeParameter);
        if (!threshold.empty()) {
            EXPECT_EQ(ReadU32(&threshold.back()[152]), 17u);
        }
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(115)->GetWindowText() == "SNR Threshold \n-15 dB"; }));
        ExpectCells(window, sim::MeasureLteCells(kCentreKhz, 10, false, -15, 0));
        EXPECT_EQ(Row(window, 4)[11], "-");

        // TDD: no TDD carrier at 875 MHz, the table empties; FDD again.
        Press(window, d, 118);
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(118)->GetWindowText() == "TDD"; }));
        EXPECT_EQ(ReadU32(&CommandsWithCode(*dsp, CommandCode::kDuplexSwitch).back()[152]), 1u);
        EXPECT_TRUE(Pump([&] { return RowsShown(window) == 0; }));
        Press(window, d, 118);
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(118)->GetWindowText() == "FDD"; }));

        // A new search over 5 MHz: the keys rest while the instrument searches, and the
        // cells are those it reports after its search.
        AwaitSearchOver(Lte(window), [&] {
            steps.push_back(Type("6"));
            Press(window, d, 117);
            EXPECT_TRUE(Pump([&] { return !CommandsWithCode(*dsp, CommandCode::kApplySetup).empty(); }));
        });
        const auto search = CommandsWithCode(*dsp, CommandCode::kApplySetup);
        if (!search.empty()) {
            EXPECT_EQ(search.back()[32], 5);
            EXPECT_EQ(search.back()[25], 1);
        }
        ExpectCells(window, sim::MeasureLteCells(kCentreKhz, 5, false, -15, 0));
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(117)->IsWindowEnabled(); }));

        // The time-domain display: a restart with display byte 1 and 140 symbols. The
        // restart (stop, start, the instrument's search) takes a while on a loaded machine.
        steps.push_back(Pick(1));
        Press(window, d, 119);
        EXPECT_TRUE(Pump([&] {
            return CommandsWithCode(*dsp, CommandCode::kStart).size() > starts.size() && Lte(window) &&
                   Lte(window)->DisplayMode() == 1 && Lte(window)->PointCount() == 140 && window.Measuring();
        }, 20000));
        EXPECT_EQ(CommandsWithCode(*dsp, CommandCode::kStart).back()[24], 1);
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(117)->GetWindowText() == "Mask: OFF"; }, 20000));
        EXPECT_TRUE(Pump([&] { return RowsShown(window) == 4; }, 20000)) << RowsShown(window);
    });
}

// A search that ends gives the keys back by the window's rules: a rest the window holds
// meanwhile (here the rest for an asked calibration, which this instrument never
// reports) stays, and no key sends into it.
TEST_F(LteLive, ASearchEndKeepsTheWindowsRestOfTheKeys)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        const size_t searches = CommandsWithCode(*dsp, CommandCode::kApplySetup).size();
        steps.push_back(Type("6"));
        Press(window, d, 117);
        // The operator answered yes to a calibration before the instrument's search ended.
        window.RestKeysForCalibration();
        ASSERT_TRUE(Pump([&] { return CommandsWithCode(*dsp, CommandCode::kApplySetup).size() > searches; }));
        ExpectCells(window, sim::MeasureLteCells(kCentreKhz, 5, false, -6, 0));
        // The search's end has been reported with these cells; what it posted has run.
        const size_t seen = window.RedrawsRequested();
        ASSERT_TRUE(Pump([&] { return window.RedrawsRequested() > seen + 2; }));
        for (int key = 107; key <= 119; ++key) {
            if (key != 113) { // More stays through a calibration's rest
                EXPECT_FALSE(d.GetDlgItem(key)->IsWindowEnabled()) << key;
            }
        }
    });
}

// The log written while measuring: its name, header and rows against what the instrument
// reported, and the GNSS columns following the receiver's walk.
TEST_F(LteLive, LogHoldsTheCellsWithTheGnssPositions)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        SwitchGnssOn(window);
        EXPECT_TRUE(Pump([&] { return g_gnssFix.Get().HasFix(); }));
        steps.push_back(Type("1"));
        Press(window, d, 116);
        EXPECT_EQ(d.GetDlgItem(116)->GetWindowText(), "Logging Interval\n1 sec");
        EXPECT_TRUE(Pump([&] { return !d.GetDlgItem(114)->IsWindowEnabled(); })) << "the frequency stays while logging";
        const std::string name = Lte(window)->LogFileName();
        ASSERT_EQ(name.rfind("results\\LTE@875000_", 0), 0u) << name;
        ASSERT_EQ(name.size(), std::string("results\\LTE@875000_20261212210709.csv").size()) << name;
        EXPECT_TRUE(Pump([&] { return Lte(window)->LoggingCounter() >= 5; }, 12000));
        EXPECT_TRUE(Pump([&] {
            return StatusLineText(window.CurrentStatusLineInputs(window.Echo())).rfind("Logging: ", 0) == 0;
        }));
        steps.push_back(Type("0"));
        Press(window, d, 116);
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(114)->IsWindowEnabled(); }));

        std::ifstream in(fs::path("results") / name.substr(8));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        ASSERT_GE(lines.size(), 1u + 3 * 5);
        EXPECT_EQ(lines[0], "Record_count,PCI_count,longitude,latitude,UTC_time_s,PCI,PS-RP(dBm/RE),PS-SNR(dB),"
                            "SS-RP(dBm/RE),SS-SNR(dB),RSRQ(dB),RS-RP(dBm/RE),RS-SNR(dB),PBCH-RP(dBm/RE),"
                            "PB-SNR(dB),SFN(df_Hz),MIB(hex),Delay(us)");
        const auto cells = sim::MeasureLteCells(kCentreKhz, 10, false, -6, 0);
        std::set<std::string> latitudes;
        for (size_t k = 1; k < lines.size(); ++k) {
            SCOPED_TRACE(lines[k]);
            const std::vector<std::string> f = Split(lines[k]);
            ASSERT_EQ(f.size(), 18u);
            EXPECT_EQ(f[0], std::to_string((k - 1) / 3 + 1));
            EXPECT_EQ(f[1], std::to_string((k - 1) % 3 + 1));
            // The receiver's path: the stored position, then about 1 m a second.
            const double lon = Number(f[2]), lat = Number(f[3]);
            const double steps = std::round((lat - 37.774929) / 0.00001);
            EXPECT_GE(steps, 0);
            EXPECT_NEAR(lat, 37.774929 + steps * 0.00001, 1e-7) << f[3];
            EXPECT_NEAR(lon, -122.419416 + steps * 0.000013, 1e-7) << f[2];
            EXPECT_EQ(f[3].size(), std::string("37.774929").size());
            latitudes.insert(f[3]);
            EXPECT_LT(Number(f[4]), 86400);
            ExpectRowOfCell(std::vector<std::string>(f.begin() + 5, f.end()), cells[(k - 1) % 3]);
        }
        EXPECT_GE(latitudes.size(), 2u) << "the position moves between records";
    });
}

// The log of a run that is killed: every row in the file is whole, and every record's
// rows are all there. The run is a child process (this test again) that logs until the
// parent kills it.
TEST_F(LteLive, KilledRunKeepsEveryCompletedRow)
{
    if (const char* parentDir = std::getenv(kChildDirVariable)) {
        dsp->SetTraceRate(20);
        Run([&](CVKAHXTDlg& window, CDialog& d) {
            fs::current_path(parentDir);
            steps.push_back(Type("1"));
            Press(window, d, 116);
            std::printf("logging %d\n", int(getpid()));
            std::fflush(stdout);
            Pump([] { return false; }, 60000); // until killed
        });
        return;
    }
    ChildOptions options;
    options.environment = {std::string(kChildDirVariable) + "=" + dir.Path().string(), "QT_QPA_PLATFORM=offscreen"};
    ChildProcess child("tests/modes/vka_modes_tests", {"--gtest_filter=LteLive.KilledRunKeepsEveryCompletedRow"},
                       options);
    ASSERT_TRUE(child.Started());
    std::string line;
    for (int k = 0; k < 50 && line.rfind("logging ", 0) != 0; ++k)
        line = child.ReadLine(20000);
    ASSERT_EQ(line.rfind("logging ", 0), 0u) << line;
    const pid_t pid = pid_t(std::stoi(line.substr(8)));
    fs::path log;
    auto records = [&] {
        for (const auto& e : fs::directory_iterator(dir.Path() / "results"))
            if (e.path().extension() == ".csv")
                log = e.path();
        if (log.empty())
            return 0;
        std::ifstream in(log);
        int n = 0;
        for (std::string l; std::getline(in, l);) {
            const std::vector<std::string> f = Split(l);
            n += f.size() > 1 && f[1] == "1";
        }
        return n;
    };
    for (int k = 0; k < 1200 && records() < 4; ++k) // up to a minute
        usleep(50000);
    // Killed at some moment of its fifth interval.
    usleep(useconds_t(200000 + (pid % 7) * 100000));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    child.Wait(5000);

    std::ifstream in(log, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "the last row is whole";
    std::map<int, std::set<int>> rows;
    std::stringstream lines(text);
    std::string header;
    std::getline(lines, header);
    EXPECT_EQ(header.rfind("Record_count,PCI_count,", 0), 0u);
    for (std::string l; std::getline(lines, l);) {
        const std::vector<std::string> f = Split(l);
        ASSERT_EQ(f.size(), 18u) << l;
        rows[std::stoi(f[0])].insert(std::stoi(f[1]));
    }
    ASSERT_GE(rows.size(), 4u);
    int expected = 1;
    for (const auto& [record, cells] : rows) {
        EXPECT_EQ(record, expected++) << "records in order, none lost";
        EXPECT_EQ(cells, (std::set<int>{1, 2, 3})) << "record " << record;
    }
}

// Run by LogOntoADriveThatFills in a child whose drive E: is a tmpfs of one page. The
// log fills it while the GNSS receiver reports its fixes: logging stops, key 116 reads
// off, the frequency key is free, the status line counts no records, and the status key
// reads why through the fixes that follow; the file holds whole records of whole rows.
TEST_F(LteLive, DISABLED_LogOntoTheSmallDrive)
{
    const char* drive = std::getenv("VKA_SMALL_DRIVE");
    ASSERT_NE(drive, nullptr) << "run by LogOntoADriveThatFills";
    SetDriveRootsForTesting({{'E', drive}});
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        SwitchGnssOn(window);
        EXPECT_TRUE(Pump([&] { return g_gnssFix.Get().HasFix(); }));
        steps.push_back(Type("1"));
        Press(window, d, 116);
        ASSERT_EQ(d.GetDlgItem(116)->GetWindowText(), "Logging Interval\n1 sec");
        const std::string name = Lte(window)->LogFileName();
        ASSERT_EQ(name.rfind("E:\\LTE@875000_", 0), 0u) << name;
        ASSERT_TRUE(Pump([&] { return Lte(window)->LoggingInterval() == 0; }, 60000)) << "the drive did not fill";
        const std::string text = "Logging stopped: file write error";
        EXPECT_TRUE(Pump([&] {
            return d.GetDlgItem(IDOK)->GetWindowText() == text && d.GetDlgItem(116)->GetWindowText() == "Logging: OFF" &&
                   d.GetDlgItem(114)->IsWindowEnabled();
        })) << d.GetDlgItem(IDOK)->GetWindowText() << " / " << d.GetDlgItem(116)->GetWindowText();
        EXPECT_EQ(StatusLineText(window.CurrentStatusLineInputs(window.Echo())).find("Logging: "), std::string::npos);
        // Two more fixes: the text stays.
        for (int n = 0; n < 2; ++n) {
            const uint32_t last = g_gnssFix.Get().TimeOfDayMs();
            EXPECT_TRUE(Pump([&] { return g_gnssFix.Get().TimeOfDayMs() != last; }));
        }
        Settle(3);
        EXPECT_EQ(d.GetDlgItem(IDOK)->GetWindowText(), text);

        std::ifstream in(fs::path(drive) / name.substr(3), std::ios::binary);
        const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), '\n') << "the last row is whole";
        std::stringstream lines(log);
        std::string header;
        std::getline(lines, header);
        EXPECT_EQ(header.rfind("Record_count,PCI_count,", 0), 0u);
        std::map<int, std::set<int>> rows;
        for (std::string l; std::getline(lines, l);) {
            const std::vector<std::string> f = Split(l);
            ASSERT_EQ(f.size(), 18u) << l;
            rows[std::stoi(f[0])].insert(std::stoi(f[1]));
        }
        ASSERT_GE(rows.size(), 1u) << "a record before the drive filled";
        int expected = 1;
        for (const auto& [record, cells] : rows) {
            EXPECT_EQ(record, expected++) << "records in order";
            EXPECT_EQ(cells, (std::set<int>{1, 2, 3})) << "record " << record;
        }
    });
    SetDriveRootsForTesting({});
}

TEST(LteLiveLog, LogOntoADriveThatFills)
{
    TempDir dir;
    fs::create_directory(dir.Path() / "drive");
    child_run::RunOnSmallDrive("LteLive.DISABLED_LogOntoTheSmallDrive", dir.Path() / "drive", 4);
}

TEST_F(LteLive, PictureInBothSchemesHoldsTableCorrelationAndConstellation)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        struct Scheme {
            const char* name;
            QRgb trace, text, background;
        } const schemes[] = {
            {"dark", qRgb(0, 255, 0), qRgb(255, 255, 255), qRgb(0, 0, 0)},
            {"bright", qRgb(0, 0, 255), qRgb(0, 0, 0), qRgb(255, 255, 255)},
        };
        auto settle = [&] {
            EXPECT_TRUE(Redrawn(window, 4)) << window.StatusText();
        };
        for (const Scheme& s : schemes) {
            SCOPED_TRACE(s.name);
            if (std::string(s.name) == "bright")
                window.ToggleColorScheme();
            settle();
            LTE4G_Test& mode = *Lte(window);
            const QImage picture = GrabImage(d.Widget());
            SavePicture(picture, std::string("lte_cells_") + s.name);
            const CRect graph = mode.MainGraph();
            const std::vector<CRect> cells = mode.CellRects();
            ASSERT_EQ(cells.size(), 117u);
            EXPECT_EQ(mode.SecondGraph().bottom, graph.top) << "the table above the graph";
            // The header and the strongest cell's identity stand in their cells; a row
            // without a cell is empty.
            for (int c : {0, 13, 14, 24}) {
                CRect inner = cells[size_t(c)];
                inner.DeflateRect(3, 3);
                EXPECT_GT(PixelsOf(picture, inner, s.text), 10) << "cell " << c;
            }
            CRect empty = cells[13 * 5];
            empty.DeflateRect(3, 3);
            EXPECT_EQ(PixelsOf(picture, empty, s.text), 0);
            // The correlation peak of cell 101 rises over the floor at its identity.
            const int x = graph.left + int(std::lround(101.0 * (graph.Width() - 1) / 503.0));
            const CRect peak(x - 2, graph.top, x + 3, graph.top + graph.Height() / 3);
            EXPECT_GT(PixelsOf(picture, peak, s.trace), 0);
            const CRect floorOnly(graph.left + (graph.Width() * 460) / 503, graph.top, graph.right - 2,
                                  graph.top + graph.Height() / 2);
            EXPECT_EQ(PixelsOf(picture, floorOnly, s.trace), 0) << "no cell above 460";
        }
        // The table's texts change with every result and are drawn with it: the window
        // as shown keeps no text of an earlier result.
        ExpectShownIsWholeRepaint(window, "lte_cells_bright");

        // The constellation display (bright scheme): the four groups' colours around the
        // centres of their quarters, and the labels under them.
        steps.push_back(Pick(2));
        Press(window, d, 119);
        EXPECT_TRUE(Pump([&] { return Lte(window) && Lte(window)->DisplayMode() == 2 && window.Measuring(); }));
        EXPECT_TRUE(Pump([&] { return Row(window, 0)[2] == "PS-EVM" && !Row(window, 1)[2].empty(); }));
        settle();
        LTE4G_Test& mode = *Lte(window);
        const QImage picture = GrabImage(d.Widget());
        SavePicture(picture, "lte_constellation_bright");
        EXPECT_NE(Row(window, 1)[2].find('%'), std::string::npos) << "EVM in the table";
        const CRect graph = mode.MainGraph();
        for (int g = 0; g < 4; ++g) {
            const int cx = graph.left + graph.Width() / 8 + g * graph.Width() / 4;
            const int cy = graph.top + graph.Height() / 2;
            const CRect around(cx - graph.Width() / 10, cy - graph.Height() / 3, cx + graph.Width() / 10,
                               cy + graph.Height() / 3);
            std::map<QRgb, int> colours;
            for (int y = around.top; y < around.bottom; ++y)
                for (int x2 = around.left; x2 < around.right; ++x2)
                    ++colours[picture.pixel(x2, y)];
            const QRgb background = qRgb(255, 255, 255);
            int marks = 0;
            for (const auto& [colour, n] : colours)
                if (colour != background && n > marks)
                    marks = n;
            EXPECT_GT(marks, 40) << "group " << g << " has its points";
        }
        window.ToggleColorScheme();
        settle();
        SavePicture(GrabImage(d.Widget()), "lte_constellation_dark");

        // The time-domain power over the 20 slots of a frame, labelled in slots.
        steps.push_back(Pick(1));
        Press(window, d, 119);
        EXPECT_TRUE(Pump([&] { return Lte(window) && Lte(window)->DisplayMode() == 1 && window.Measuring(); }));
        settle();
        const QImage td = GrabImage(d.Widget());
        SavePicture(td, "lte_td_power_dark");
        const CRect tdGraph = Lte(window)->MainGraph();
        EXPECT_GT(PixelsOf(td, CRect(tdGraph.left, tdGraph.top, tdGraph.right, tdGraph.bottom), qRgb(0, 255, 0)), 200)
            << "the power trace";
    });
}

} // namespace
