#pragma once
// The NB-IoT cell measurement: the cell table, decoding, MIB and RSSI text and logging of
// the LTE mode, always on the synchronisation correlation display (display mode 0). Key
// 117 asks the instrument for a new search around the centre frequency; the log has its
// own file name and its column 15 is the frequency offset alone (the NB-IoT anchor
// carrier sits 2.5 or 7.5 kHz off the channel raster, so the offset is worth a column).
//
// ModeSetupArea (packet bytes 24..27): byte 0 display mode (always 0), byte 1 new-search
// request, byte 2 cleared at construction, byte 3 cleared with byte 1.
#include "modes/cellular/LTE4G_Test.h"

class NBIOT_Test : public LTE4G_Test {
public:
    static constexpr uint8_t kModeId = 10;
    static constexpr size_t kSetupStoreOffset = 372; // the mode's store: area bytes 0..3
    static constexpr size_t kSetupStoreSize = 4;
    static constexpr size_t kSearchResetByte = 27;   // area byte 3
    static constexpr uint8_t kDuplexStateNbIot = 3;

    NBIOT_Test(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);

    std::string GetModeName() override;
    void UpdateControlStates() override;
    void OnKeepAlive() override;
    void OnStopRestart() override;
    int OnSoftKey11(std::string& caption) override;
    std::string GetSoftKey11Text() override;
    std::string GetStatusText() override;

    uint8_t DuplexState() const { return duplexState_; }

protected:
    std::string LogFilePrefix() const override { return "NBIoT"; }
    std::string LogHeader() const override;

private:
    // Display mode 0 with its linear correlation scale and nine divisions.
    void UseCorrelationDisplay();
};

TestBase* CreateNbiotTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);
