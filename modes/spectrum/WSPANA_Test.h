#pragma once
// The wide-band swept spectrum analyser: the spectrum analyser's keys and read-outs over
// the instrument's wide spans (hundreds of MHz up to GHz, swept in steps of 50 or
// 100 MHz). The span key offers the wide spans, the way back to the real-time analyser
// and a start/stop entry that picks the span and centre showing a range whole.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/CommonSettingsBlock.h"
#include "modes/spectrum/SPANA_Test.h"

struct DeviceInfoBlock;

// The wide-span meanings of the spectrum setup words s0..s4.
namespace WideSpanSetup {
inline constexpr SettingsField kSpanIndex{0, 0, 4};      // into the six wide spans
inline constexpr SettingsField kSweepStep50Mhz{0, 5, 1}; // set: 50 MHz steps, clear: 100 MHz
inline constexpr SettingsField kRbwCode{0, 28, 4};       // into the wide-span RBW divisors
inline constexpr SettingsField kRangeEntered{1, 31, 1};  // the centre below comes from a range
inline constexpr SettingsField kRbwChoicesLess1{2, 0, 8}; // the instrument's: RBW choices - 1
inline constexpr SettingsField kRangeCentreKhz{4, 0, 32};
inline constexpr uint32_t kMaxRbwChoices = 6;
// A range wider than this is shown as the whole band below kWholeBandMhz.
inline constexpr int32_t kWidestRangeMhz = 5000;
inline constexpr int32_t kWholeBandMhz = 8000;
inline constexpr int32_t kNarrowestRangeMhz = 200;
} // namespace WideSpanSetup

// What a start/stop range (MHz) asks for: the wide span that shows it whole (the widest
// when none does) and the centre in kHz, never so low that the sweep would start below
// 0 Hz.
struct WideSpanChoice {
    int index = 0;
    uint32_t centreKhz = 0;
};
// Nothing when the instrument reports no wide span at all.
std::optional<WideSpanChoice> CoverRange(const DeviceInfoBlock& info, int32_t startMhz, int32_t stopMhz);

class WSPANA_Test : public SPANA_Test {
public:
    WSPANA_Test(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);

    std::string GetModeName() override;
    std::string GetStatusText() override;
    void UpdateControlStates() override;
    // Span from the wide-span table, 500 kHz / RBW divisor per point.
    void UpdateSpanParameters() override;
    // Key 115: the wide spans, back to the real-time analyser, or a start/stop range.
    int OnSoftKey9(std::string& caption) override;
    // Key 116: the RBW choices the instrument offers for the span.
    int OnSoftKey10(std::string& caption) override;
    // Key 119: the sweep step, 50 or 100 MHz.
    std::string GetSoftKey13Text() override;
    int OnSoftKey13(std::string& caption) override;

    // The start/stop entry: the wide span's index, or 255 when cancelled or unchanged.
    int EnterRange();
    // The span list's eight items and the RBW list's items as the operator reads them.
    std::vector<std::string> WideSpanItems() const;
    std::vector<std::string> WideRbwItems() const;

};

TestBase* CreateWspanaTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant,
                           std::FILE* debugLog);
