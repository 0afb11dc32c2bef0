#pragma once
// The 5G NR cell measurement: the LTE cell measurement applied to the synchronisation
// signal blocks of NR cells. The table, the record decoding, the display modes, the mask
// and the log are the LTE mode's; this mode adds the synchronisation-block case (which
// the instrument searches with), a lock on one cell identity, its own search bandwidth,
// the NR MIB text, and an automatic case change when the centre frequency crosses
// 2400 MHz (Case A below, Case C TDD above). A search of the SSB frequencies ends with a
// channel list from the instrument, and the channel scan takes it over.
//
// ModeSetupArea (packet bytes 24..): byte 0 display mode, byte 1 case (0 A, 1 B, 2 C FDD,
// 3 C TDD, 4 D, 5 and more E), byte 2 1 when not Case A, byte 3 search bandwidth (MHz),
// bytes 4-5 the locked identity (1008 and more: no lock), byte 8 cleared after every
// exchange.
#include "modes/cellular/LTE4G_Test.h"

class G5NR_Test : public LTE4G_Test {
public:
    static constexpr uint8_t kModeId = 9;
    static constexpr size_t kCaseByte = 25;
    static constexpr size_t kNotCaseAByte = 26;
    static constexpr size_t kNrSearchBandwidthByte = 27;
    static constexpr size_t kPciLockOffset = 28; // u16
    static constexpr size_t kExchangeByte = 32;
    static constexpr size_t kNrSetupStoreOffset = 360;
    static constexpr size_t kNrSetupStoreSize = 12;
    static constexpr uint16_t kPciCount = 1008;
    static constexpr uint16_t kNoLock = 65535;
    static constexpr uint32_t kCaseBoundaryKhz = 2400000;
    enum Cases : uint8_t { kCaseA = 0, kCaseB = 1, kCaseCFdd = 2, kCaseCTdd = 3 };

    G5NR_Test(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);

    int ApplySettingsEcho(const CommonSettingsBlock& echo) override;
    std::string GetModeName() override;
    void OnKeepAlive() override;
    std::string GetResultText() override;
    int OnSoftKey9(std::string& caption) override;
    int OnSoftKey11(std::string& caption) override;
    int OnSoftKey12(std::string& caption) override;
    std::string GetSoftKey9Text() override;
    std::string GetSoftKey11Text() override;
    std::string GetSoftKey12Text() override;
    std::string GetStatusText() override;

    // An entered search bandwidth as the instrument takes it: whole tens from 30 MHz up,
    // fives below.
    static uint8_t QuantiseNrSearchBandwidth(uint32_t mhz);
    // The case's name ("Case A" .. "Case E").
    static std::string CaseName(uint8_t caseCode);
    // The NR MIB part of the result text of a first-cell MIB word.
    static std::string NrMibText(uint32_t mib);
    // The case the measurement changes to when the centre moves from `oldKhz` to `newKhz`,
    // or -1 when it stays.
    static int CaseAfterMove(uint32_t oldKhz, uint32_t newKhz, uint8_t currentCase);

    uint8_t Case() const;
    uint16_t PciLock() const;
    uint8_t DuplexState() const { return duplexState_; }

protected:
    void ApplyDisplayModeSettings() override;
    std::string LogFilePrefix() const override { return "G5NR"; }
    int CellIdentityCount() const override { return kPciCount; }
    std::string LogHeader() const override;
    void OnChannelListReported(const uint8_t* record) override;

private:
    std::string PciLockText() const;
    void SetCase(uint8_t caseCode);
};

TestBase* CreateG5nrTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);
