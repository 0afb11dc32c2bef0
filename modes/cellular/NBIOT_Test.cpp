/*
 * Sets up the LTE cell measurement for NB-IoT. The constructor loads the mode's four stored setup
 * bytes and puts the mode on the correlation display, and every stop/restart puts it back there.
 * Key 117 requests a new search by setting the new-search byte and sending the setup, and each
 * keep-alive clears that request again.
 */
#include "modes/cellular/NBIOT_Test.h"

#include "core/CommandCode.h"
#include "core/DefaultSettingsImage.h"
#include "core/DspCommandPacket.h"
#include "core/MainWindowKeys.h"
#include "resources/StringTable.h"

namespace {
constexpr int kCenterSearchText = 1502; // "Center Freq\nSearch"
constexpr int kStatusLog = 2335;        // the correlation display's status, log scale
constexpr int kStatusLinear = 2339;     // the same, linear scale
} // namespace

NBIOT_Test::NBIOT_Test(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog)
    : LTE4G_Test(mainWindow, packet, variant, debugLog)
{
    // The stored bytes are written first. Byte 2 is then cleared whatever the store held, and the
    // mode id is set after that.
    packet_->WriteBytes(DspCommandPacket::kSetupOffset, g_defaultSettings.bytes.data() + kSetupStoreOffset,
                        kSetupStoreSize);
    packet_->SetByte(DspCommandPacket::kSetupOffset + 2, 0);
    packet_->SetModeId(kModeId);
    duplexState_ = kDuplexStateNbIot;
    UseCorrelationDisplay();
    WriteTableHeader(); // column 10 is the frequency offset here
}

void NBIOT_Test::UseCorrelationDisplay()
{
    packet_->SetByte(kDisplayModeByte, 0);
    displayMode_ = kSssCorr;
    ApplyDisplayModeSettings(); // nine divisions, linear, scale 0
}

std::string NBIOT_Test::GetModeName() { return "NBIoT"; }

void NBIOT_Test::UpdateControlStates()
{
    LTE4G_Test::UpdateControlStates();
    if (!mainWindow_)
        return;
    // No duplex choice and no other display in this mode.
    mainWindow_->EnableKey(118, false);
    mainWindow_->EnableKey(119, false);
}

void NBIOT_Test::OnKeepAlive()
{
    // Clearing both request bytes here means a search set by OnSoftKey11 is not requested again on
    // later keep-alives.
    packet_->SetByte(kNewSearchByte, 0);
    packet_->SetByte(kSearchResetByte, 0);
}

void NBIOT_Test::OnStopRestart()
{
    // The display mode is zeroed before the base restart, and the whole correlation setup is
    // applied again after it. This way the mode comes back on the correlation display whatever the
    // base restart set.
    packet_->SetByte(kDisplayModeByte, 0);
    LTE4G_Test::OnStopRestart();
    UseCorrelationDisplay();
}

int NBIOT_Test::OnSoftKey11(std::string&)
{
    packet_->SetByte(kNewSearchByte, 1);
    packet_->SetByte(kSearchResetByte, 0);
    Command(CommandCode::kApplySetup);
    return 0;
}

std::string NBIOT_Test::GetSoftKey11Text() { return LoadUiString(kCenterSearchText); }

std::string NBIOT_Test::GetStatusText()
{
    // A nonzero display-mode setting picks the linear-scale status text, and zero picks the
    // log-scale one.
    const int id = packet_->Setting(Settings::kDisplayMode) != 0 ? kStatusLinear : kStatusLog;
    return "NBIoT, " + LoadUiString(id);
}

std::string NBIOT_Test::LogHeader() const
{
    return "Record_count,PCI_count,longitude,latitude,UTC_time_s,PCI,PS-RP(dBm/RE),PS-SNR(dB),SS-RP(dBm/RE),"
           "SS-SNR(dB),RSRQ(dB),RS-RP(dBm/RE),RS-SNR(dB),PBCH-RP(dBm/RE),PB-SNR(dB),df_Hz,MIB(hex),Delay(us)";
}

TestBase* CreateNbiotTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog)
{
    return new NBIOT_Test(mainWindow, packet, variant, debugLog);
}
