#pragma once
// The spectrum analyser of the ultrasonic instrument: the spectrum from 0 Hz to the span,
// read in Hz and kHz, with a transmit tone the instrument drives its TX port with while it
// analyses what it receives. It is the base of the ultrasonic spectrum family.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/CommonSettingsBlock.h"
#include "modes/spectrum/SPANA_Test.h"

// The ultrasonic meanings of the spectrum setup words s0..s4 (packet bytes 24..43).
namespace UltrasonicSpectrumSetup {
inline constexpr SettingsField kSpanIndex{0, 0, 4}; // into the instrument's span table
inline constexpr SettingsField kExponent{0, 28, 4}; // points spaced over 2^(e + 7) x F
inline constexpr SettingsField kDivider{1, 11, 10}; // F
inline constexpr SettingsField kRate{1, 21, 10};    // R
inline constexpr SettingsField kTxToneHz{4, 0, 32}; // 0: the TX port is silent
inline constexpr int kSpans = 8;                    // span-table entries offered
} // namespace UltrasonicSpectrumSetup

class US_spana : public SPANA_Test {
public:
    static constexpr uint8_t kModeId = 0;

    US_spana(MainWindowKeys* mainWindow, DspCommandPacket* packet, std::FILE* debugLog);

    std::string GetMarkerText(int marker, int point) override;
    std::string GetModeName() override;
    void UpdateControlStates() override;
    // Key 117: the TX gain and pause of the ultrasonic instrument.
    int OnSoftKey11(std::string& caption) override;
    std::string GetSoftKey11Text() override;
    // Key 118: the TX tone frequency.
    std::string GetSoftKey12Text() override;
    int OnSoftKey12(std::string& caption) override;
    // Key 115: the span list.
    int OnSoftKey9(std::string& caption) override;
    // The analyser's restart without its detection bit: the ultrasonic setups keep their
    // own fields in word 3 (the pulsed test's exact carrier lies across that bit).
    void OnStopRestart() override;
    // Half the span: the display always starts at 0 Hz.
    uint32_t GetCenterFrequency() override;
    // Span in kHz from the span table; kHz per point R x 1000 / (2^(e + 7) x F).
    void UpdateSpanParameters() override;

    // The span list's items as the operator reads them.
    std::vector<std::string> SpanItems() const;
    uint32_t TxToneHz() const;
    // The frequency of trace point `point` in whole Hz, rounded half up; false when the
    // setup gives no spacing that fits.
    bool PointHz(int point, uint64_t& hz) const;
};

TestBase* CreateUsSpana(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);
