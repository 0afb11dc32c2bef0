// The blind scan on a recording main window: cells taken from the results into the ring
// and the table (the same cell on a neighbouring raster point, a new scan, more cells
// than the ring), band ranges merged and packed for the instrument, and the save into
// the file and the frequency presets with more cells than the presets hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/CommandCode.h"
#include "core/DisplayState.h"
#include "core/InstrumentVariant.h"
#include "core/WindowMessages.h"
#include "modes/cellular/BSCAN_Test.h"
#include "platform/ByteOrder.h"
#include "resources/UiGlobals.h"
#include "tests/app/UpgradeFiles.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/core/TestModeSupport.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"

namespace {
namespace fs = std::filesystem;

const CRect kSecond(80, 60, 1080, 300);
const CRect kMain(80, 300, 1080, 660);

// A result: the 12-byte record and a short trace.
std::vector<uint32_t> Record(uint8_t found, uint8_t idle, int8_t level, int8_t sinr, uint16_t pid, uint32_t freq)
{
    std::vector<uint32_t> words(3 + 126, 0);
    auto* r = reinterpret_cast<uint8_t*>(words.data());
    r[0] = found;
    r[1] = idle;
    r[2] = uint8_t(level);
    r[3] = uint8_t(sinr);
    WriteU16(r + 4, pid);
    WriteU32(r + 8, freq);
    return words;
}

class BscanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareDialogs();
        StartFreshRun(InstrumentVariant::kVka);
        fs::create_directories(dir.Path() / "results");
        window = RecordingMainWindow();
        mode = std::make_unique<BSCAN_Test>(&window, &packet, InstrumentVariant::kVka, nullptr);
        mode->SetExtraWords(3);
        mode->SetGraphArea(kMain, kSecond, 100, 22, kSecond.top, kSecond.Height(), kMain.Height());
        mode->AllocGraticuleBuffers();
        mode->BuildGraticule();
    }
    void TearDown() override
    {
        mode.reset();
        ClearModalResponder();
    }
    bool Take(uint8_t found, uint8_t idle, int8_t level, int8_t sinr, uint16_t pid, uint32_t freq)
    {
        const auto words = Record(found, idle, level, sinr, pid, freq);
        return mode->CheckResult(ResultWords(words));
    }
    std::vector<std::string> Row(int row) const
    {
        const std::vector<std::string> t = mode->TableTexts();
        return std::vector<std::string>(t.begin() + 4 * row, t.begin() + 4 * (row + 1));
    }

    TempDir dir;
    InWorkingFolder folder{dir.Path()};
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<BSCAN_Test> mode;
};

TEST_F(BscanTest, ConstructionSetsTheTableAndTheInstrumentsBytes)
{
    EXPECT_EQ(packet.ModeId(), 13);
    EXPECT_EQ(packet.Byte(2), 13);
    EXPECT_EQ(packet.Byte(24), 0);
    EXPECT_EQ(packet.U16(28), 869) << "band 5's downlink by default";
    EXPECT_EQ(packet.U16(30), 894);
    EXPECT_EQ(mode->TableRows(), 13);
    EXPECT_EQ(mode->TableColumns(), 4);
    EXPECT_EQ(Row(0), (std::vector<std::string>{"PID", "Level", "SNR", "Freq"}));
    EXPECT_EQ(g_graticule.horizontalDivisions, 9);
    EXPECT_EQ(packet.Setting(Settings::kDisplayMode), 1u) << "linear";
    EXPECT_EQ(mode->GetModeName(), "BSCAN");
    EXPECT_EQ(mode->GetStatusText(), "4G-LTE Blind Scanner");
    EXPECT_EQ(mode->GetSoftKey9Text(), "Freq range\n869 -- 894\nMHz");
    EXPECT_EQ(mode->GetSecondGraphShare(), 50) << "a table high enough for readable rows";
    EXPECT_EQ(mode->GetResultText(), "");
    // Key 111 rests with the string table's "N/A", in either language.
    for (const auto& [language, text] : {std::pair<uint8_t, std::string>{0, "N/A"}, {1, "无"}}) {
        g_uiLanguage = language;
        window.keyTexts.clear();
        mode->UpdateControlStates();
        g_uiLanguage = 0;
        const auto key111 = std::find_if(window.keyTexts.rbegin(), window.keyTexts.rend(),
                                         [](const auto& k) { return k.first == 111; });
        ASSERT_NE(key111, window.keyTexts.rend());
        EXPECT_EQ(key111->second, text);
    }
}

// The same cell on the next raster points: the better SINR stays, a worse one is
// dropped, 0.5 MHz above is another cell; a found count that drops starts a new scan.
TEST_F(BscanTest, NeighbouringRasterPointsAndANewScan)
{
    EXPECT_FALSE(mode->CheckResult(ResultWords()));
    EXPECT_TRUE(Take(1, 0, -90, 10, 101, 8750));
    EXPECT_TRUE(Take(2, 0, -89, 10, 102, 8754)); // 0.4 MHz above, equal SINR: replaces
    EXPECT_TRUE(Take(3, 0, -80, 9, 103, 8758));  // 0.4 MHz above that, lower SINR: dropped
    EXPECT_TRUE(Take(4, 0, -95, 3, 104, 8759));  // 0.5 MHz above: another cell
    EXPECT_EQ(mode->CellCount(), 2u);
    EXPECT_EQ(Row(1), (std::vector<std::string>{"102", "-89", "10", "875.4"}));
    EXPECT_EQ(Row(2), (std::vector<std::string>{"104", "-95", "3", "875.9"}));
    EXPECT_TRUE(Row(3)[0].empty());
    // The same count again takes nothing.
    EXPECT_TRUE(Take(4, 0, -60, 30, 200, 9000));
    EXPECT_EQ(mode->CellCount(), 2u);
    // A smaller count: a new scan whose first cell is this one.
    EXPECT_TRUE(Take(1, 0, -70, 20, 300, 18500));
    EXPECT_EQ(mode->CellCount(), 1u);
    EXPECT_EQ(Row(1), (std::vector<std::string>{"300", "-70", "20", "1850.0"}));
    EXPECT_TRUE(Row(2)[0].empty());

    // The scan ends: saving is offered by the key rules, the start/stop key restarts.
    window.messages.clear();
    EXPECT_TRUE(Take(1, 1, -70, 20, 300, 18500));
    EXPECT_EQ(window.messages, std::vector<unsigned>{WindowMessage::MSG_KEY_RULES});
    window.enabledKeys.clear();
    mode->UpdateControlStates();
    ASSERT_FALSE(window.enabledKeys.empty());
    EXPECT_EQ(window.enabledKeys.back(), std::make_pair(119, true));
    EXPECT_EQ(mode->GetSoftKey11Text(), "Restart");
    std::string caption;
    mode->OnSoftKey11(caption);
    EXPECT_EQ(packet.PendingArgument(CommandCode::kApplySetup).has_value(), true);
    EXPECT_EQ(packet.Byte(25), 0) << "idle: run it again";
}

// 13 cells show cells 2..13; 70 cells keep the last 64 in the ring, and the found count
// the instrument wraps after 255 goes on as a new scan.
TEST_F(BscanTest, TableShowsTheLatestTwelveAndTheRingTheLatest64)
{
    for (int k = 1; k <= 13; ++k)
        Take(uint8_t(k), 0, int8_t(-60 - k), int8_t(k), uint16_t(k), uint32_t(8000 + 10 * k));
    EXPECT_EQ(Row(1)[0], "2");
    EXPECT_EQ(Row(12)[0], "13");
    for (int k = 14; k <= 70; ++k)
        Take(uint8_t(k), 0, -80, 5, uint16_t(k), uint32_t(8000 + 10 * k));
    const auto cells = mode->StoredCells();
    ASSERT_EQ(cells.size(), 64u);
    EXPECT_EQ(cells.front().pid, 7);
    EXPECT_EQ(cells.back().pid, 70);
    EXPECT_EQ(Row(12)[0], "70");
    EXPECT_EQ(Row(1)[0], "59");
}

TEST_F(BscanTest, BandRangesMergeAndPackWithoutWrapping)
{
    struct Case {
        const char* what;
        std::vector<ScanRange> bands;
        std::vector<ScanRange> expected;
    } const cases[] = {
        {"bands 1 and 65 overlap", {{2110000, 2170000}, {2110000, 2200000}}, {{2110000, 2200000}}},
        {"TDD 45 then 50, which encloses it", {{1447000, 1467000}, {1432000, 1517000}}, {{1432000, 1517000}}},
        {"TDD 35, 36, 37 touch", {{1850000, 1910000}, {1930000, 1990000}, {1910000, 1930000}}, {{1850000, 1990000}}},
        {"FDD 11, 21, 74", {{1475900, 1495900}, {1495900, 1510900}, {1475000, 1518000}}, {{1475000, 1518000}}},
        {"closer than two steps", {{1000000, 1001000}, {1001100, 1002000}}, {{1000000, 1002000}}},
        {"apart stay apart, ascending", {{2110000, 2170000}, {1805000, 1880000}}, {{1805000, 1880000}, {2110000, 2170000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ScanRange> ranges;
        for (const ScanRange& b : c.bands)
            EXPECT_TRUE(BSCAN_Test::AddBandRange(ranges, b));
        EXPECT_EQ(ranges, c.expected);
        const auto entries = BSCAN_Test::EncodeBandRanges(ranges, ranges.front().lowKhz / 1000 * 1000);
        ASSERT_EQ(entries.size(), 2 * ranges.size() - 1);
        for (uint16_t e : entries)
            EXPECT_NE(e, 0) << "no entry ends the list early";
    }
    // Two ranges: width + 1, gap - 1, width + 1, in 100-kHz steps from F_start.
    EXPECT_EQ(BSCAN_Test::EncodeBandRanges({{1805000, 1880000}, {2110000, 2200000}}, 1805000),
              (std::vector<uint16_t>{751, 2299, 901}));
    // A first range starting above F_start reaches down to it.
    EXPECT_EQ(BSCAN_Test::EncodeBandRanges({{1475900, 1518000}}, 1475000), (std::vector<uint16_t>{431}));
    // Ranges that would wrap their entries are refused.
    EXPECT_TRUE(BSCAN_Test::EncodeBandRanges({{100000, 200000}, {150000, 300000}}, 100000).empty());
    EXPECT_TRUE(BSCAN_Test::EncodeBandRanges({{0, 7000000}}, 0).empty());
    // No more ranges than the packet holds below the command argument.
    std::vector<ScanRange> many;
    for (uint32_t k = 0; k < BSCAN_Test::kMaxRanges; ++k)
        EXPECT_TRUE(BSCAN_Test::AddBandRange(many, {1000000 + k * 10000, 1001000 + k * 10000}));
    EXPECT_FALSE(BSCAN_Test::AddBandRange(many, {5000000, 5001000}));
    EXPECT_EQ(many.size(), BSCAN_Test::kMaxRanges);
    EXPECT_TRUE(BSCAN_Test::AddBandRange(many, {1000000, 1001000})) << "inside one: no new range";
}

// More cells than the presets hold: twenty go into the duplex's block, the file has all
// of them; the other block and the rest of the table stay.
TEST_F(BscanTest, SaveBoundsThePresetsAndWritesEveryCell)
{
    auto& table = mode->ChannelTable();
    const auto before = table.entries;
    for (int k = 1; k <= 30; ++k)
        Take(uint8_t(k), 0, int8_t(-60 - k), int8_t(k % 20), uint16_t(3 * k), uint32_t(18000 + 30 * k));
    Take(30, 1, 0, 0, 0, 0);
    std::string caption;
    DialogScript script({Acknowledge()});
    mode->OnSoftKey13(caption);
    for (size_t i = 0; i < FrequencyChannelTable::kEntries; ++i) {
        SCOPED_TRACE(i);
        if (i >= 100 && i < 120)
            EXPECT_EQ(table.entries[i], FrequencyChannelTable::Entry(0x0D, (18000 + 30 * (uint32_t(i) - 99)) * 100));
        else
            EXPECT_EQ(table.entries[i], before[i]);
    }
    const std::string name = mode->LastSavedFile();
    ASSERT_EQ(name.rfind("results\\BSCAN", 0), 0u) << name;
    ASSERT_EQ(name.size(), std::string("results\\BSCAN20261212211500.csv").size()) << name;
    // The message names the file as it lies on this machine.
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.At(0).title, "BSCAN channel frequencies saved internally and \n also saved to file: results/" +
                                      name.substr(8));
    std::ifstream in(dir.Path() / "results" / name.substr(8));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 32u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "PID, dBm/RE, SINR-dB, Freq_MHz");
    EXPECT_EQ(lines[2], "3, -61, 1, 1803.0");
    EXPECT_EQ(lines[31], "90, -90, 10, 1890.0");
}

// The band selection's two lists are titled from the string table, in Chinese too.
TEST_F(BscanTest, TheBandListsTitlesAreTheStringTables)
{
    for (const auto& [language, title] : {std::pair<uint8_t, std::string>{0, "Make a selection"}, {1, "请选择"}}) {
        g_uiLanguage = language;
        std::string caption;
        DialogScript script({Pick(0), Cancel()});
        mode->OnSoftKey10(caption);
        g_uiLanguage = 0;
        ASSERT_EQ(script.Seen().size(), 2u);
        EXPECT_EQ(script.At(0).title, title);
        EXPECT_EQ(script.At(1).title, title);
    }
}

// A drive that fills while the list is written keeps no cut file: the operator reads that
// the file was not written, the folder holds nothing of it, and nothing else was saved:
// the presets are as they were, and the mode's end writes no table for them.
TEST_F(BscanTest, SaveOntoAFullDriveLeavesNoFileAndThePresetsAsTheyWere)
{
    for (int k = 1; k <= 30; ++k)
        Take(uint8_t(k), 0, int8_t(-60 - k), int8_t(k % 20), uint16_t(3 * k), uint32_t(18000 + 30 * k));
    Take(30, 1, 0, 0, 0, 0);
    const auto before = mode->ChannelTable().entries;
    {
        upgrade_test::FailingDisk full("BSCAN", 100);
        std::string caption;
        DialogScript script({Acknowledge()});
        mode->OnSoftKey13(caption);
        EXPECT_EQ(script.At(0).title, "File not open.");
    }
    EXPECT_TRUE(fs::is_empty(dir.Path() / "results"));
    EXPECT_EQ(mode->LastSavedFile(), "");
    EXPECT_EQ(mode->ChannelTable().entries, before);
    fs::create_directories(dir.Path() / "cfg"); // where the mode's end would save the table
    const fs::path table = dir.Path() / "cfg" / "vkafreqchs.cfg";
    const bool existed = fs::exists(table);
    const auto written = existed ? fs::last_write_time(table) : fs::file_time_type{};
    mode.reset();
    EXPECT_EQ(fs::exists(table), existed) << "no table saved for presets that did not change";
    if (existed) {
        EXPECT_EQ(fs::last_write_time(table), written);
    }
}

} // namespace
