#pragma once
// The network-analyser instrument's analyser: the spectrum analyser whose markers read
// time in nanoseconds when the instrument measures on a time scale (setup word 2), with
// captions for the transmitter loss, the delay, the repeat delay and reading the FPGA.
// Those four keys are read-outs: the analyser's actions behind them would set something
// else than they name (the sync trigger would write packet byte 109, which this
// instrument reads as the transmitter loss), so they rest greyed and do nothing, as does
// the mode key, which offers no menu on this instrument. The other keys act as the
// spectrum analyser's do.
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
    // The `TestBase` key states, then the read-out keys and the mode key greyed.
    void UpdateControlStates() override;
    // The analyser's echo handling; the keys it frees again keep this mode's rules.
    int ApplySettingsEcho(const CommonSettingsBlock& echo) override;
    // The analyser's trace-mode key, which also frees key 118; the rules stay.
    int OnSoftKey11(std::string& caption) override;
    // Keys 109, 112, 118 and 119 do nothing here, should the window free them.
    int OnSoftKey3(std::string& caption) override;
    int OnSoftKey6(std::string& caption) override;
    int OnSoftKey12(std::string& caption) override;
    int OnSoftKey13(std::string& caption) override;
    // Packet byte 109 is the transmitter loss here, which a restart keeps. This instrument
    // has no sync trigger: the title and a tap on the graph never read the byte as its
    // period (a tap restarts the averaging).
    void OnStopRestart() override;
    std::string GetStatusText() override;
    void OnGraphClick(int x, int y) override;

    // The keys that rest greyed on this instrument.
    static constexpr int kReadOutKeys[] = {109, 112, 118, 119, 120};

    // The time scale of the setup, 0 for the frequency scale.
    uint32_t TimeScale() const;
    int32_t Delay() const { return delay_; }

private:
    void GreyReadOutKeys();

    int32_t delay_ = 0;
};

TestBase* CreatePebVnaSpana(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant,
                            std::FILE* debugLog);
