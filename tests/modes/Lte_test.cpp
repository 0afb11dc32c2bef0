// The LTE cell mode on a recording main window: the cell record decoded into the table
// and the MIB text, results of another display refused, the keys with the commands they
// queue, the settings echo, the marker texts, the CSV log (intervals, rows, a log that
// cannot be opened) and the time-domain mask files.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <cstdlib>
#include <ctime>

#include "core/CommandCode.h"
#include "core/DefaultSettingsImage.h"
#include "core/DisplayState.h"
#include "core/InstrumentVariant.h"
#include "core/WindowMessages.h"
#include "modes/cellular/LTE4G_Test.h"
#include "modes/cellular/TdPowerMask.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "resources/UiGlobals.h"
#include "sim/LteCellModel.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/core/TestModeSupport.h"
#include "tests/modes/ChildRun.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"

namespace {
namespace fs = std::filesystem;

// The two graph rectangles share the edge at y = 432, with the second graph above the main one.
// Create passes them to SetGraphArea along with kSecond.top and the heights 372 and 228.
const CRect kSecond(80, 60, 1080, 432);
const CRect kMain(80, 432, 1080, 660);

// One cell of a hand-made record.
struct CellSpec {
    // The four powers are given in hundredths, so -7000 is shown as "-70.0". The defaults give the
    // row that RecordFillsTheTable expects in its first data row.
    int16_t ps = -7000, ss = -7100, rs = -7200, pbch = -7300;
    uint16_t qps = 60000, qss = 50000, qrs = 40000, qpbch = 30000;
    uint16_t id = 101;
    // The delay is shown as delayHigh + delayLow/256. The defaults give 3 + 64/256 = "3.250", and
    // cell b in RecordFillsTheTable gives -1 + 128/256 = "-0.500".
    int16_t delayHigh = 3;
    // df is shown in brackets after the SFN, as in "708(35)".
    int16_t df = 35;
    uint8_t delayLow = 64;
    // The value 127 is shown as "-" (cell b in RecordFillsTheTable), and -9 is shown as "-9 dB".
    int8_t rsrq = -9;
    uint32_t mib = 0x0266C400; // 10 MHz, Ng 1/2, frame 708, two ports
};

// A result: the 59-word record, then a trace of `points` bytes.
std::vector<uint32_t> Record(uint8_t count, const std::vector<CellSpec>& cells, uint8_t displayMode = 0,
                             uint16_t durationMs = 100, int16_t rssi = -6550, int points = 504)
{
    // The record is 236 bytes, which is the 59 words the mode is told to expect with
    // SetExtraWords(59). Byte 0 holds the cell count, and each per-cell field is an array of eight
    // entries. Byte 1 is the search state, which TheKeyRulesKeepTheRestOfACellSearch rewrites.
    // Byte 230 is the display mode, and bit 4 of byte 231 flags a channel list. Bytes this helper
    // never writes stay zero.
    std::vector<uint8_t> r(236, 0);
    r[0] = count;
    // All eight slots are always written, and slots beyond `cells` get a default CellSpec. So the
    // count byte can claim more cells than exist (Record(12, ...)) or fewer than the slots filled
    // (Record(0, ...)).
    for (size_t i = 0; i < 8; ++i) {
        const CellSpec c = i < cells.size() ? cells[i] : CellSpec{};
        // Casting the signed values to uint16_t stores their two's-complement bits, so -7000 is
        // stored as 58536, and the mode must read the field back as signed.
        WriteU16(&r[2 + 2 * i], uint16_t(c.ps));
        WriteU16(&r[18 + 2 * i], uint16_t(c.ss));
        WriteU16(&r[34 + 2 * i], uint16_t(c.rs));
        WriteU16(&r[50 + 2 * i], uint16_t(c.pbch));
        WriteU16(&r[66 + 2 * i], c.qps);
        WriteU16(&r[82 + 2 * i], c.qss);
        WriteU16(&r[98 + 2 * i], c.qrs);
        WriteU16(&r[114 + 2 * i], c.qpbch);
        WriteU16(&r[130 + 2 * i], c.id);
        WriteU16(&r[146 + 2 * i], uint16_t(c.delayHigh));
        WriteU16(&r[162 + 2 * i], uint16_t(c.df));
        r[178 + i] = c.delayLow;
        r[186 + i] = uint8_t(c.rsrq);
        WriteU32(&r[196 + 4 * i], c.mib);
    }
    WriteU16(&r[228], durationMs);
    r[230] = displayMode;
    WriteU16(&r[232], uint16_t(rssi));
    // The bytes are repacked four at a time with ReadU32, so byte k lands in word k/4. For
    // example, byte 231 is part of word 57, which ReportedChannelListBecomesTheLatestList ORs
    // into.
    std::vector<uint32_t> words(59);
    for (size_t w = 0; w < 59; ++w)
        words[w] = ReadU32(&r[4 * w]);
    // The trace has `points` bytes, all at the mid-level 128, and it follows the record. Tests
    // that call Run(points) with another count pass it here too (Run(140) is followed by marker
    // reads, not results).
    const std::vector<uint32_t> trace = MakeResult(0.0f, -100.0f, std::vector<uint8_t>(size_t(points), 128));
    words.insert(words.end(), trace.begin(), trace.end());
    return words;
}

// OpenLte exposes protected state of the mode, so the tests can read the trace mode, the duplex
// state and the per-slot cell texts without extra accessors.
class OpenLte : public LTE4G_Test {
public:
    using LTE4G_Test::LTE4G_Test;
    uint8_t TraceModeNow() const { return traceMode_; }
    uint8_t Duplex() const { return duplexState_; }
    // The slot indexes cellTexts_ directly, and the text is read up to its first NUL through
    // data().
    std::string CellText(int slot) const { return cellTexts_[size_t(slot)].data(); }
};

// The frequency key comes back by the window's key rules: the mode asked for them, and its
// own rule no longer rests the key.
void ExpectFrequencyKeyFreeByTheRules(RecordingMainWindow& window, TestBase& mode)
{
    // The last window message must be the key-rules request, which shows that the mode handed key
    // states back to the window instead of setting them itself.
    ASSERT_FALSE(window.messages.empty());
    EXPECT_EQ(window.messages.back(), WindowMessage::MSG_KEY_RULES);
    // enabledKeys is cleared first so that only the states recorded by this UpdateControlStates
    // are counted. No (114, false) entry means the mode's own rule no longer rests the frequency
    // key.
    window.enabledKeys.clear();
    mode.UpdateControlStates();
    EXPECT_EQ(std::count(window.enabledKeys.begin(), window.enabledKeys.end(), std::make_pair(114, false)), 0);
}

class LteTest : public ::testing::Test {
protected:
    // SetUp runs in this order: it prepares the dialogs, starts a fresh run for the VKA variant,
    // and creates results inside the temporary folder before building the mode. The member
    // `folder` has already made that folder the working directory, so the relative "results\\..."
    // log names land there.
    void SetUp() override
    {
        PrepareDialogs();
        StartFreshRun(InstrumentVariant::kVka);
        fs::create_directories(dir.Path() / "results");
        Create();
    }
    // The mode is reset before anything else because it points at `window` and `packet`. The wall
    // clock override is cleared so that the next test sees real time.
    void TearDown() override
    {
        mode.reset();
        ClearModalResponder();
        SetWallClockForTesting({});
    }
    void Create()
    {
        // The old mode is destroyed before the window is replaced, since the mode holds &window.
        // The constructor writes the family settings into `packet`, which
        // ConstructionSetsTheFamilySettings reads back.
        mode.reset();
        window = RecordingMainWindow();
        mode = std::make_unique<OpenLte>(&window, &packet, InstrumentVariant::kVka, nullptr);
        // The 59 words are the cell record that precedes the trace in every result Record builds;
        // CheckResult refuses results shorter than the record.
        mode->SetExtraWords(59);
        // The graticule buffers are allocated and built after the graph area is set, because they
        // are sized and drawn from it.
        mode->SetGraphArea(kMain, kSecond, 100, 22, kSecond.top, kSecond.Height(), kMain.Height());
        mode->AllocGraticuleBuffers();
        mode->BuildGraticule();
    }
    void Run(int points = 504)
    {
        // AllocTraceBuffers must return a positive value, or the tests that feed results have
        // nothing to draw into. The point count sets the time or index scale that the marker texts
        // read.
        ASSERT_GT(mode->AllocTraceBuffers(points, 1, kMain.left, 0), 0);
    }
    // The table is a flat list of 13 texts per row, with row 0 as the header. Row(r) slices out
    // entries 13r to 13r+12, so the table must hold at least 13(r+1) texts.
    std::vector<std::string> Row(int row) const
    {
        const std::vector<std::string> t = mode->TableTexts();
        return std::vector<std::string>(t.begin() + 13 * row, t.begin() + 13 * (row + 1));
    }
    // SelectDisplayMode does what the operator does: pick the entry in the key-13 dialog, then
    // stop and restart the measurement. The graph area is set again after ResetDisplayState, in
    // the same way Create sets it, so later Run calls use the same rectangles.
    void SelectDisplayMode(int m)
    {
        DialogScript script({Pick(m)});
        std::string caption;
        mode->OnSoftKey13(caption);
        mode->OnStopRestart();
        mode->ResetDisplayState();
        mode->SetGraphArea(kMain, kSecond, 100, 22, kSecond.top, kSecond.Height(), kMain.Height());
    }

    // Members are built in order, so the temporary folder exists before InWorkingFolder moves into
    // it. They are destroyed in reverse, so the mode goes before the window and packet it points
    // at.
    TempDir dir;
    InWorkingFolder folder{dir.Path()};
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<OpenLte> mode;
};

TEST_F(LteTest, ConstructionSetsTheFamilySettings)
{
    // Constructing the mode alone fills the packet: there is no key press and no command.
    EXPECT_EQ(packet.ModeId(), 8);
    EXPECT_EQ(packet.Setting(LTE4G_Test::kHoldover), 3u);
    // The threshold is stored with an offset of 32, so the stored value 26 reads as -6 dB.
    // EchoTakesDuplexAndThreshold stores 20, which reads as -12 dB.
    EXPECT_EQ(int(packet.Setting(LTE4G_Test::kSnrThreshold)) - 32, -6);
    EXPECT_EQ(packet.Byte(LTE4G_Test::kSearchBandwidthByte), 10) << "the factory search bandwidth";
    EXPECT_EQ(packet.Setting(Settings::kDisplayMode), 1u) << "SSS correlation is linear";
    EXPECT_EQ(g_graticule.horizontalDivisions, 9);
    // TdGridOdd is 1 in the SSS-correlation display and 0 in the TD-power display
    // (DisplayModesSetScalesAxesAndKeys).
    EXPECT_EQ(mode->TdGridOdd(), 1);
    EXPECT_EQ(mode->GetModeName(), "LTE");
    EXPECT_EQ(mode->GetSecondGraphShare(), 62);
    EXPECT_EQ(Row(0), (std::vector<std::string>{"Cell-ID", "PS-RP", "PS-SNR", "SS-RP", "SS-SNR", "RS-RSRQ", "RS-RP",
                                                "RS-SNR", "PBCH-RP", "PBCH-SNR", "SFN (df_Hz)", "MIB in hex",
                                                "Delay(us)"}));
    EXPECT_EQ(mode->GetStatusText(), "4GLTE, Top: RP(dBm/RE) and SNR. Lower: SSS Corr vs PID.");
    EXPECT_EQ(mode->GetSoftKeyText(111), "Holdover: 3");
    EXPECT_EQ(mode->GetSoftKeyText(115), "SNR Threshold \n-6 dB");
    EXPECT_EQ(mode->GetSoftKeyText(116), "Logging: OFF");
    EXPECT_EQ(mode->GetSoftKeyText(117), "Center Freq\nSearch");
    EXPECT_EQ(mode->GetSoftKeyText(118), "FDD");
    EXPECT_EQ(mode->GetSoftKeyText(119), "Display mode\nSSS Corr");
    // Destroying the mode alone puts the global graticule back from 9 divisions to 10, so the mode
    // must not outlive its display.
    mode.reset();
    EXPECT_EQ(g_graticule.horizontalDivisions, 10) << "the other modes get their ten divisions back";
}

// Every column of a cell, the edges of the quality and delay words, missing values, the
// row limit and the empty record.
TEST_F(LteTest, RecordFillsTheTable)
{
    Run();
    CellSpec a;
    // Cell b probes the edges: the full and half quality words, a zero quality, a negative delay
    // high word with the low byte at 128, an RSRQ of 127, and a MIB of all ones. Each of these
    // must show as the text checked below.
    CellSpec b{.ps = 1, .qps = 65535, .qss = 32768, .qrs = 0, .id = 503, .delayHigh = -1, .df = -120,
               .delayLow = 128, .rsrq = 127, .mib = 0xFFFFFFFFu};
    std::vector<CellSpec> cells(8, a);
    cells[1] = b;
    // The count of 12 exceeds the eight slots, so only eight rows fill. Rows 1 to 8 hold slots 0
    // to 7, so row 8 shows slot 7, which is the default cell a.
    ASSERT_EQ(mode->ProcessTrace(Record(12, cells)), ResultUse::kDrawn);
    EXPECT_EQ(Row(1), (std::vector<std::string>{"101", "-70.0", "10.4 dB", "-71.0", "5.1 dB", "-9 dB", "-72.0",
                                                "1.9 dB", "-73.0", "-0.7 dB", "708(35)", "266c400", "3.250"}));
    const std::vector<std::string> second = Row(2);
    EXPECT_EQ(second[0], "503");
    EXPECT_EQ(second[1], "0.0");
    EXPECT_EQ(second[2], "90.0 dB") << "quality 1";
    EXPECT_EQ(second[4], "0.0 dB") << "quality one half";
    EXPECT_EQ(second[5], "-");
    EXPECT_EQ(second[7], "-50.0 dB") << "quality 0 taken as 1e-5";
    // A MIB of 0xFFFFFFFF shows "-" for both the SFN column and the MIB column, as an undecoded
    // MIB does.
    EXPECT_EQ(second[10], "-");
    EXPECT_EQ(second[11], "-");
    // -1 + 128/256 = -0.5, which shows that the high word is signed.
    EXPECT_EQ(second[12], "-0.500");
    EXPECT_EQ(Row(8)[0], "101") << "twelve cells fill the eight rows";
    EXPECT_EQ(mode->CellText(13), "503");
    EXPECT_EQ(mode->FirstCellMib(), 0x0266C400u);
    // RSSI -6550 is stored in hundredths. With bandwidth code 3 (10 MHz) it prints as -56.3 dBm.
    // QualityTextsAndMibDecode shows the same raw value printing as "RSSI_6RBs=-65.5" when the
    // bandwidth code is 0 or invalid.
    EXPECT_EQ(mode->GetResultText(),
              "RSSI=-56.3 dBm. MIB Decode: BW=10 MHz; PHICH_cfg=0; Ng=1; SIB1_BR=0; Ant_Ports=2;");

    // An empty record leaves the header, and no MIB for the text.
    ASSERT_EQ(mode->ProcessTrace(Record(0, {})), ResultUse::kDrawn);
    // Every data row goes back to 13 empty texts, but the header row stays.
    EXPECT_EQ(Row(1), std::vector<std::string>(13));
    EXPECT_EQ(Row(0)[0], "Cell-ID");
    EXPECT_FALSE(mode->FirstCellMib().has_value());
    EXPECT_EQ(mode->GetResultText(), "RSSI=-56.3 dBm. ") << "the offset keeps its last value";

    // A result shorter than the record is refused.
    std::vector<uint32_t> shortResult = Record(1, {a});
    // A result of 40 words is shorter than the 59-word record, so it is refused before any field
    // is read.
    shortResult.resize(40);
    EXPECT_FALSE(mode->CheckResult(shortResult));
}

TEST_F(LteTest, QualityTextsAndMibDecode)
{
    // The percent form runs opposite to the dB form: 65535 gives 0.0% and 32768 gives 100.0%,
    // while 32768 in dB gives 0.0 dB.
    EXPECT_EQ(LTE4G_Test::QualityText(65535, true), "0.0%");
    EXPECT_EQ(LTE4G_Test::QualityText(32768, true), "100.0%");
    EXPECT_EQ(LTE4G_Test::QualityText(32768, false), "0.0 dB");
    struct Case {
        uint32_t code;
        const char* bandwidth;
        const char* rssi;
    } const cases[] = {
        {0, "BW=1.4 MHz; ", "RSSI_6RBs=-65.5 dBm. "}, {1, "BW=3 MHz; ", "RSSI=-61.5 dBm. "},
        {2, "BW=5 MHz; ", "RSSI=-59.3 dBm. "},       {3, "BW=10 MHz; ", "RSSI=-56.3 dBm. "},
        {4, "BW=15 MHz; ", "RSSI=-54.5 dBm. "},      {5, "BW= 20 MHz; ", "RSSI=-53.3 dBm. "},
        {6, "BW=invalid; ", "RSSI_6RBs=-65.5 dBm. "}, {7, "BW=invalid; ", "RSSI_6RBs=-65.5 dBm. "},
    };
    Run();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CellSpec cell;
        // Each MIB field is given its own value (3 bits of bandwidth at bit 21, 1 at bit 20, 3 at
        // bit 18, 17 at bit 5, and 4 at bit 24), so the expected text ties every printed number to
        // its bits. Codes 6 and 7 are printed as invalid and fall back to the 6-RB RSSI, as code 0
        // does.
        cell.mib = c.code << 21 | 1u << 20 | 3u << 18 | 17u << 5 | 4u << 24;
        ASSERT_EQ(mode->ProcessTrace(Record(1, {cell})), ResultUse::kDrawn);
        EXPECT_EQ(mode->GetResultText(), std::string(c.rssi) + "MIB Decode: " + c.bandwidth +
                                             "PHICH_cfg=1; Ng=3; SIB1_BR=17; Ant_Ports=4;");
    }
}

TEST_F(LteTest, ResultOfAnotherDisplayIsNeitherDrawnNorTabulated)
{
    Run();
    // Display byte 1 differs from the mode's current display 0, so the result is neither drawn nor
    // tabulated, and the table keeps its empty rows.
    EXPECT_EQ(mode->ProcessTrace(Record(1, {CellSpec{}}, 1)), ResultUse::kRefused);
    EXPECT_EQ(Row(1), std::vector<std::string>(13));
}

// A channel list found by the instrument (search state back to 0 with bit 4 of byte 231)
// becomes the latest list of its kind; the result is taken, not drawn. At most eight frequencies
// are taken whatever count the record claims.
TEST_F(LteTest, ReportedChannelListBecomesTheLatestList)
{
    Run();
    std::vector<uint32_t> searching = Record(0, {});
    // Bits 8 to 15 of word 0 carry byte 1, the search state. Going to state 1 first means the
    // later record, at state 0, ends a search.
    searching[0] |= 1u << 8; // search state 1
    ASSERT_EQ(mode->ProcessTrace(searching), ResultUse::kDrawn);
    std::vector<CellSpec> cells(8);
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i].mib = 2524950 + 1000 * uint32_t(i);
    std::vector<uint32_t> report = Record(200, cells);
    // Count 200 claims far more cells than the eight slots hold, but list[22] must read 8.
    report[57] |= uint32_t(0x13) << 24; // byte 231: a list, technology 3
    EXPECT_EQ(mode->ProcessTrace(report), ResultUse::kTaken) << "kept for the channel scan, not refused";
    // Each technology's latest list takes 64 bytes, so technology 3 starts at 3 × 64. The
    // frequencies are 4 bytes each from offset 24, so list + 24 + 28 is the eighth frequency:
    // 2524950 + 7000 = 2531950.
    const uint8_t* list = g_defaultSettings.bytes.data() + DefaultSettingsImage::kLatestChannelListsOffset + 3 * 64;
    EXPECT_EQ(list[1], 3);
    EXPECT_EQ(list[20], 3);
    EXPECT_EQ(list[22], 8);
    EXPECT_EQ(ReadU32(list + 24), 2524950u);
    EXPECT_EQ(ReadU32(list + 24 + 28), 2531950u);
    EXPECT_EQ(g_defaultSettings.bytes[DefaultSettingsImage::kTechnologyOffset], 3);
    EXPECT_EQ(Row(1), std::vector<std::string>(13)) << "not tabulated";
}

// The keys as the operator presses them, with what reaches the packet.
TEST_F(LteTest, KeysQueueTheirCommands)
{
    std::string caption;
    {
        DialogScript script({Type("250")});
        // Key 5 opens the holdover dialog. The typed 250 is queued as the averaging command with
        // argument 250.
        EXPECT_EQ(mode->OnSoftKey5(caption), 0);
        EXPECT_EQ(script.At(0).title, "Set holdover number");
    }
    EXPECT_EQ(packet.Code(), CommandCode::kAveraging);
    EXPECT_EQ(packet.Argument(), 250u);
    packet.ClearCommand();

    {
        // The first press types -6, the threshold already set, so nothing is queued. The second
        // press types -12 and queues the mode parameter 20, which is -12 + 32.
        DialogScript script({Type("-6"), Type("-12")});
        mode->OnSoftKey9(caption);
        EXPECT_EQ(packet.Code(), 0) << "an unchanged threshold sends nothing";
        mode->OnSoftKey9(caption);
        EXPECT_EQ(script.At(0).title, "Enter SNR threshold: ");
    }
    EXPECT_EQ(packet.Code(), CommandCode::kModeParameter);
    EXPECT_EQ(packet.Argument(), 20u);
    packet.ClearCommand();

    struct Band {
        const char* typed;
        uint8_t mhz;
    } const bands[] = {{"2", 1}, {"4", 3}, {"7", 10}, {"12", 15}, {"20", 20}, {"35", 20}};
    for (const Band& b : bands) {
        SCOPED_TRACE(b.typed);
        DialogScript script({Type(b.typed)});
        EXPECT_EQ(mode->OnSoftKey11(caption), 0);
        EXPECT_EQ(packet.Byte(LTE4G_Test::kSearchBandwidthByte), b.mhz);
        EXPECT_EQ(packet.Byte(LTE4G_Test::kNewSearchByte), 1);
        EXPECT_EQ(packet.Code(), CommandCode::kApplySetup);
        packet.ClearCommand();
        // The keep-alive clears the new-search byte, so the search request rides on only one
        // apply-setup command.
        mode->OnKeepAlive();
        EXPECT_EQ(packet.Byte(LTE4G_Test::kNewSearchByte), 0);
    }

    // Key 12 toggles the duplex. From FDD it queues the duplex switch with argument 1.
    mode->OnSoftKey12(caption);
    EXPECT_EQ(packet.Code(), CommandCode::kDuplexSwitch);
    EXPECT_EQ(packet.Argument(), 1u) << "FDD asks for TDD";
    packet.ClearCommand();

    {
        DialogScript script({Pick(0), Pick(2)});
        // Picking the display already shown returns 0 and changes nothing. Picking entry 2 returns
        // 3 and sets the display byte to 2.
        EXPECT_EQ(mode->OnSoftKey13(caption), 0) << "the same display";
        EXPECT_EQ(mode->OnSoftKey13(caption), 3);
        EXPECT_EQ(script.At(0).items, (std::vector<std::string>{"SSS Corr", "TD-power", "Constellation", "3D TD-SA"}));
    }
    EXPECT_EQ(packet.Byte(LTE4G_Test::kDisplayModeByte), 2);
}

TEST_F(LteTest, DisplayModesSetScalesAxesAndKeys)
{
    // Display 1 is TD-power. It uses 20 divisions, the display-mode setting changes from 1 (linear
    // SSS correlation) to 0, and the scale is 20.
    SelectDisplayMode(1);
    EXPECT_EQ(g_graticule.horizontalDivisions, 20);
    EXPECT_EQ(mode->TdGridOdd(), 0);
    EXPECT_EQ(packet.Setting(Settings::kDisplayMode), 0u);
    EXPECT_EQ(packet.Setting(LTE4G_Test::kScale), 20u);
    EXPECT_EQ(mode->GetStatusText(), "4GLTE, Top: RP(dBm/RE) and SNR. Lower: TD power (dBm/RE) vs time slot.");
    EXPECT_EQ(mode->GetSoftKeyText(117), "Mask: OFF");
    // With 140 points, point 14 reads 1.000 ms and point 70 reads 5.000 ms, so each point is 1/14
    // ms and the trace spans 10 ms.
    Run(140);
    // Markers are numbered from 1, as the marker key and the other modes number them.
    EXPECT_EQ(mode->GetMarkerText(0, 70), "M1: 0.0dB @ 5.000 ms");
    EXPECT_EQ(mode->GetMarkerText(5, 14), "M6: 0.0dB @ 1.000 ms");
    EXPECT_EQ(mode->GetDeltaMarkerText(14, 28), "dt: 1.000 ms; dy: 0.0 dB");

    SelectDisplayMode(2);
    EXPECT_TRUE(mode->UsesBitmapDisplay());
    EXPECT_EQ(Row(0)[2], "PS-EVM");
    EXPECT_EQ(mode->GetSoftKeyText(117), "N/A");
    window.enabledKeys.clear();
    mode->UpdateControlStates();
    // lastState walks the recorded states from the newest, so it returns the final state set for
    // the key, or -1 if the key was never set.
    auto lastState = [&](int key) {
        for (auto it = window.enabledKeys.rbegin(); it != window.enabledKeys.rend(); ++it)
            if (it->first == key)
                return int(it->second);
        return -1;
    };
    EXPECT_EQ(lastState(117), 0);
    EXPECT_EQ(lastState(121), 0);
    EXPECT_EQ(lastState(119), 1);
    // WithConstellation hands the density bitmap to the callback. Display 2 has one, and going
    // back to display 0 leaves it null.
    mode->WithConstellation([](DensityBitmap* b) { EXPECT_NE(b, nullptr) << "display mode 2 has its bitmap"; });

    SelectDisplayMode(0);
    mode->WithConstellation([](DensityBitmap* b) { EXPECT_EQ(b, nullptr); });
    Run(504);
    EXPECT_EQ(mode->GetMarkerText(1, 101), "M2: 0.0 @ 101") << "linear: no dB";
    // The indexes are reduced modulo 504: 10 stays 10 and 1010 becomes 2, so dx = 2 - 10 = -8.
    EXPECT_EQ(mode->GetDeltaMarkerText(10, 1010), "dx: -8; dy: 0.0") << "both indexes modulo 504";
}

TEST_F(LteTest, EchoTakesDuplexAndThreshold)
{
    // The echo starts from the packet's own settings, so only the duplex and the threshold differ
    // from what the mode already holds.
    CommonSettingsBlock echo = packet.Settings();
    echo.Set(LTE4G_Test::kTdd, 1);
    echo.Set(LTE4G_Test::kSnrThreshold, 20);
    // keyTexts is cleared before the echo, so the refreshed keys checked below come from
    // ApplySettingsEcho.
    window.keyTexts.clear();
    mode->ApplySettingsEcho(echo);
    EXPECT_EQ(packet.Byte(LTE4G_Test::kDuplexByte), 1);
    // After a TDD echo the duplex byte reads 1 while the mode's own duplex state reads 2.
    EXPECT_EQ(mode->Duplex(), 2);
    EXPECT_EQ(mode->GetSoftKeyText(118), "TDD");
    EXPECT_EQ(mode->GetSoftKeyText(115), "SNR Threshold \n-12 dB");
    const std::vector<int> refreshed = window.KeysRefreshed();
    EXPECT_NE(std::find(refreshed.begin(), refreshed.end(), 118), refreshed.end());
    EXPECT_NE(std::find(refreshed.begin(), refreshed.end(), 115), refreshed.end());
}

// Rows are written once an interval has passed: 300-ms results log every fourth; a
// result without cells counts a record but writes no row.
TEST_F(LteTest, LogWritesRowsPerInterval)
{
    Run();
    // The UTC zone makes both the file name stamp and the UTC_time_s column follow the fixed
    // clock, whatever the host's zone is.
    setenv("TZ", "UTC", 1);
    tzset();
    SetWallClockForTesting([] { return int64_t(1797109629000); }); // 2026-12-12 21:07:09
    // The centre frequency in kHz becomes part of the log name, as in LTE@875000_.
    packet.SetSetting(Settings::kCenterFrequencyKhz, 875000);
    std::string caption;
    {
        DialogScript script({Type("1")});
        // Typing 1 opens the file at once and returns 1. The caption gives the interval, and the
        // name carries the fixed clock's stamp.
        EXPECT_EQ(mode->OnSoftKey10(caption), 1);
        EXPECT_EQ(script.At(0).title, "Set logging interval in seconds (0 means \"OFF\")");
    }
    EXPECT_EQ(caption, "Logging Interval\n1 sec");
    const std::string name = "results\\LTE@875000_20261212210709.csv";
    EXPECT_EQ(mode->LogFileName(), name);
    const fs::path file = dir.Path() / "results" / "LTE@875000_20261212210709.csv";
    ASSERT_TRUE(fs::exists(file));
    mode->UpdateControlStates();
    EXPECT_EQ(window.enabledKeys.back(), std::make_pair(114, false)) << "the frequency stays while logging";

    CellSpec second;
    second.id = 257;
    // Results are 300 ms each, so 4 × 300 = 1200 ms passes the 1 s interval after the fourth and
    // again after the eighth. The eighth result has no cells, so the second record is counted but
    // writes no row. The file holds the header and the two cell rows of record 1.
    for (int k = 0; k < 8; ++k)
        mode->ProcessTrace(Record(k == 7 ? 0 : 2, {CellSpec{}, second}, 0, 300));
    EXPECT_EQ(mode->LoggingCounter(), 2u);
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Record_count,PCI_count,longitude,latitude,UTC_time_s,PCI,PS-RP(dBm/RE),PS-SNR(dB),"
                        "SS-RP(dBm/RE),SS-SNR(dB),RSRQ(dB),RS-RP(dBm/RE),RS-SNR(dB),PBCH-RP(dBm/RE),PB-SNR(dB),"
                        "SFN(df_Hz),MIB(hex),Delay(us)");
    // 21:07:09 UTC is 76029 seconds into the day.
    const std::string seconds = std::to_string(21 * 3600 + 7 * 60 + 9);
    EXPECT_EQ(lines[1], "1,1,-,-," + seconds +
                            ",101,-70.0,10.4 dB,-71.0,5.1 dB,-9 dB,-72.0,1.9 dB,-73.0,-0.7 dB,708(35),266c400,3.250");
    // The length covers "1,2,-,-," (8 characters), the seconds, and ",257" (4 characters). That is
    // the prefix up to the second cell's PCI.
    EXPECT_EQ(lines[2].substr(0, 4 + 4 + seconds.size() + 4), "1,2,-,-," + seconds + ",257");

    // Off again: nothing more is written and the frequency key is free.
    {
        // Typing 0 turns logging off, which closes the file and hands the frequency key back
        // through the window's key rules.
        DialogScript script({Type("0")});
        EXPECT_EQ(mode->OnSoftKey10(caption), 1);
    }
    EXPECT_EQ(caption, "Logging: OFF");
    ExpectFrequencyKeyFreeByTheRules(window, *mode);
}

// The record counter the status line shows tells the records the file holds: a record
// whose rows could not be written (the drive full) is not counted, and the next one that
// reaches the file takes the number.
TEST_F(LteTest, LogCounterCountsOnlyRecordsTheFileHolds)
{
    Run();
    std::string caption;
    {
        DialogScript script({Type("1")});
        ASSERT_EQ(mode->OnSoftKey10(caption), 1);
    }
    // substr(8) drops the 8-character "results\\" prefix of the name the mode reports, leaving the
    // file name inside the temporary results folder.
    const fs::path file = dir.Path() / "results" / fs::path(mode->LogFileName().substr(8));
    ASSERT_TRUE(fs::exists(file)) << file;
    auto interval = [&] { // four results of 300 ms: one interval of 1 s has passed
        for (int k = 0; k < 4; ++k)
            mode->ProcessTrace(Record(1, {CellSpec{}}, 0, 300));
    };
    auto recordNumbers = [&] {
        std::ifstream in(file);
        std::vector<std::string> numbers;
        std::string line;
        std::getline(in, line); // the header
        while (std::getline(in, line))
            numbers.push_back(line.substr(0, line.find(',')));
        return numbers;
    };
    interval();
    EXPECT_EQ(mode->LoggingCounter(), 1u);
    EXPECT_EQ(recordNumbers(), std::vector<std::string>{"1"});

    interval();
    EXPECT_EQ(mode->LoggingCounter(), 2u);
    EXPECT_EQ(recordNumbers(), (std::vector<std::string>{"1", "2"}));

    // The log's name now leads to a device that takes no byte: the record is not counted,
    // and the log ends there.
    const fs::path kept = file.string() + ".kept";
    fs::rename(file, kept);
    // Every write to /dev/full fails, so the third interval's record cannot reach the file through
    // the symlinked name.
    fs::create_symlink("/dev/full", file);
    interval();
    // The failed record is not counted, and the counter drops to 0 because the log ends.
    EXPECT_EQ(mode->LoggingCounter(), 0u) << "a record that did not reach the file";
    fs::remove(file);
    // The real file is put back to show that the failed write did not add or clip rows: it still
    // holds records 1 and 2.
    fs::rename(kept, file);
    EXPECT_EQ(recordNumbers(), (std::vector<std::string>{"1", "2"}));
}

// While the instrument searches for cells the keys rest; the window's key rules, which set
// every key again when a log ends or a capture is written, keep that rest.
TEST_F(LteTest, TheKeyRulesKeepTheRestOfACellSearch)
{
    Run();
    for (const uint8_t searching : {1, 0}) {
        SCOPED_TRACE(int(searching));
        std::vector<uint32_t> result = Record(1, {CellSpec{}});
        // Only bits 8 to 15 of word 0, the search state byte, are replaced; the cell count in bits
        // 0 to 7 stays 1.
        result[0] = (result[0] & ~0xFF00u) | uint32_t(searching) << 8; // the search state byte
        mode->ProcessTrace(result);
        window.enabledKeys.clear();
        mode->UpdateControlStates();
        const auto enabled = [&](int key) {
            // A key the mode never touches keeps the state the window's rules gave it, which this
            // test takes as enabled.
            bool on = true; // what the window's rules gave before the mode's
            for (const auto& [id, state] : window.enabledKeys)
                if (id == key)
                    on = state;
            return on;
        };
        if (searching) {
            // While searching, every key from 107 to 119 rests except 112.
            for (int key = 107; key <= 119; ++key)
                EXPECT_EQ(enabled(key), key == 112) << key;
        } else {
            for (int key : {108, 110, 111, 113, 114, 115, 116, 117})
                EXPECT_TRUE(enabled(key)) << key << " comes back after the search";
        }
    }
}

TEST_F(LteTest, LogThatCannotBeOpenedLeavesLoggingOff)
{
    // A regular file named results stands where the folder should be, so the log file cannot be
    // created under it.
    fs::remove_all(dir.Path() / "results");
    std::ofstream(dir.Path() / "results") << "a file where the folder should be";
    std::string caption;
    {
        // The script types an interval of 2, then acknowledges the error box that reports the
        // failed create.
        DialogScript script({Type("2"), Acknowledge()});
        EXPECT_EQ(mode->OnSoftKey10(caption), 1);
        EXPECT_EQ(script.At(1).title, "Can not create logging file");
    }
    EXPECT_EQ(caption, "Logging: OFF");
    EXPECT_EQ(mode->LoggingInterval(), 0);
    EXPECT_EQ(mode->GetSoftKeyText(116), "Logging: OFF");
    ExpectFrequencyKeyFreeByTheRules(window, *mode);
}

// Run by LogOntoADriveThatFills in a child with a tmpfs of a few kilobytes as drive E:.
// Results of eight cells go on being logged until the drive is full: logging stops, its
// key reads off and is free again, the status key says why, and the file holds whole rows
// of whole records only.
TEST_F(LteTest, DISABLED_LogOntoTheSmallDrive)
{
    const char* drive = std::getenv("VKA_SMALL_DRIVE");
    ASSERT_NE(drive, nullptr) << "run by LogOntoADriveThatFills";
    SetDriveRootsForTesting({{'E', drive}});
    Run();
    SetWallClockForTesting([] { return int64_t(1797109629000); }); // 2026-12-12 21:07:09
    packet.SetSetting(Settings::kCenterFrequencyKhz, 875000);
    std::string caption;
    {
        DialogScript script({Type("1")});
        EXPECT_EQ(mode->OnSoftKey10(caption), 1);
    }
    ASSERT_EQ(caption, "Logging Interval\n1 sec");
    const fs::path file = fs::path(drive) / "LTE@875000_20261212210709.csv";
    ASSERT_TRUE(fs::exists(file));
    const std::vector<CellSpec> cells(8);
    int results = 0;
    // Each result is 1000 ms, so every result passes the 1 s interval and writes one record of
    // eight rows. The loop stops when logging switches itself off, or after 1000 results.
    for (; results < 1000 && mode->LoggingInterval() != 0; ++results)
        mode->ProcessTrace(Record(8, cells, 0, 1000));
    ASSERT_EQ(mode->LoggingInterval(), 0) << "the drive did not fill";
    // More than three results means the drive took some whole records before it filled.
    EXPECT_GT(results, 3);
    EXPECT_EQ(window.statusTexts.back(), "Logging stopped: file write error");
    EXPECT_EQ(mode->GetSoftKeyText(116), "Logging: OFF");
    ASSERT_FALSE(window.keyTexts.empty());
    EXPECT_EQ(window.keyTexts.back(), std::make_pair(116, std::string("Logging: OFF")));
    ExpectFrequencyKeyFreeByTheRules(window, *mode); // the frequency is free again
    EXPECT_EQ(mode->LoggingCounter(), 0u) << "the status line counts no more records";

    const std::string text = child_run::ReadAll(file);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "the file ends with a whole row";
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_GE(lines.size(), 9u) << "a record or more before the drive filled";
    // After the header, the rows must come in groups of eight: a record is written whole or not at
    // all.
    EXPECT_EQ((lines.size() - 1) % 8, 0u) << "whole records of eight cells";
    for (size_t i = 1; i < lines.size(); ++i) {
        // There are 17 commas per row, giving the 18 fields of the header.
        EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), ','), 17) << lines[i];
        // Row i belongs to record (i-1)/8 + 1 and cell (i-1)%8 + 1; for example, row 9 starts
        // "2,1,".
        EXPECT_EQ(lines[i].rfind(std::to_string((i - 1) / 8 + 1) + "," + std::to_string((i - 1) % 8 + 1) + ",", 0), 0u)
            << lines[i];
    }
    // Later results write nothing more.
    const auto size = fs::file_size(file);
    mode->ProcessTrace(Record(8, cells, 0, 1000));
    mode->ProcessTrace(Record(8, cells, 0, 1000));
    EXPECT_EQ(fs::file_size(file), size);
    SetDriveRootsForTesting({});
}

TEST(LteLog, LogOntoADriveThatFills)
{
    TempDir dir;
    fs::create_directory(dir.Path() / "drive");
    // RunOnSmallDrive runs the disabled test above in a child process, with the prepared drive
    // folder.
    child_run::RunOnSmallDrive("LteTest.DISABLED_LogOntoTheSmallDrive", dir.Path() / "drive", 12);
}

// Run by NumbersReadAlikeUnderADecimalCommaLocale under the locale it is given: writes
// what the program makes of numbers (the log's rows, a mask read, the table and the key
// captions) to the file VKA_NUMBERS_OUT, after the locale the application object took
// from the environment.
TEST_F(LteTest, DISABLED_NumbersUnderTheEnvironmentsLocale)
{
    const char* outName = std::getenv("VKA_NUMBERS_OUT");
    ASSERT_NE(outName, nullptr) << "run by NumbersReadAlikeUnderADecimalCommaLocale";
    std::ofstream out(outName);
    // The first output line is the LC_CTYPE locale the process runs under. The parent compares it
    // with the locale it asked for, to show that the environment took effect.
    out << std::setlocale(LC_CTYPE, nullptr) << "\n";
    Run();
    SetWallClockForTesting([] { return int64_t(1797109629000); }); // 2026-12-12 21:07:09
    packet.SetSetting(Settings::kCenterFrequencyKhz, 875000);
    std::string caption;
    {
        DialogScript script({Type("1")});
        ASSERT_EQ(mode->OnSoftKey10(caption), 1);
    }
    CellSpec second;
    second.id = 257;
    second.df = -1234;
    second.delayLow = 7;
    // There are three results of 1000 ms, and each passes the 1 s interval, so the log gets three
    // records of two rows each.
    for (int k = 0; k < 3; ++k)
        mode->ProcessTrace(Record(2, {CellSpec{}, second}, 0, 1000));
    out << child_run::ReadAll(dir.Path() / "results" / "LTE@875000_20261212210709.csv");
    for (const std::string& text : mode->TableTexts())
        out << text << "\n";
    for (int key = 107; key <= 119; ++key)
        out << key << ": " << mode->GetSoftKeyText(key) << "\n";
    // The texts the window draws beside the table: the title, the RSSI and MIB line, and a
    // marker's read-out.
    out << mode->GetStatusText() << "\n" << mode->GetResultText() << "\n" << mode->GetMarkerText(0, 100) << "\n";

    // The mask starts with "D", then has boundaries at 2.5 and 17.5 on a scale of 20. Read for
    // 1000 points they give 2.5/20 × 1000 = 125 and 17.5/20 × 1000 = 875, and the parent test
    // looks for "mask high 125 875".
    std::ofstream(dir.Path() / "results" / "m.tdm") << "D\n2.5\n17.5\n";
    std::FILE* mask = std::fopen((dir.Path() / "results" / "m.tdm").c_str(), "r");
    ASSERT_NE(mask, nullptr);
    const std::optional<TdPowerMask> read = ReadTdPowerMask(mask, 1000);
    std::fclose(mask);
    ASSERT_TRUE(read.has_value());
    out << "mask" << (read->startsHigh ? " high" : " low");
    for (int b : read->boundaries)
        out << " " << b;
    out << "\n";
}

TEST(LteNumbers, NumbersReadAlikeUnderADecimalCommaLocale)
{
    TempDir dir;
    // The decimal-comma locale, compiled for this test alone.
    const fs::path locales = dir.Path() / "locales";
    fs::create_directory(locales);
    // localedef compiles de_DE into the private folder, so the test does not need the locale
    // installed on the system. Its exit status is ignored, and the following check on LC_NUMERIC
    // decides instead.
    const std::string make = "localedef -i de_DE -f UTF-8 \"" + (locales / "de_DE.UTF-8").string() + "\" >/dev/null 2>&1";
    (void)std::system(make.c_str());
    ASSERT_TRUE(fs::exists(locales / "de_DE.UTF-8" / "LC_NUMERIC")) << "localedef and the locale sources (Debian: locales)";

    const char* test = "LteTest.DISABLED_NumbersUnderTheEnvironmentsLocale";
    const fs::path classic = dir.Path() / "c.txt", comma = dir.Path() / "de.txt";
    // The same disabled test runs twice, once under C and once under de_DE with LOCPATH pointing
    // at the private locales. Every line after the locale name must then be identical in both
    // outputs.
    ASSERT_TRUE(child_run::RunTest("env LC_ALL=C VKA_NUMBERS_OUT=\"" + classic.string() + "\"", test, dir.Path()));
    ASSERT_TRUE(child_run::RunTest("env LOCPATH=\"" + locales.string() + "\" LC_ALL=de_DE.UTF-8 VKA_NUMBERS_OUT=\"" +
                                       comma.string() + "\"",
                                   test, dir.Path()));
    std::istringstream a(child_run::ReadAll(classic)), b(child_run::ReadAll(comma));
    std::string lineA, lineB;
    ASSERT_TRUE(std::getline(a, lineA) && std::getline(b, lineB));
    EXPECT_EQ(lineA, "C");
    ASSERT_EQ(lineB, "de_DE.UTF-8") << "the program took the environment's locale";
    int lines = 0;
    bool sawDecimals = false, sawMask = false;
    while (std::getline(a, lineA)) {
        ASSERT_TRUE(std::getline(b, lineB)) << "ends early after: " << lineA;
        EXPECT_EQ(lineB, lineA);
        // Under a decimal-comma locale this row would read "-70,0" if the program formatted with
        // the locale, so finding it in both outputs shows that the dot was kept.
        sawDecimals = sawDecimals || lineA.find("-70.0,10.4 dB,") != std::string::npos;
        sawMask = sawMask || lineA == "mask high 125 875";
        ++lines;
    }
    EXPECT_FALSE(std::getline(b, lineB)) << "goes on with: " << lineB;
    EXPECT_TRUE(sawDecimals) << "a logged row with decimals";
    EXPECT_TRUE(sawMask) << "the mask's boundaries at 2.5 and 17.5 of 20";
    EXPECT_GT(lines, 20);
}

// Mask files: the levels between the boundaries, the first 20 numbers only, positions
// outside the trace held at its ends, a bad line ending the list, and the files refused.
TEST_F(LteTest, MaskFiles)
{
    SelectDisplayMode(1);
    Run(1000);
    // These are the y values a mask point must have when it is high or when it is low.
    const int high = mode->LevelLow() + 1000, low = mode->LevelHigh() - 1000;
    // The mask is drawn as the points following the 1000 trace points, so mask point j is
    // TracePoints()[1000 + j].
    auto maskY = [&](int j) { return mode->TracePoints()[size_t(1000 + j)].y; };
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::pair<int, bool>> expect; // point, high
    } const cases[] = {
        {"two boundaries", "U\n5\n10\n", {{0, false}, {249, false}, {250, true}, {499, true}, {500, false}, {999, false}}},
        {"21 numbers", "d\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n18\n19\n19.5\n20\n",
         {{0, true}, {50, false}, {974, false}, {975, true}, {999, true}}},
        {"out of range", "D\n-7\n40\n", {{0, false}, {999, false}}},
        {"a bad line ends the list", "u\n10\nx\n15\n", {{499, false}, {500, true}, {999, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(dir.Path() / "results" / "m.tdm") << c.text;
        DialogScript script({Pick(0)});
        std::string caption;
        EXPECT_EQ(mode->OnSoftKey11(caption), 1);
        EXPECT_EQ(caption, "Mask: ON");
        // Trace mode 6 is in effect while the mask is on. A second press of key 11 turns the mask
        // off without a dialog.
        EXPECT_EQ(mode->TraceModeNow(), 6);
        for (auto [j, isHigh] : c.expect)
            EXPECT_EQ(maskY(j), isHigh ? high : low) << "point " << j;
        EXPECT_EQ(mode->OnSoftKey11(caption), 1);
        EXPECT_EQ(caption, "Mask: OFF");
    }
    // Four files are refused: an empty file, an unknown first letter, a letter with no numbers,
    // and a NaN. Each one must raise the error box, with its title matched exactly, and leave the
    // mask off.
    for (const char* bad : {"", "X\n5\n", "D\n", "D\nnan\n"}) {
        SCOPED_TRACE(bad);
        std::ofstream(dir.Path() / "results" / "m.tdm") << bad;
        DialogScript script({Pick(0), Acknowledge()});
        std::string caption;
        EXPECT_EQ(mode->OnSoftKey11(caption), 1);
        EXPECT_EQ(script.At(1).title, "Inalid data in mask file!");
        EXPECT_EQ(caption, "Mask: OFF");
    }
}

// The simulated instrument's cells agree with 3GPP: PCI = 3 N_ID(1) + N_ID(2), the RSSI
// of 6 RBs follows from RSRP and RSRQ, and the MIB carries the cell's bandwidth.
TEST(LteCellModel, CellsAreConsistent)
{
    // This call asks for 875000 kHz with a search bandwidth of 10, FDD, a -6 dB threshold, and
    // frame 400.
    const auto cells = sim::MeasureLteCells(875000, 10, false, -6, 400);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].cell->Pci(), 101);
    EXPECT_EQ(cells[1].cell->Pci(), 257);
    const double rssi = sim::LteRssi6RbDbm(875000, 10, false);
    for (const sim::LteMeasurement& m : cells) {
        // This check uses RSRQ = 6 × RSRP / RSSI over six resource blocks, solved for the RSSI in
        // dB.
        EXPECT_NEAR(rssi, m.cell->rsrpDbm + 10 * std::log10(6.0) - m.rsrqDb, 1e-9);
        // Each reported cell's SINR lies no more than 1 dB below the threshold.
        EXPECT_GE(m.sinrDb + 1.0, -6.0);
        EXPECT_EQ((m.mib >> 21) & 7, m.cell->bandwidthCode);
        // The MIB keeps the frame divided by 4 in bits 10 to 17, so frame 400 gives 100. The
        // default 0x0266C400 in CellSpec holds 177 there, which is frame 708.
        EXPECT_EQ((m.mib >> 10) & 0xFF, 100u) << "frame 400";
    }
    // Lowering the threshold to -15 adds a fourth cell, whose PBCH cannot be decoded, so its MIB
    // is all ones.
    EXPECT_EQ(sim::MeasureLteCells(875000, 10, false, -15, 400).size(), 4u) << "a lower threshold finds more";
    EXPECT_EQ(sim::MeasureLteCells(875000, 10, false, -15, 400)[3].mib, 0xFFFFFFFFu) << "PBCH too weak";
    EXPECT_TRUE(sim::MeasureLteCells(875000, 10, true, -6, 0).empty()) << "no TDD cells there";
    // The TDD search at 2595000 kHz finds cells, and the first has PCI 200. At 875000 kHz the TDD
    // search finds none.
    EXPECT_EQ(sim::MeasureLteCells(2595000, 10, true, -6, 0).front().cell->Pci(), 200);
}

} // namespace
