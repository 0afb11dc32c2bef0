// The channel scan on a recording main window: channel records decoded into the table
// (one channel per column), records for channels past the list refused, the GSCN column,
// the taps that edit the list, the technology presets and latest lists, the settings
// image's lists taken in with their counts and technologies held to what the list can be,
// and the sweep log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>

#include "core/CommandCode.h"
#include "core/DefaultSettingsImage.h"
#include "core/GnssFix.h"
#include "core/InstrumentVariant.h"
#include "modes/cellular/ChScan_Test.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "resources/UiGlobals.h"
#include "platform/Paths.h"
#include "tests/core/FrequencyKeySupport.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/core/TestModeSupport.h"
#include "tests/modes/ChildRun.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"

namespace {
namespace fs = std::filesystem;

// The table area is 990 pixels wide, so each of its nine columns is 110 pixels; Tap aims at x =
// 110 × column + 55, the middle of a column.
const CRect kSecond(80, 60, 1070, 450); // nine columns of 110 pixels
// The trace area lies below the table, and its width of 990 is what TapAt divides by to turn a
// pixel offset into a trace point.
const CRect kMain(80, 450, 1070, 660);

// Result packs these fields into a 24-byte header: index at 0, last at 1, identity at 2, mib at 4,
// ms at 8, rsrq at 10, power at 12 to 15, snr at 16 to 19, and delay at 20.
struct Rec {
    uint8_t index = 0, last = 0;
    uint16_t identity = 101;
    uint32_t mib = 0x00A4C000;
    uint16_t ms = 100;
    int8_t rsrq = -9;
    uint8_t power[4] = {73, 72, 71, 70}; // -77 .. -80 dBm/RE
    int8_t snr[4] = {21, 20, 19, 18};
    float delay = 2.5f;
};

// Builds the six header words that SetExtraWords(6) tells the mode to expect, followed by a trace
// of `points` samples that are all 200; use 504 points for LTE lists and 1008 for NR, matching the
// buffers Create allocates.
std::vector<uint32_t> Result(const Rec& r, int points = 504)
{
    std::vector<uint8_t> b(24, 0);
    b[0] = r.index;
    b[1] = r.last;
    WriteU16(&b[2], r.identity);
    WriteU32(&b[4], r.mib);
    WriteU16(&b[8], r.ms);
    b[10] = uint8_t(r.rsrq);
    for (int s = 0; s < 4; ++s) {
        b[size_t(12 + s)] = r.power[s];
        b[size_t(16 + s)] = uint8_t(r.snr[s]);
    }
    // The float's bits are copied as they are, so an infinity (as used for index 1 in
    // RecordsFillTheirChannelsColumn) reaches the mode unchanged.
    std::memcpy(&b[20], &r.delay, 4);
    std::vector<uint32_t> words(6);
    // The bytes go into the words in host byte order, the same order the mode reads them back in.
    std::memcpy(words.data(), b.data(), 24);
    const std::vector<uint32_t> trace = MakeResult(100.0f, 0.0f, std::vector<uint8_t>(size_t(points), 200));
    words.insert(words.end(), trace.begin(), trace.end());
    return words;
}

class ChScanTest : public ::testing::Test {
protected:
    // Log names begin with "results\\", so the results folder must exist inside the temporary
    // working folder before any log is opened.
    void SetUp() override
    {
        PrepareDialogs();
        StartFreshRun(InstrumentVariant::kVka);
        SetFrequencyLimitsMhz(9, 6000);
        fs::create_directories(dir.Path() / "results");
    }
    void TearDown() override
    {
        // The mode is destroyed first, while the window, packet and globals it uses are still as
        // it expects them.
        mode.reset();
        g_deviceInfo.Set(DeviceInfoBlock{});
        ClearModalResponder();
        SetWallClockForTesting({});
    }
    // Sets latest list t of the image to these channels and makes it the one to start with.
    // (A mode that ends stores its list first, so it ends before.)
    void Latest(uint8_t t, std::vector<uint32_t> khz, uint8_t countByte = 0)
    {
        mode.reset();
        // Each technology owns a 64-byte slot: its technology at byte 20, its count at byte 22 and
        // up to eight channel words from byte 24.
        uint8_t* list = g_defaultSettings.bytes.data() + DefaultSettingsImage::kLatestChannelListsOffset + 64 * t;
        std::memset(list, 0, 64);
        list[20] = t;
        // A non-zero countByte overrides the real count, so the image can claim 200 or 255
        // channels while only the given ones are written and the rest stay zero.
        list[22] = countByte ? countByte : uint8_t(khz.size());
        for (size_t i = 0; i < khz.size(); ++i)
            WriteU32(list + 24 + 4 * i, khz[i]);
        // Whichever slot Latest writes last decides the starting technology.
        g_defaultSettings.bytes[DefaultSettingsImage::kTechnologyOffset] = t;
    }
    void Create()
    {
        mode.reset();
        window = RecordingMainWindow();
        mode = std::make_unique<ChScan_Test>(&window, &packet, InstrumentVariant::kVka, nullptr);
        // Six extra words match the 24-byte channel header that Result puts before the trace.
        mode->SetExtraWords(6);
        mode->SetGraphArea(kMain, kSecond, 110, 30, kSecond.top, kSecond.Height(), kMain.Height());
        mode->AllocGraticuleBuffers();
        mode->BuildGraticule();
        // NR lists need 1008 trace points and LTE lists 504, matching the sizes passed to Result.
        ASSERT_GT(mode->AllocTraceBuffers(mode->IsNr() ? 1008 : 504, 1, kMain.left, 0), 0);
    }
    std::vector<uint32_t> Channels() const
    {
        std::vector<uint32_t> k;
        for (int c = 0; c < mode->ChannelCount(); ++c)
            k.push_back(mode->ChannelKhz(c));
        return k;
    }
    // A tap on the table's column (0 the headers).
    // The window hands over the trace point under the tap.
    void Tap(int column) { TapAt(110 * column + 55, kSecond.top + 40); }
    // Maps a pixel offset to a trace point. For example, Tap(1) with 504 points gives dx 165, and
    // 165 × 503 / 990 = 83.
    void TapAt(int dx, int y) { mode->OnGraphClick(dx * (mode->PointCount() - 1) / kMain.Width(), y); }

    TempDir dir;
    InWorkingFolder folder{dir.Path()};
    DspCommandPacket packet;
    RecordingMainWindow window;
    // Declared after the window and packet it points to, so it is destroyed before them.
    std::unique_ptr<ChScan_Test> mode;
};

TEST_F(ChScanTest, ConstructionTakesTheLatestListHeldToWhatAListCanBe)
{
    struct Case {
        const char* what;
        uint8_t imageTechnology;
        uint8_t countByte;
        uint8_t technology;
        int count;
        const char* signalType;
        uint8_t duplexState;
    } const cases[] = {
        {"FDD list", 0, 0, 0, 3, "FDD_LTE", 1},
        {"TDD list", 1, 0, 1, 3, "TDD_LTE", 2},
        {"NR 30 kHz list (case 3)", 3, 0, 3, 3, "5G_30KSCS", 7},
        {"a count past eight is held at eight", 2, 200, 2, 8, "5G_15KSCS", 4},
        {"a count of 255 is held at eight", 0, 0xFF, 0, 8, "FDD_LTE", 1},
        {"an unknown technology starts the FDD list", 9, 0, 0, 3, "FDD_LTE", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every slot gets channels offset by its technology, so ChannelKhz(0) == 1000000 + t shows
        // which list was taken; the unknown technology 9 falls back to 1000000, the FDD list.
        for (uint8_t t = 0; t < 4; ++t)
            Latest(t, {1000000u + t, 2000000u + t, 3000000u + t}, c.countByte);
        uint8_t* nr30 = g_defaultSettings.bytes.data() + DefaultSettingsImage::kLatestChannelListsOffset + 64 * 3;
        nr30[1] = 3;
        // Needed because the last Latest call in the loop left the technology byte at 3.
        g_defaultSettings.bytes[DefaultSettingsImage::kTechnologyOffset] = c.imageTechnology;
        Create();
        EXPECT_EQ(packet.ModeId(), 12);
        EXPECT_EQ(mode->Technology(), c.technology);
        EXPECT_EQ(mode->ChannelCount(), c.count);
        EXPECT_EQ(mode->SignalTypeText(), c.signalType);
        EXPECT_EQ(mode->DuplexState(), c.duplexState);
        EXPECT_EQ(mode->ChannelKind(), c.technology >= 2 ? 2 : 1);
        EXPECT_EQ(mode->ChannelKhz(0), 1000000u + c.technology);
        EXPECT_EQ(mode->ColumnTexts(0)[10], "Fc_MHz");
        EXPECT_EQ(mode->GetModeName(), "ChScan");
    }
    Latest(0, {1850000});
    Create();
    EXPECT_EQ(mode->GetSoftKey12Text(), "Signal Type\nFDD_LTE");
    EXPECT_EQ(mode->GetSoftKey11Text(), "MHz<->GSCN");
    EXPECT_EQ(mode->GetStatusText(), "Top: RP(dBm/RE) and SNR. Lower: SSS Corr vs PID.");
    EXPECT_EQ(mode->GetResultText(), "");
    mode->UpdateControlStates();
    EXPECT_EQ(window.keyTexts.back(), std::make_pair(119, std::string("N/A")));
    // The resting key's text is the string table's, in Chinese too.
    g_uiLanguage = 1;
    mode->UpdateControlStates();
    g_uiLanguage = 0;
    EXPECT_EQ(window.keyTexts.back(), std::make_pair(119, std::string("无")));
}

TEST_F(ChScanTest, RecordsFillTheirChannelsColumn)
{
    Latest(0, {1850000, 1870000});
    Create();
    Rec r;
    // Record index 0 fills column 1, because column 0 holds the headers.
    EXPECT_EQ(mode->ProcessTrace(Result(r)), ResultUse::kDrawn);
    // Power 73 shows as 73 − 150 = −77, and SNR 21 as "21 dB"; the 1850000 kHz channel shows as
    // "1850.000" and the 2.5 µs delay as "2.500".
    EXPECT_EQ(mode->ColumnTexts(1),
              (std::vector<std::string>{"101", "-77", "21 dB", "-78", "20 dB", "-9 dB", "-79", "19 dB", "-80", "18 dB",
                                        "1850.000", "a4c000", "2.500"}));
    EXPECT_EQ(mode->GetCenterFrequency(), 1850000u);
    r.index = 1;
    // Identity 504 together with an infinite delay leaves every row except the channel's frequency
    // as "---".
    r.identity = 504;
    r.delay = std::numeric_limits<float>::infinity();
    EXPECT_EQ(mode->ProcessTrace(Result(r)), ResultUse::kDrawn);
    EXPECT_EQ(mode->ColumnTexts(2), (std::vector<std::string>{"---", "---", "---", "---", "---", "---", "---", "---",
                                                              "---", "---", "1870.000", "---", "---"}));
    // With two channels, index 2 names no column, so the record is refused and column 3 stays
    // blank rather than "---".
    r.index = 2; // past the list
    EXPECT_EQ(mode->ProcessTrace(Result(r)), ResultUse::kRefused);
    EXPECT_EQ(mode->ColumnTexts(3)[0], "");

    // NR: PCI and beam, NCD-SSB, the GSCN of a frequency on the raster and "---" off it.
    Latest(3, {3408960, 3408000});
    Create();
    std::string caption;
    // The key returns 0 and switches the frequency row's header; the second press at the end of
    // this test switches it back.
    EXPECT_EQ(mode->OnSoftKey11(caption), 0);
    EXPECT_EQ(mode->ColumnTexts(0)[10], "Fc_GSCN");
    Rec n;
    // 269 shows as "33(5)": identity / 8 for the PCI and identity % 8 for the beam.
    n.identity = 33 * 8 + 5;
    n.mib = 0x00845000 | 1u << 2; // k_SSB 16 + 8
    EXPECT_EQ(mode->ProcessTrace(Result(n, 1008)), ResultUse::kDrawn);
    const auto t = mode->ColumnTexts(1);
    EXPECT_EQ(t[0], "33(5)");
    EXPECT_EQ(t[10], "7783");
    // Bit 2 adds 16 and bits 20 to 23 add 8, giving 24, which reaches the NCD-SSB text; 0x00445000
    // below gives only 4, so its hex is shown.
    EXPECT_EQ(t[11], "NCD-SSB");
    n.index = 1;
    n.mib = 0x00445000;
    EXPECT_EQ(mode->ProcessTrace(Result(n, 1008)), ResultUse::kDrawn);
    // 3408000 kHz has no GSCN, so the GSCN row shows "---".
    EXPECT_EQ(mode->ColumnTexts(2)[10], "---");
    EXPECT_EQ(mode->ColumnTexts(2)[11], "445000");
    n.identity = 0xFFFF;
    EXPECT_EQ(mode->ProcessTrace(Result(n, 1008)), ResultUse::kDrawn);
    EXPECT_EQ(mode->ColumnTexts(2)[0], "---");
    mode->OnSoftKey11(caption);
    EXPECT_EQ(mode->ColumnTexts(0)[10], "Fc_MHz");
}

TEST_F(ChScanTest, GscnBackConversion)
{
    EXPECT_EQ(ChScan_Test::GscnToKhz(7499), 3000000u);
    EXPECT_EQ(ChScan_Test::GscnToKhz(2), 1250u);
    EXPECT_EQ(ChScan_Test::GscnToKhz(0), 0u);
    // The inverse of the 7783 shown for 3408960 kHz in RecordsFillTheirChannelsColumn.
    EXPECT_EQ(ChScan_Test::GscnToKhz(7783), 3408960u);
}

TEST_F(ChScanTest, TapsEditTheList)
{
    Latest(0, {700000, 800000, 900000, 1000000, 1100000});
    Create();
    {
        // An empty script expects no dialog for any of these three taps, and the packet code
        // staying 0 shows nothing was sent.
        DialogScript none({});
        Tap(0); // the header column
        // x = 995 lies past the 990-pixel table.
        TapAt(110 * 9 + 5, kSecond.top + 40); // past the eighth channel
        // Below the table's bottom edge at y 450.
        TapAt(200, kMain.top + 50);           // below the table
    }
    EXPECT_EQ(packet.Code(), 0);
    {
        DialogScript script({Cancel()});
        Tap(7); // the first empty column, then cancelled
        EXPECT_EQ(script.At(0).title, "Enter frequency in MHz. Use 0 to delete this channel.");
    }
    EXPECT_EQ(mode->ChannelCount(), 5);
    {
        DialogScript script({Type("1200")});
        // A tap past the count appends the channel as the sixth, not at column 8.
        Tap(8); // beyond the count: appended at the end
    }
    EXPECT_EQ(Channels(), (std::vector<uint32_t>{700000, 800000, 900000, 1000000, 1100000, 1200000}));
    EXPECT_EQ(packet.Code(), CommandCode::kApplySetup);
    EXPECT_EQ(packet.Byte(24 + 21), 5);
    const uint8_t* latest = g_defaultSettings.bytes.data() + DefaultSettingsImage::kLatestChannelListsOffset;
    // The latest FDD list follows the edit: its count becomes 6 and its sixth word, at byte 24 +
    // 20, holds the new channel.
    EXPECT_EQ(latest[22], 6) << "the edited list is the latest FDD list";
    EXPECT_EQ(ReadU32(latest + 24 + 20), 1200000u);
    {
        // 900 MHz already sits in channel 3, so it is refused with a notice and channel 1 keeps
        // 700000.
        DialogScript script({Type("900"), Acknowledge()});
        Tap(1);
        EXPECT_EQ(script.At(1).title, "This frequency has already been defined in channel 3 !");
    }
    EXPECT_EQ(mode->ChannelKhz(0), 700000u);
    {
        DialogScript script({Type("0")});
        // Deleting 800000 moves the later channels down one place, so slot 5 now reads 0.
        Tap(2); // deletes channel 2
    }
    EXPECT_EQ(Channels(), (std::vector<uint32_t>{700000, 900000, 1000000, 1100000, 1200000}));
    EXPECT_EQ(mode->ChannelKhz(5), 0u);

    Latest(0, {700000});
    Create();
    {
        // Entering 0 on a one-channel list is refused, and the list is kept.
        DialogScript script({Type("0"), Acknowledge()});
        Tap(1);
        EXPECT_EQ(script.At(1).title, "Can not remove the only ONE channel!");
    }
    EXPECT_EQ(Channels(), (std::vector<uint32_t>{700000}));
}

TEST_F(ChScanTest, PresetsAndLatestLists)
{
    // The TDD list is written first so the FDD call sets the starting technology, while the TDD
    // list stays stored for Pick(1).
    Latest(1, {2350000, 2595000});
    Latest(0, {1850000});
    Create();
    std::string caption;
    {
        DialogScript script({Pick(6)}); // Common US 5GNR sc30KHz
        // A choice returns 3 and rewrites the caption; a cancel returns 0.
        EXPECT_EQ(mode->OnSoftKey12(caption), 3);
        EXPECT_EQ(script.At(0).title, "Select a technology");
        ASSERT_EQ(script.At(0).items.size(), 10u);
        EXPECT_EQ(script.At(0).items[9], "Common China 5GNR sc30KHz");
    }
    EXPECT_EQ(Channels(), (std::vector<uint32_t>{2506950, 2606550, 3495360, 3730080, 3851040}));
    EXPECT_EQ(mode->ChannelKhz(5), 0u);
    EXPECT_EQ(packet.Byte(24 + 20), 3);
    EXPECT_EQ(packet.Byte(24 + 1), 3);
    EXPECT_EQ(packet.Byte(24 + 3), 100);
    EXPECT_EQ(caption, "Signal Type\n5G_30KSCS");
    EXPECT_EQ(mode->ColumnTexts(0)[0], "PCI (Bix)");
    {
        DialogScript script({Pick(1)}); // Latest TDD-LTE
        EXPECT_EQ(mode->OnSoftKey12(caption), 3);
    }
    EXPECT_EQ(Channels(), (std::vector<uint32_t>{2350000, 2595000}));
    EXPECT_EQ(mode->SignalTypeText(), "TDD_LTE");
    {
        DialogScript script({Cancel()});
        EXPECT_EQ(mode->OnSoftKey12(caption), 0);
    }
}

TEST_F(ChScanTest, SweepsOfEightChannelsAreLoggedWhole)
{
    // With TZ set to UTC, the name and the UTC_time_s column come from the fixed clock, giving
    // 76029 seconds in the day.
    setenv("TZ", "UTC", 1);
    tzset();
    SetWallClockForTesting([] { return int64_t(1797109629000); }); // 2026-12-12 21:07:09
    Latest(0, {723000, 731500, 739000, 751000, 763000, 885000, 1935000, 1950000});
    Create();
    std::string caption;
    {
        DialogScript script({Type("1")});
        // Typing 1 into the logging key's dialog starts logging and returns 1.
        EXPECT_EQ(mode->OnSoftKey10(caption), 1);
    }
    EXPECT_EQ(mode->LogFileName(), "results\\ChScan20261212210709.csv");
    {
        DialogScript script({Acknowledge()});
        Tap(1);
        EXPECT_EQ(script.At(0).title, "To change a channel setting, you must turn off logging first!");
    }
    // Three sweeps of 8 x 200 ms: the first starts before a second has passed (not
    // logged), the next two are logged whole.
    for (int sweep = 0; sweep < 3; ++sweep)
        for (uint8_t c = 0; c < 8; ++c) {
            Rec r;
            r.index = c;
            r.last = c == 7;
            r.ms = 200;
            r.identity = c == 3 ? 600 : uint16_t(100 + c);
            // An all-ones MIB is logged as "---".
            r.mib = c == 5 ? 0xFFFFFFFFu : 0x00A4C000;
            mode->ProcessTrace(Result(r));
        }
    std::ifstream in(dir.Path() / "results" / "ChScan20261212210709.csv");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // One header line plus two logged sweeps of eight gives 17 lines; Sweep_count reads 1, then 2.
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[0], "Type,Fc_MHz,Sweep_count,longitude,latitude,UTC_time_s,PCI,Bix,PS-RP(dBm/RE),PS-SNR(dB),"
                        "SS-RP(dBm/RE),SS-SNR(dB),RSRQ(dB),RS-RP(dBm/RE),RS-SNR(dB),PBCH-RP(dBm/RE),PBCH-SNR(dB),"
                        "MIB(hex),Delay(us)");
    const std::string seconds = std::to_string(21 * 3600 + 7 * 60 + 9);
    EXPECT_EQ(lines[1], "FD_LTE, 723.000,1,-,-," + seconds + ",100,---,-77,21,-78,20,-9,-79,19,-80,18,a4c000,2.500");
    EXPECT_EQ(lines[4], "FD_LTE, 751.000,1,-,-," + seconds + ",---,---,---,---,---,---,---,---,---,---,---,---,2.500");
    EXPECT_EQ(lines[6].substr(lines[6].size() - 10), ",---,2.500");
    EXPECT_EQ(lines[16].rfind("FD_LTE, 1950.000,2,", 0), 0u) << lines[16];
    // Every line, the header included, has 19 fields and therefore 18 commas.
    for (const std::string& line : lines)
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), 18) << line;
    EXPECT_EQ(mode->LoggingCounter(), 2u);
}

// Run by LogOntoADriveThatFills in a child with a tmpfs of a few kilobytes as drive E:.
// Sweeps go on being logged until the drive is full: logging stops, its key reads off,
// the status key says why, and the file holds whole sweeps of whole lines only.
TEST_F(ChScanTest, DISABLED_LogOntoTheSmallDrive)
{
    const char* drive = std::getenv("VKA_SMALL_DRIVE");
    ASSERT_NE(drive, nullptr) << "run by LogOntoADriveThatFills";
    // Drive E: is mapped to the small tmpfs the parent run provides, and the log then names E:
    // rather than the results folder.
    SetDriveRootsForTesting({{'E', drive}});
    SetWallClockForTesting([] { return int64_t(1797109629000); }); // 2026-12-12 21:07:09
    Latest(0, {723000, 731500, 739000, 751000, 763000, 885000, 1935000, 1950000});
    Create();
    std::string caption;
    {
        DialogScript script({Type("1")});
        EXPECT_EQ(mode->OnSoftKey10(caption), 1);
    }
    ASSERT_EQ(mode->LogFileName(), "E:\\ChScan20261212210709.csv");
    int sweeps = 0;
    // The cap of 1000 sweeps stops the loop if the drive never fills.
    for (; sweeps < 1000 && mode->LoggingInterval() != 0; ++sweeps)
        for (uint8_t c = 0; c < 8; ++c) {
            Rec r;
            r.index = c;
            r.last = c == 7;
            r.ms = 200;
            mode->ProcessTrace(Result(r));
        }
    ASSERT_EQ(mode->LoggingInterval(), 0) << "the drive did not fill";
    EXPECT_GT(sweeps, 3);
    EXPECT_EQ(window.statusTexts.back(), "Logging stopped: file write error");
    EXPECT_EQ(mode->GetSoftKeyText(116), "Logging: OFF");
    ASSERT_FALSE(window.keyTexts.empty());
    EXPECT_EQ(window.keyTexts.back(), std::make_pair(116, std::string("Logging: OFF")));
    // The sweep counter goes back to 0 once logging stops.
    EXPECT_EQ(mode->LoggingCounter(), 0u);

    // Read as binary so the last-byte check sees the file's true final character.
    std::ifstream in(fs::path(drive) / "ChScan20261212210709.csv", std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "the file ends with a whole line";
    std::istringstream lines(text);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);)
        rows.push_back(line);
    ASSERT_GE(rows.size(), 9u) << "a sweep or more before the drive filled";
    // After the header, the row count must be a multiple of 8, so no partial sweep was written.
    EXPECT_EQ((rows.size() - 1) % 8, 0u) << "whole sweeps of eight channels";
    for (size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(std::count(rows[i].begin(), rows[i].end(), ','), 18) << rows[i];
        EXPECT_EQ(rows[i].rfind("FD_LTE, ", 0), 0u) << rows[i];
    }
    // Clears the drive mapping so later runs in this process see no E:.
    SetDriveRootsForTesting({});
}

TEST(ChScanLog, LogOntoADriveThatFills)
{
    TempDir dir;
    fs::create_directory(dir.Path() / "drive");
    child_run::RunOnSmallDrive("ChScanTest.DISABLED_LogOntoTheSmallDrive", dir.Path() / "drive", 12);
}

// With a GNSS fix an NR line is about 100 bytes: a sweep of eight passes the 724 bytes
// after which lines used to be dropped. Every line of the sweep reaches the file.
TEST_F(ChScanTest, LongLinesOfAWholeSweepAreAllWritten)
{
    GnssFix fix;
    WriteU32(&fix.bytes[0], 37774929);
    WriteU32(&fix.bytes[4], uint32_t(-122419416));
    WriteU32(&fix.bytes[12], 45296789);
    fix.bytes[16] = 7;
    g_gnssFix.Set(fix);
    // Technology 2 is logged with the prefix "5G_15KSCS, ".
    Latest(2, {627650, 763250, 873750, 1965650, 2110150, 2131150, 2152150, 2173150});
    Create();
    std::string caption;
    {
        DialogScript script({Type("1")});
        EXPECT_EQ(mode->OnSoftKey10(caption), 1);
    }
    for (int sweep = 0; sweep < 2; ++sweep)
        for (uint8_t c = 0; c < 8; ++c) {
            Rec r;
            r.index = c;
            r.last = c == 7;
            r.ms = 700;
            // Identity 8000 + c logs PCI 1000 and beam c, so the eighth channel writes "1000,7".
            r.identity = uint16_t(1000 * 8 + c);
            r.mib = 0x12345678;
            // Power 45 is logged as 45 − 150 = −105.
            r.power[0] = 45; // -105 dBm/RE
            r.snr[0] = -12;
            r.delay = 123.456f;
            mode->ProcessTrace(Result(r, 1008));
        }
    // Clears the GNSS record so later runs log "-" for position again.
    g_gnssFix.Set(GnssFix{});
    const std::string name = mode->LogFileName();
    std::ifstream in(dir.Path() / "results" / name.substr(8));
    std::vector<std::string> lines;
    size_t bytes = 0;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
        bytes += line.size() + 1;
    }
    // One header line plus one logged sweep of eight.
    ASSERT_EQ(lines.size(), 9u);
    // The sweep's lines, without the header, together pass 724 bytes.
    EXPECT_GT(bytes - lines[0].size() - 1, 724u);
    EXPECT_EQ(lines[8].rfind("5G_15KSCS, 2173.150,1,-122.419416,37.774929,45296,1000,7,-105,-12,", 0), 0u) << lines[8];
}

} // namespace
