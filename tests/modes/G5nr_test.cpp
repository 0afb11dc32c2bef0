// The 5G NR cell mode on a recording main window: construction on either side of
// 2400 MHz, the NR headers and identities, the MIB text of the words the simulated
// instrument builds, the search bandwidth, the PCI lock and the case keys with the bytes
// they set, the automatic case change, and a channel list without a channel.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/CommandCode.h"
#include "core/CommonSettingsBlock.h"
#include "core/DefaultSettingsImage.h"
#include "core/DisplayState.h"
#include "core/InstrumentVariant.h"
#include "core/TextFormat.h"
#include "core/WindowMessages.h"
#include "modes/cellular/G5NR_Test.h"
#include "platform/ByteOrder.h"
#include "sim/NrCellModel.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/core/TestModeSupport.h"
#include "ui/Multi_SelectionDlg.h"
#include "tests/support/QtTestApp.h"

namespace {

const CRect kSecond(80, 60, 1080, 432);
const CRect kMain(80, 432, 1080, 660);

class OpenG5nr : public G5NR_Test {
public:
    using G5NR_Test::G5NR_Test;
    using G5NR_Test::OnChannelListReported;
};

class G5nrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareDialogs();
        StartFreshRun(InstrumentVariant::kVka);
        Create(875000);
    }
    void TearDown() override
    {
        mode.reset();
        ClearModalResponder();
    }
    void Create(uint32_t centreKhz)
    {
        mode.reset();
        window = RecordingMainWindow();
        // The template of the settings words carries the centre into the new mode.
        uint8_t* word1 = g_defaultSettings.bytes.data() + 4;
        WriteU32(word1, (ReadU32(word1) & ~0x0FFFFFFFu) | centreKhz);
        mode = std::make_unique<OpenG5nr>(&window, &packet, InstrumentVariant::kVka, nullptr);
        mode->SetExtraWords(59);
        mode->SetGraphArea(kMain, kSecond, 100, 22, kSecond.top, kSecond.Height(), kMain.Height());
        mode->AllocGraticuleBuffers();
        mode->BuildGraticule();
        ASSERT_GT(mode->AllocTraceBuffers(1008, 1, kMain.left, 0), 0);
    }
    std::vector<std::string> Row(int row) const
    {
        const std::vector<std::string> t = mode->TableTexts();
        return std::vector<std::string>(t.begin() + 13 * row, t.begin() + 13 * (row + 1));
    }
    // A result of the simulated instrument, in the link's words.
    static std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes)
    {
        std::vector<uint32_t> w((bytes.size() + 3) / 4, 0);
        std::memcpy(w.data(), bytes.data(), bytes.size());
        return w;
    }
    // An echo of the packet with another centre frequency.
    int Echo(uint32_t centreKhz)
    {
        CommonSettingsBlock echo;
        for (size_t w = 0; w < 5; ++w)
            echo.w[w] = packet.SettingsWord(int(w));
        echo.Set(Settings::kCenterFrequencyKhz, centreKhz);
        return mode->ApplySettingsEcho(echo);
    }

    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<OpenG5nr> mode;
};

TEST_F(G5nrTest, ConstructionFollowsTheSideOf2400MHz)
{
    struct Case {
        uint32_t centreKhz;
        uint8_t ssbCase, notCaseA, bandwidth;
        const char* caption;
    } const cases[] = {
        {875000, 0, 0, 40, "Case A"},
        {2399999, 0, 0, 40, "Case A"},
        {2400000, 3, 1, 100, "Case C TDD"},
        {3509760, 3, 1, 100, "Case C TDD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.centreKhz);
        Create(c.centreKhz);
        EXPECT_EQ(packet.ModeId(), 9);
        EXPECT_EQ(packet.Byte(25), c.ssbCase);
        EXPECT_EQ(packet.Byte(26), c.notCaseA);
        EXPECT_EQ(packet.Byte(27), c.bandwidth);
        EXPECT_EQ(packet.U16(28), 65535);
        EXPECT_EQ(mode->DuplexState(), c.ssbCase + 4);
        EXPECT_EQ(int(packet.Setting(LTE4G_Test::kSnrThreshold)) - 32, -6);
        EXPECT_EQ(mode->GetSoftKeyText(118), c.caption);
    }
    EXPECT_EQ(mode->GetModeName(), "G5NR");
    EXPECT_EQ(Row(0)[0], "PCI (Bix)");
    EXPECT_EQ(Row(0)[5], "SS-RSRQ");
    EXPECT_EQ(mode->GetStatusText(), "5GNR, Top: RP(dBm/RE) and SNR. Lower: SSS Corr vs PID.");
    EXPECT_EQ(mode->GetSoftKeyText(115), "More Ctrl");
    EXPECT_EQ(mode->GetSoftKeyText(117), "SSB\nFreq Search");
    EXPECT_EQ(g_graticule.horizontalDivisions, 9);
    EXPECT_EQ(mode->TdGridOdd(), 1);
    // Display mode 1: one division per slot, 20 of them outside Case A.
    packet.SetByte(24, 1);
    mode->OnStopRestart();
    EXPECT_EQ(g_graticule.horizontalDivisions, 20);
    EXPECT_EQ(mode->TdGridOdd(), 0);
    EXPECT_EQ(packet.Setting(Settings::kDisplayMode), 0u);
    EXPECT_EQ(mode->GetSoftKeyText(117), "Mask OnOff");
    packet.SetByte(26, 200); // a stored byte out of its range keeps the count sane
    mode->OnStopRestart();
    EXPECT_EQ(g_graticule.horizontalDivisions, 20);
    packet.SetByte(32, 7);
    mode->OnKeepAlive();
    EXPECT_EQ(packet.Byte(32), 0);
}

// The MIB text of every simulated cell's word, with the fifth k_SSB bit and the NCD flag.
TEST_F(G5nrTest, ResultTextReadsTheNrMib)
{
    for (const sim::NrCell& c : sim::NrDeployment()) {
        SCOPED_TRACE(c.Pci());
        const uint32_t w = sim::NrMibWord(c, 613);
        EXPECT_EQ(G5NR_Test::NrMibText(w), FormatText("MIB Decode: CD-SSB; PDCCH_SIB1cfg=%u;  KSSB=%u; ",
                                                      unsigned(c.pdcchConfigSib1), unsigned(c.kSsb)));
    }
    EXPECT_EQ(G5NR_Test::NrMibText(0x00F00005u), "MIB Decode: NCD-SSB(?); PDCCH_SIB1cfg=0;  KSSB=31; ");

    // A result of the simulated instrument: identities as PCI(SSB index), the frame number
    // in the SFN column, the SSB's RSSI and the first cell's MIB in the text.
    sim::NrRun run;
    std::array<uint8_t, 128> setup{};
    setup[1] = 0;
    setup[3] = 40;
    setup[4] = setup[5] = 0xFF; // no lock
    run.searchBandwidth = 40;
    run.searchResults = 0;
    std::array<uint32_t, 5> settings{};
    for (size_t w = 0; w < 5; ++w)
        settings[w] = packet.SettingsWord(int(w));
    std::mt19937 random(1);
    const int64_t nowMs = 6130; // frame 613
    ASSERT_EQ(mode->ProcessTrace(Words(sim::NrResult(run, setup, settings, 100, nowMs, random))), ResultUse::kDrawn);
    const auto cells = sim::MeasureNrCells(875000, 40, 0, -6, 65535, 613);
    ASSERT_GE(cells.size(), 2u);
    for (size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(i);
        const std::vector<std::string> row = Row(int(i) + 1);
        EXPECT_EQ(row[0], FormatText("%d(%d)", cells[i].cell->Pci(), cells[i].beam));
        if (cells[i].mib != 0xFFFFFFFFu) {
            EXPECT_EQ(row[10], FormatText("613(%d)", cells[i].cell->frequencyOffsetHz));
            EXPECT_EQ(row[11], FormatText("%x", cells[i].mib));
        }
    }
    const double rssi = std::lround(sim::NrRssiSsbDbm(875000, 40, 0) * 100) * 0.01;
    EXPECT_EQ(mode->GetResultText(), FormatText("RSSI_SSB1=%.1f dBm. ", rssi) + G5NR_Test::NrMibText(cells[0].mib));
    mode->OnStopRestart();
    EXPECT_EQ(mode->GetResultText(), FormatText("RSSI_SSB1=%.1f dBm. ", rssi)) << "no MIB after a restart";

    // The cell display's axis holds NR's 1008 identities: a marker past 503 is its own
    // identity, not LTE's one 504 lower.
    const std::string delta = mode->GetDeltaMarkerText(100, 700);
    EXPECT_EQ(delta.substr(0, delta.find(';')), "dx: 600");
    const std::string wrapped = mode->GetDeltaMarkerText(10, 1018);
    EXPECT_EQ(wrapped.substr(0, wrapped.find(';')), "dx: 0");
}

TEST_F(G5nrTest, SearchBandwidthPciLockAndCaseKeys)
{
    struct Bandwidth {
        const char* typed;
        uint8_t taken;
    } const bandwidths[] = {{"27", 25}, {"28", 30}, {"33", 30}, {"35", 40}, {"5", 5}, {"100", 100}, {"99", 100}};
    for (const Bandwidth& b : bandwidths) {
        SCOPED_TRACE(b.typed);
        packet.ClearCommand();
        DialogScript script({Type(b.typed)});
        std::string caption;
        EXPECT_EQ(mode->OnSoftKey11(caption), 0);
        EXPECT_EQ(packet.Byte(27), b.taken);
        EXPECT_EQ(packet.Code(), CommandCode::kApplySetup);
    }

    // The action menu: the lock caption, a lock, the same lock again (nothing queued), unlock.
    struct Lock {
        const char* typed;
        uint16_t stored;
        bool queued;
        const char* before; // the entry's caption in the menu
    } const locks[] = {
        {"901", 901, true, "No PID lock"},
        {"901", 901, false, "Locked PID: 901"},
        {"1008", 1008, true, "Locked PID: 901"},
        {"1008", 1008, false, "No PID lock"},
    };
    std::string shown;
    for (const Lock& l : locks) {
        SCOPED_TRACE(l.typed);
        packet.ClearCommand();
        DialogScript script({[&](CDialog& d) {
                                 auto* list = dynamic_cast<Multi_SelectionDlg*>(&d);
                                 shown = list ? list->m_items[1] : "";
                                 return Pick(1)(d);
                             },
                             Type(l.typed)});
        std::string caption;
        EXPECT_EQ(mode->OnSoftKey9(caption), 0);
        EXPECT_EQ(packet.U16(28), l.stored);
        EXPECT_EQ(packet.Code(), l.queued ? CommandCode::kApplySetup : 0);
        EXPECT_EQ(shown, l.before);
    }
    {
        // The first entry is the SNR threshold.
        packet.ClearCommand();
        DialogScript script({Pick(0), Type("-10")});
        std::string caption;
        mode->OnSoftKey9(caption);
        EXPECT_EQ(packet.Code(), CommandCode::kModeParameter);
    }

    // The case menu: a new case restarts with its bytes; the same case does nothing.
    struct CaseChoice {
        int pick;
        int result;
        uint8_t ssbCase, notCaseA;
    } const choices[] = {{1, 3, 1, 1}, {1, 0, 1, 1}, {3, 3, 3, 1}, {0, 3, 0, 0}};
    for (const CaseChoice& c : choices) {
        SCOPED_TRACE(c.pick);
        DialogScript script({Pick(c.pick)});
        std::string caption;
        EXPECT_EQ(mode->OnSoftKey12(caption), c.result);
        EXPECT_EQ(packet.Byte(25), c.ssbCase);
        EXPECT_EQ(packet.Byte(26), c.notCaseA);
        EXPECT_EQ(mode->DuplexState(), c.ssbCase + 4);
    }
}

TEST_F(G5nrTest, CaseFollowsTheCentreAcross2400MHz)
{
    struct Move {
        uint32_t fromKhz, toKhz;
        uint8_t ssbCase;
        int after; // -1: unchanged
    } const moves[] = {
        {1900000, 2600000, 0, 3}, {1900000, 2600000, 1, -1}, {3500000, 2100000, 3, 0},
        {3500000, 2100000, 0, -1}, {2500000, 3500000, 0, -1}, {1900000, 2400500, 0, -1},
        {2100000, 2399999, 0, -1}, {2600000, 1900000, 1, 0},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(testing::Message() << m.fromKhz << " -> " << m.toKhz << " case " << int(m.ssbCase));
        EXPECT_EQ(G5NR_Test::CaseAfterMove(m.fromKhz, m.toKhz, m.ssbCase), m.after);
        Create(m.fromKhz);
        packet.SetByte(25, m.ssbCase);
        packet.SetByte(26, m.ssbCase != 0);
        window.messages.clear();
        Echo(m.toKhz);
        EXPECT_EQ(packet.Setting(Settings::kCenterFrequencyKhz), m.toKhz);
        const uint8_t expected = m.after < 0 ? m.ssbCase : uint8_t(m.after);
        EXPECT_EQ(packet.Byte(25), expected);
        EXPECT_EQ(packet.Byte(26), expected != 0);
        const bool told = !window.messages.empty() && window.messages.back() == WindowMessage::MSG_NR_CASE_CHANGED;
        EXPECT_EQ(told, m.after >= 0);
    }
}

TEST_F(G5nrTest, ChannelListWithoutChannelsIsRefused)
{
    std::vector<uint8_t> record(236, 0);
    record[231] = 0x13;
    const std::vector<uint8_t> image(g_defaultSettings.bytes.begin(), g_defaultSettings.bytes.end());
    mode->OnChannelListReported(record.data());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), g_defaultSettings.bytes.begin())) << "no list stored";
}

} // namespace
