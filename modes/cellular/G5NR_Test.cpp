/*
 * Runs the LTE cell measurement for 5G NR synchronisation blocks. It keeps the base class's table,
 * record decoding, logging and keys, and adds the NR case, a cell-identity lock, an NR search
 * bandwidth and the NR MIB text, all held in the mode's setup bytes of the command packet. The
 * constructor overlays the NR setup store on what the LTE constructor wrote, then picks the case
 * from the centre frequency. ApplySettingsEcho may switch the case when an echoed centre crosses
 * 2400 MHz, and then asks for a restart. The case code also drives duplexState_ (case + 4) and the
 * TD-power division count.
 */
#include "modes/cellular/G5NR_Test.h"

#include <algorithm>

#include "core/CommandCode.h"
#include "core/DefaultSettingsImage.h"
#include "core/DspCommandPacket.h"
#include "core/DisplayState.h"
#include "core/DspLinkWindow.h"
#include "core/GridLines.h"
#include "core/MainWindowKeys.h"
#include "core/TextFormat.h"
#include "core/WindowMessages.h"
#include "resources/StringTable.h"
#include "ui/Multi_SelectionDlg.h"
#include "ui/NumKeyPad_Dlg.h"

namespace {
namespace Text {
constexpr int kMoreCtrl = 1318;        // "More Ctrl"
constexpr int kSnrThreshold = 1322;    // "SNR Threshold \n"
constexpr int kNoPciLock = 1326;       // "No PID lock"
constexpr int kLockedPci = 1330;       // "Locked PID: "
constexpr int kSearchBandwidth = 1518; // "Enter Search band width in MHz"
constexpr int kSsbSearch = 1554;       // "SSB\nFreq Search"
constexpr int kCaseTitle = 1619;       // "Select a 5G-NR CASE type"
constexpr int kActionTitle = 3135;     // "Select an action"
} // namespace Text

// Indexed by case code. CaseName clamps codes above 5 to the last entry, and the case menu offers
// only the first kSelectableCases.
constexpr const char* kCaseNames[6] = {"Case A", "Case B", "Case C FDD", "Case C TDD", "Case D", "Case E"};
constexpr int kSelectableCases = 4;
constexpr uint32_t kTdScale = 20;
constexpr int kCellDivisions = 9;

// Extracts `count` bits starting at bit `low`; for example Bits(0xF00, 8, 4) is 15.
uint32_t Bits(uint32_t w, int low, int count) { return (w >> low) & ((1u << count) - 1u); }
} // namespace

G5NR_Test::G5NR_Test(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog)
    : LTE4G_Test(mainWindow, packet, variant, debugLog)
{
    // The LTE constructor has already written its own setup area and mode ID. This overwrites the
    // setup area with the NR store slot before the NR bytes below are set.
    packet_->WriteBytes(DspCommandPacket::kSetupOffset, g_defaultSettings.bytes.data() + kNrSetupStoreOffset,
                        kNrSetupStoreSize);
    // A centre at or above 2400 MHz starts in Case C TDD with a 100 MHz search width. A lower
    // centre starts in Case A with 40 MHz. kNotCaseAByte follows the case.
    const bool high = GetCenterFrequency() >= kCaseBoundaryKhz;
    packet_->SetByte(kCaseByte, high ? kCaseCTdd : kCaseA);
    packet_->SetByte(kNrSearchBandwidthByte, high ? 100 : 40);
    packet_->SetByte(kNotCaseAByte, high ? 1 : 0);
    packet_->SetU16(kPciLockOffset, kNoLock);
    packet_->SetSetting(kSnrThreshold, 26);
    packet_->SetModeId(kModeId);
    // Maps case codes 0..5 to duplex states 4..9, replacing the 1 or 2 the LTE constructor derived
    // from the duplex byte.
    duplexState_ = uint8_t(packet_->Byte(kCaseByte) + 4);
    // The inherited restart handling reads the display mode byte and calls this class's
    // ApplyDisplayModeSettings, so the graticule matches the case chosen above.
    OnStopRestart();
    WriteTableHeader(); // the NR headers, now that the packet names this mode
}

void G5NR_Test::ApplyDisplayModeSettings()
{
    LTE4G_Test::ApplyDisplayModeSettings();
    if (displayMode_ == kTdPower) {
        // One division per slot: 10 of 15 kHz subcarriers (Case A) or 20 of 30 kHz in a frame.
        g_graticule.horizontalDivisions = std::min<int>(packet_->Byte(kNotCaseAByte), 1) * 10 + 10;
        packet_->SetSetting(kScale, kTdScale);
        // DrawFrequencyAxis subtracts tdGridOdd_ from the last axis label. The 10 or 20 TD
        // divisions are even; the 9 cell divisions are odd.
        tdGridOdd_ = 0;
    } else {
        g_graticule.horizontalDivisions = kCellDivisions;
        tdGridOdd_ = 1;
    }
}

// Both centres are turned into whole MHz relative to 2400, and a negative product means they lie
// on opposite sides. Example: 1900000 → 3500000 kHz gives -500 × 1100 < 0 with the new centre
// above, so Case A becomes Case C TDD (3), while B, C FDD and C TDD return -1. A move down targets
// Case A unless it is already set.
int G5NR_Test::CaseAfterMove(uint32_t oldKhz, uint32_t newKhz, uint8_t currentCase)
{
    const int64_t oldSide = int64_t(oldKhz / 1000) - 2400;
    const int64_t newSide = int64_t(newKhz / 1000) - 2400;
    if (oldSide * newSide >= 0)
        return -1; // the same side (or on the boundary)
    int target = -1;
    if (newKhz >= kCaseBoundaryKhz) {
        if (currentCase == kCaseA)
            target = kCaseCTdd;
    } else {
        target = kCaseA;
    }
    return target == currentCase ? -1 : target;
}

void G5NR_Test::SetCase(uint8_t caseCode)
{
    // OnSoftKey12 and ApplySettingsEcho change the case only through here, which keeps the case
    // byte, the not-Case-A flag and duplexState_ in step.
    packet_->SetByte(kCaseByte, caseCode);
    packet_->SetByte(kNotCaseAByte, caseCode != kCaseA ? 1 : 0);
    duplexState_ = uint8_t(caseCode + 4);
}

int G5NR_Test::ApplySettingsEcho(const CommonSettingsBlock& echo)
{
    // The centre before the echo: the base adopts the echo's.
    const uint32_t oldKhz = packet_->Setting(Settings::kCenterFrequencyKhz);
    const int answer = LTE4G_Test::ApplySettingsEcho(echo);
    const uint32_t newKhz = echo.Get(Settings::kCenterFrequencyKhz);
    // The case is left alone if the centre is unchanged or a search is running (searchState_
    // non-zero).
    if (newKhz == oldKhz || searchState_.load() != 0)
        return answer;
    const int target = CaseAfterMove(oldKhz, newKhz, packet_->Byte(kCaseByte));
    if (target < 0)
        return answer;
    SetCase(uint8_t(target));
    RefreshKey(118);
    // This runs on the work thread: the window tells the operator on its own thread, and
    // the measurement restarts with the new case at once.
    if (mainWindow_)
        mainWindow_->PostWindowMessage(WindowMessage::MSG_NR_CASE_CHANGED);
    // The stop is requested only when the main window is a DspLinkWindow; otherwise only the
    // message is posted.
    if (auto* window = dynamic_cast<DspLinkWindow*>(mainWindow_))
        window->StopMeasurement(StopReason::kRestartSameMode);
    return answer;
}

uint8_t G5NR_Test::Case() const { return packet_->Byte(kCaseByte); }

uint16_t G5NR_Test::PciLock() const { return packet_->U16(kPciLockOffset); }

std::string G5NR_Test::GetModeName() { return "G5NR"; }

void G5NR_Test::OnKeepAlive() { packet_->SetByte(kExchangeByte, 0); }

std::string G5NR_Test::NrMibText(uint32_t w)
{
    std::string text = "MIB Decode: ";
    // Bit 0 selects which SSB kind is reported; bits 11..18 give the SIB1 PDCCH configuration.
    text += (w & 1) ? "NCD-SSB(?); " : "CD-SSB; ";
    text += FormatText("PDCCH_SIB1cfg=%u;  ", Bits(w, 11, 8));
    // KSSB uses bits 20..23 as its low four bits and bit 2 as its fifth: bits 20..23 = 5 with bit
    // 2 set give 5 + 16 = 21.
    text += FormatText("KSSB=%u; ", Bits(w, 20, 4) + 16 * Bits(w, 2, 1));
    return text;
}

std::string G5NR_Test::GetResultText()
{
    // CheckResult writes rssi6RbDbm_ and mibOfFirstCell_ under this same mutex.
    std::lock_guard lock(tableMutex_);
    std::string text = FormatText("RSSI_SSB1=%.1f dBm. ", double(rssi6RbDbm_));
    if (mibOfFirstCell_)
        text += NrMibText(*mibOfFirstCell_);
    return text;
}

uint8_t G5NR_Test::QuantiseNrSearchBandwidth(uint32_t v)
{
    // Entries are first clamped to 5..100. From 30 up they round to the nearest ten (34 → 30, 35 →
    // 40); below that, to the nearest five (12 → 10, 13 → 15, 29 → 30).
    v = std::clamp<uint32_t>(v, 5, 100);
    return uint8_t(v > 29 ? (v + 5) / 10 * 10 : (v + 2) / 5 * 5);
}

std::string G5NR_Test::CaseName(uint8_t caseCode) { return kCaseNames[std::min<uint8_t>(caseCode, 5)]; }

std::string G5NR_Test::PciLockText() const
{
    const uint16_t lock = PciLock();
    // Any value from 1008 up reads as no lock, including the kNoLock the constructor stores.
    if (lock >= kPciCount)
        return LoadUiString(Text::kNoPciLock);
    return LoadUiString(Text::kLockedPci) + FormatText("%u", unsigned(lock));
}

int G5NR_Test::OnSoftKey9(std::string& caption)
{
    std::string items[2] = {
        LoadUiString(Text::kSnrThreshold) + FormatText("%i dB", int(packet_->Setting(kSnrThreshold)) - 32),
        PciLockText(),
    };
    int choice = -1;
    Multi_SelectionDlg dialog(2, items, &choice, LoadUiString(Text::kActionTitle), nullptr, nullptr,
                              kSelection10Keys, 0, 0);
    if (dialog.DoModal() != IDOK)
        return 0;
    if (choice == 0)
        return LTE4G_Test::OnSoftKey9(caption);
    if (choice != 1)
        return 0;
    const uint16_t current = PciLock();
    // The keypad allows 0..1008 and opens on the current lock, showing kNoLock as 1008.
    NumKeyPad_Dlg keypad(NumKeyPadKind::UnsignedInteger, "Enter CID to lock, use 1008 to unlock PID", 0, 0, nullptr,
                         0, kPciCount, std::min<uint16_t>(current, kPciCount));
    if (keypad.DoModal() != IDOK)
        return 0;
    // Entries above 1008 become 1008. The entered 1008 is then stored as it is, not as kNoLock.
    const uint16_t value = uint16_t(std::min<uint32_t>(keypad.m_value, kPciCount));
    // 1008 and the stored "no lock" both mean no lock.
    if (value != current && !(value >= kPciCount && current >= kPciCount)) {
        packet_->SetU16(kPciLockOffset, value);
        // Only a real change sends the setup; returning 0 leaves the caption as it was.
        Command(CommandCode::kApplySetup);
    }
    return 0;
}

int G5NR_Test::OnSoftKey11(std::string& caption)
{
    if (displayMode_ == kTdPower)
        return LTE4G_Test::OnSoftKey11(caption); // the mask
    NumKeyPad_Dlg keypad(NumKeyPadKind::UnsignedInteger, LoadUiString(Text::kSearchBandwidth), 0, 0, nullptr, 5, 100,
                         packet_->Byte(kNrSearchBandwidthByte));
    if (keypad.DoModal() != IDOK)
        return 0;
    // No new-search byte is set here; kApplySetup sends the quantised width.
    packet_->SetByte(kNrSearchBandwidthByte, QuantiseNrSearchBandwidth(keypad.m_value));
    Command(CommandCode::kApplySetup);
    return 0;
}

int G5NR_Test::OnSoftKey12(std::string& caption)
{
    std::string items[kSelectableCases];
    for (int k = 0; k < kSelectableCases; ++k)
        items[k] = kCaseNames[k];
    const uint8_t current = packet_->Byte(kCaseByte);
    int choice = -1;
    Multi_SelectionDlg dialog(kSelectableCases, items, &choice, LoadUiString(Text::kCaseTitle), nullptr, nullptr,
                              kSelection10Keys, 0, current < kSelectableCases ? -(int(current) + 1) : 0);
    // A cancel, an out-of-range choice or the case already set changes nothing.
    if (dialog.DoModal() != IDOK || choice < 0 || choice >= kSelectableCases || choice == current)
        return 0;
    SetCase(uint8_t(choice));
    caption = GetSoftKey12Text();
    return 3; // a restart with the new case
}

std::string G5NR_Test::GetSoftKey9Text() { return LoadUiString(Text::kMoreCtrl); }

std::string G5NR_Test::GetSoftKey11Text()
{
    return displayMode_ == kSssCorr ? LoadUiString(Text::kSsbSearch) : std::string("Mask OnOff");
}

std::string G5NR_Test::GetSoftKey12Text() { return CaseName(packet_->Byte(kCaseByte)); }

std::string G5NR_Test::GetStatusText()
{
    std::string text = LTE4G_Test::GetStatusText();
    const size_t comma = text.find(", ");
    // Replaces the base text's prefix up to its first ", " with "5GNR", so "4GLTE, X" becomes
    // "5GNR, X". Text with no ", " is kept whole after "5GNR, ".
    return "5GNR" + (comma == std::string::npos ? ", " + text : text.substr(comma));
}

std::string G5NR_Test::LogHeader() const
{
    // After the five record and position names come the thirteen table columns in table order,
    // with the identity as PCI(Bix).
    return "Record_count,PCI_count,longitude,latitude,UTC_time_s,PCI(Bix),PS-RP(dBm/RE),PS-SNR(dB),SS-RP(dBm/RE),"
           "SS-SNR(dB),SS-RSRQ(dB),RS-RP(dBm/RE),RS-SNR(dB),PBCH-RP(dBm/RE),PBCH-SNR(dB),SFN(df_Hz),MIB(hex),"
           "Delay(us)";
}

void G5NR_Test::OnChannelListReported(const uint8_t* record)
{
    // A list without a channel would start a scan of nothing.
    if (record[CellRecord::kCellCount] == 0)
        return;
    LTE4G_Test::OnChannelListReported(record);
}

TestBase* CreateG5nrTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog)
{
    return new G5NR_Test(mainWindow, packet, variant, debugLog);
}
