// The channel scan in the operator's window against the simulated DSP: chosen from the
// mode menu, each technology's list measured with the table's columns reading the
// instrument's channels, a tapped column editing its channel, the log of each technology
// holding the instrument's rows, the latest lists kept in the settings file across a
// restart, and the picture in both colour schemes.
#include <gtest/gtest.h>

#include <thread>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/CVKAHXTDlg.h"
#include "app/SettingsFile.h"
#include "core/CommandCode.h"
#include "core/DefaultSettingsImage.h"
#include "core/InstrumentVariant.h"
#include "core/TextFormat.h"
#include "modes/cellular/ChScan_Test.h"
#include "platform/ByteOrder.h"
#include "sim/ChannelScanModel.h"
#include "tests/modes/CellularLiveSupport.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"

namespace fs = std::filesystem;

namespace {
constexpr int kModeMenuItem = 12;
constexpr int kThresholdDb = -6; // the family's factory SNR threshold

ChScan_Test* Scan(CVKAHXTDlg& window) { return dynamic_cast<ChScan_Test*>(window.Mode()); }

// The 13 texts the table must show for the instrument's measurement of a channel.
std::vector<std::string> Expected(uint8_t technology, uint32_t khz)
{
    const sim::ScanMeasurement m = sim::MeasureScanChannel(technology, khz, kThresholdDb);
    const bool nr = technology >= 2;
    std::vector<std::string> t(13, "---");
    t[10] = FormatText("%.3f", khz / 1000.0);
    if (m.identity == 0xFFFF)
        return t;
    t[0] = nr ? FormatText("%u(%u)", m.identity / 8u, m.identity % 8u) : FormatText("%u", m.identity);
    const size_t rows[4] = {1, 3, 6, 8};
    for (size_t s = 0; s < 4; ++s) {
        t[rows[s]] = FormatText("%d", int(m.powerPlus150[s]) - 150);
        t[rows[s] + 1] = FormatText("%d dB", int(m.snrDb[s]));
    }
    t[5] = FormatText("%d dB", int(m.rsrqDb));
    const uint32_t kSsb = ((m.mib >> 2) & 1) * 16 + ((m.mib >> 20) & 15);
    t[11] = m.mib == 0xFFFFFFFFu ? "---" : nr && kSsb >= 24 ? "NCD-SSB" : FormatText("%x", m.mib);
    t[12] = FormatText("%.3f", double(m.delayUs));
    return t;
}

// The texts with the MIB's frame number taken out: it runs with the instrument's clock.
std::vector<std::string> WithoutFrameNumber(std::vector<std::string> t, uint8_t technology)
{
    if (t.size() < 12 || t[11] == "---" || t[11] == "NCD-SSB")
        return t;
    const uint32_t frameBits = technology >= 2 ? (0x3Fu << 25 | 0xFu << 4) : 0xFFu << 10;
    t[11] = FormatText("%x", uint32_t(std::strtoul(t[11].c_str(), nullptr, 16)) & ~frameBits);
    return t;
}

class ChScanLive : public CellularLiveTest {
protected:
    // The channel scan chosen from key 120's menu; `body` runs once its first channel is
    // there.
    void Run(const Body& body)
    {
        RunMode<ChScan_Test>(kModeMenuItem, [](CVKAHXTDlg& w) { return !Column(w, 1)[0].empty(); }, body);
    }

    static std::vector<std::string> Column(CVKAHXTDlg& window, int column)
    {
        ChScan_Test* mode = Scan(window);
        return mode ? mode->ColumnTexts(column) : std::vector<std::string>(13);
    }
    // Every channel of the running list shows the instrument's measurement of it.
    void ExpectColumns(CVKAHXTDlg& window, uint8_t technology, const std::vector<uint32_t>& khz)
    {
        for (size_t c = 0; c < khz.size(); ++c) {
            SCOPED_TRACE(khz[c]);
            const std::vector<std::string> expected = WithoutFrameNumber(Expected(technology, khz[c]), technology);
            EXPECT_TRUE(Pump([&] { return WithoutFrameNumber(Column(window, int(c) + 1), technology) == expected; }))
                << ::testing::PrintToString(Column(window, int(c) + 1)) << " vs "
                << ::testing::PrintToString(expected);
        }
        EXPECT_EQ(Column(window, int(khz.size()) + 1)[0], "") << "no column past the list";
    }
    // Taps the table's column at the middle of its third row.
    static void TapColumn(CVKAHXTDlg& window, int column)
    {
        const CRect table = Scan(window)->SecondGraph();
        const int width = table.Width() / ChScan_Test::kColumns;
        const CPoint p(table.left + width * column + width / 2, table.top + table.Height() * 5 / 26);
        window.OnLButtonDown(MK_LBUTTON, p);
        window.OnLButtonUp(0, p);
    }
    bool Restarted(CVKAHXTDlg& window, size_t startsBefore)
    {
        return Pump([&] {
            return CommandsWithCode(*dsp, CommandCode::kStart).size() > startsBefore && Scan(window) &&
                   window.Measuring();
        });
    }
};

TEST_F(ChScanLive, EachTechnologyMeasuredAndLoggedAndTheTappedListKeptAcrossARestart)
{
    struct Tech {
        int choice;
        uint8_t technology;
        std::vector<uint32_t> khz; // the factory latest list
        const char* prefix;
        size_t points;
    } const techs[] = {
        {3, 3, {2524950, 3408960, 3509760}, "5G_30KSCS, ", 1008},
        {0, 0, {1850000, 1870000}, "FD_LTE, ", 504},
        {1, 1, {2350000, 2595000}, "TD_LTE, ", 504},
        {2, 2, {763250, 873750}, "5G_15KSCS, ", 1008},
    };
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        for (const Tech& t : techs) {
            SCOPED_TRACE(t.prefix);
            if (t.choice != 3) {
                const size_t starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
                EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
                steps.push_back(Pick(t.choice));
                d.ClickDlgItem(118);
                ASSERT_TRUE(Restarted(window, starts));
            }
            const auto start = CommandsWithCode(*dsp, CommandCode::kStart).back();
            EXPECT_EQ(start[2], ChScan_Test::kModeId);
            EXPECT_EQ(start[24 + 20], t.technology);
            EXPECT_EQ(start[24 + 22], t.khz.size());
            for (size_t c = 0; c < t.khz.size(); ++c)
                EXPECT_EQ(ReadU32(&start[48 + 4 * c]), t.khz[c]);
            EXPECT_EQ(size_t(Scan(window)->PointCount()), t.points);
            ExpectColumns(window, t.technology, t.khz);
            EXPECT_TRUE(Pump([&] {
                return d.GetDlgItem(118)->GetWindowText() == "Signal Type\n" + Scan(window)->SignalTypeText();
            }));

            // A second of logging: the sweeps logged hold the instrument's rows.
            EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
            steps.push_back(Type("1"));
            d.ClickDlgItem(116);
            const std::string name = Scan(window)->LogFileName();
            ASSERT_EQ(name.rfind("results\\ChScan", 0), 0u) << name;
            EXPECT_TRUE(Pump([&] { return Scan(window)->LoggingCounter() >= 2; }, 12000));
            steps.push_back(Type("0"));
            d.ClickDlgItem(116);
            std::ifstream in(fs::path("results") / name.substr(8));
            std::vector<std::string> lines;
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            ASSERT_GE(lines.size(), 1 + t.khz.size());
            EXPECT_EQ(lines[0].rfind("Type,Fc_MHz,Sweep_count,", 0), 0u);
            for (size_t i = 1; i < lines.size(); ++i) {
                const size_t c = (i - 1) % t.khz.size();
                const std::vector<std::string> e = Expected(t.technology, t.khz[c]);
                std::string pci = e[0], bix = "---";
                if (const size_t open = pci.find('('); open != std::string::npos) {
                    bix = pci.substr(open + 1, pci.size() - open - 2);
                    pci = pci.substr(0, open);
                }
                const std::string head = t.prefix + e[10] + ",";
                EXPECT_EQ(lines[i].rfind(head, 0), 0u) << lines[i];
                std::vector<std::string> fields;
                std::stringstream fin(lines[i]);
                for (std::string f; std::getline(fin, f, ',');)
                    fields.push_back(f);
                ASSERT_EQ(fields.size(), 19u) << lines[i];
                EXPECT_EQ(fields[6], pci);
                EXPECT_EQ(fields[7], bix);
                EXPECT_EQ(fields[8], e[1]);
                EXPECT_EQ(fields[9] + " dB", e[2]);
                EXPECT_EQ(fields[12] + " dB", e[5]);
                EXPECT_EQ(fields[18], e[12]);
            }
        }

        // A tap on the first empty column adds a channel: the instrument gets the list
        // with command 5 and sweeps it.
        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        steps.push_back([](CDialog& k) {
            for (char c : std::string("627.65"))
                k.ClickDlgItem(c == '.' ? kNumKeyPadPointId : kNumKeyPadFirstDigitId + (c - '0'));
            k.ClickDlgItem(IDOK);
            return k.ModalResult() < 0 ? IDCANCEL : k.ModalResult();
        });
        TapColumn(window, 3);
        EXPECT_TRUE(steps.empty());
        EXPECT_TRUE(Pump([&] { return !CommandsWithCode(*dsp, CommandCode::kApplySetup).empty(); }));
        const auto edits = CommandsWithCode(*dsp, CommandCode::kApplySetup);
        ASSERT_FALSE(edits.empty());
        EXPECT_EQ(edits.back()[24 + 22], 3);
        EXPECT_EQ(ReadU32(&edits.back()[48 + 8]), 627650u);
        ExpectColumns(window, 2, {763250, 873750, 627650});
    });

    // The window saved the settings on closing: the next run starts from the edited list.
    g_defaultSettings.Clear();
    ASSERT_TRUE(LoadSettingsFile(InstrumentVariant::kVka));
    EXPECT_EQ(g_defaultSettings.bytes[DefaultSettingsImage::kTechnologyOffset], 2);
    for (const Tech& t : techs) {
        const uint8_t* list = g_defaultSettings.bytes.data() + DefaultSettingsImage::kLatestChannelListsOffset +
                              64 * t.technology;
        std::vector<uint32_t> khz = t.khz;
        if (t.technology == 2)
            khz.push_back(627650);
        EXPECT_EQ(list[20], t.technology);
        EXPECT_EQ(list[22], khz.size());
        for (size_t c = 0; c < 8; ++c)
            EXPECT_EQ(ReadU32(list + 24 + 4 * c), c < khz.size() ? khz[c] : 0u) << int(t.technology) << "/" << c;
    }
    Run([&](CVKAHXTDlg& window, CDialog&) {
        EXPECT_EQ(Scan(window)->Technology(), 2);
        ExpectColumns(window, 2, {763250, 873750, 627650});
    });
}

// A capture's writer thread frees the soft keys it held when its file is written; the
// keys this mode greys (119 without a display mode, 114) stay grey, and while the display
// is paused its measurement keys stay held.
TEST_F(ChScanLive, KeysFreedAfterACaptureKeepTheModesRules)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        auto writerFinishes = [&] {
            std::thread writer([&] {
                window.EnableCaptureKeys(false);
                window.EnableCaptureKeys(true);
            });
            writer.join();
        };
        ASSERT_FALSE(d.GetDlgItem(119)->IsWindowEnabled());
        writerFinishes();
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(118)->IsWindowEnabled(); }));
        Pump([] { return false; }, 100);
        for (int key : {114, 119})
            EXPECT_FALSE(d.GetDlgItem(key)->IsWindowEnabled()) << key;

        d.ClickDlgItem(IDOK); // pause
        ASSERT_TRUE(Pump([&] { return !d.GetDlgItem(115)->IsWindowEnabled(); }));
        writerFinishes();
        Pump([] { return false; }, 100);
        for (int key : {107, 115, 118})
            EXPECT_FALSE(d.GetDlgItem(key)->IsWindowEnabled()) << key << " while paused";
        EXPECT_TRUE(d.GetDlgItem(113)->IsWindowEnabled());
        d.ClickDlgItem(IDOK); // resume
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(115)->IsWindowEnabled(); }));
    });
}

// The frequency key has no use in the channel scan and stays at rest whatever ends its log:
// the log turned off, or stopped by a write error, frees that key in the LTE analyser only.
TEST_F(ChScanLive, TheFrequencyKeyStaysAtRestWhenTheLogEnds)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        struct Case {
            const char* how;
            bool writeError;
        } const cases[] = {{"turned off", false}, {"stopped by a write error", true}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.how);
            ASSERT_TRUE(Pump([&] { return window.Packet().Code() == 0 && d.GetDlgItem(116)->IsWindowEnabled(); }));
            steps.push_back(Type("1"));
            d.ClickDlgItem(116);
            ASSERT_NE(Scan(window)->LoggingInterval(), 0);
            const fs::path file = fs::path("results") / Scan(window)->LogFileName().substr(8);
            ASSERT_TRUE(Pump([&] { return Scan(window)->LoggingCounter() >= 1; }, 12000));
            if (c.writeError) {
                // The log's name now leads to a device that takes no byte.
                fs::remove(file);
                fs::create_symlink("/dev/full", file);
                ASSERT_TRUE(Pump([&] { return Scan(window)->LoggingInterval() == 0; }, 12000));
                fs::remove(file);
            } else {
                steps.push_back(Type("0"));
                d.ClickDlgItem(116);
                ASSERT_EQ(Scan(window)->LoggingInterval(), 0);
            }
            EXPECT_TRUE(Pump([&] { return d.GetDlgItem(116)->GetWindowText() == "Logging: OFF"; }));
            Pump([] { return false; }, 300); // whatever the end of the log set goes through
            EXPECT_FALSE(d.GetDlgItem(114)->IsWindowEnabled());
            EXPECT_TRUE(d.GetDlgItem(116)->IsWindowEnabled());
        }
    });
}

TEST_F(ChScanLive, PictureInBothSchemesHoldsTheColumnsAndTheCorrelation)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        struct Scheme {
            const char* name;
            QRgb trace, text;
        } const schemes[] = {
            {"dark", qRgb(0, 255, 0), qRgb(255, 255, 255)},
            {"bright", qRgb(0, 0, 255), qRgb(0, 0, 0)},
        };
        ExpectColumns(window, 3, {2524950, 3408960, 3509760});
        for (const Scheme& s : schemes) {
            SCOPED_TRACE(s.name);
            if (std::string(s.name) == "bright")
                window.ToggleColorScheme();
            EXPECT_TRUE(Redrawn(window, 4)) << window.StatusText();
            ChScan_Test& mode = *Scan(window);
            const QImage picture = GrabImage(d.Widget());
            SavePicture(picture, std::string("chscan_") + s.name);
            const std::vector<CRect> cells = mode.CellRects();
            ASSERT_EQ(cells.size(), 117u);
            // Header column and the three channels' identities hold text; the fifth column
            // (no channel) is empty.
            for (int c : {0, 1, 2, 3, 9 * 10}) {
                CRect inner = cells[size_t(c)];
                inner.DeflateRect(3, 3);
                EXPECT_GT(PixelsOf(picture, inner, s.text), 10) << "cell " << c;
            }
            CRect empty = cells[5];
            empty.DeflateRect(3, 3);
            EXPECT_EQ(PixelsOf(picture, empty, s.text), 0);
            // The MIB row's texts in the title's colour, not the text colour.
            CRect mib = cells[9 * 11 + 1];
            mib.DeflateRect(3, 3);
            EXPECT_EQ(PixelsOf(picture, mib, s.text), 0);
            EXPECT_GT(PixelsOf(picture, mib, s.trace), 10);
        }
        // One channel's column changes with each result; the texts that stay alike are
        // left on the screen as they stand, and the window must still show the table
        // a whole repaint draws.
        ExpectShownIsWholeRepaint(window, "channel_scan_bright");
        // The table's texts stay as they stand while the trace at the graph's edges is
        // redrawn: of the headers and three channels' columns, all but the changing ones.
        const uint32_t before = window.RedrawsRequested();
        EXPECT_TRUE(Pump([&] { return window.RedrawsRequested() >= before + 3; }));
        EXPECT_GT(window.TextsLeftInPlace(), 30u);
        window.ToggleColorScheme();
    });
}

} // namespace
