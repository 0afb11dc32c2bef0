#pragma once
// The network-analyser instrument's analyser: the spectrum analyser whose markers read
// time in nanoseconds when the instrument measures on a time scale (setup word 2), with
// captions for the transmitter loss, the delay, the repeat delay and reading the FPGA.
// Its keys act as the spectrum analyser's do; only their captions are its own.
#include <cstdint>
#include <cstdio>
#include <string>

#include "modes/spectrum/SPANA_Test.h"

class PEB_VNA_spana : public SPANA_Test {
public:
    PEB_VNA_spana(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);

    std::string GetModeName() override;
    // Time scale 0: the analyser's frequency markers; otherwise the level and the time of
    // the point, point x 20 / scale ns.
    std::string GetMarkerText(int marker, int point) override;
    std::string GetDeltaMarkerText(int first, int second) override;
    std::string GetSoftKey3Text() override;
    std::string GetSoftKey6Text() override;
    std::string GetSoftKey12Text() override;
    std::string GetSoftKey13Text() override;
    void UpdateControlStates() override;
    // Packet byte 109 is the transmitter loss here, which a restart keeps.
    void OnStopRestart() override;

    // The time scale of the setup, 0 for the frequency scale.
    uint32_t TimeScale() const;
    int32_t Delay() const { return delay_; }

private:
    int32_t delay_ = 0;
};

TestBase* CreatePebVnaSpana(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant,
                            std::FILE* debugLog);
