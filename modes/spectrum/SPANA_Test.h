#pragma once
// The real-time spectrum analyser: the first mode of the RF analyser and the base of the
// spectrum family. Its setup (packet bytes 24..43) holds the span index, the point count
// and the RBW choice; with the instrument's span and RBW tables they give the span and
// the kHz per trace point, which the captions, markers and masks read.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/TestBase.h"

class SPANA_Test : public TestBase {
public:
    SPANA_Test(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);

    void OnMeasurementStart() override;
    int ApplySettingsEcho(const CommonSettingsBlock& echo) override;
    std::string GetModeName() override;
    void UpdateControlStates() override;
    void OnStopRestart() override;
    bool UpdateStartFrequency(uint32_t centreKhz) override;
    std::string GetStatusText() override;
    // Key 115: the span list with the span-mode, wide-band and narrow-band choices.
    int OnSoftKey9(std::string& caption) override;
    // Key 116: the RBW list; 3 (restart) when the operator chose another RBW.
    int OnSoftKey10(std::string& caption) override;
    std::string GetSoftKey9Text() override;
    std::string GetSoftKey10Text() override;
    uint32_t GetCenterFrequency() override;
    // Span and kHz per point from the setup and the instrument's tables.
    virtual void UpdateSpanParameters();

    // The kHz per trace point as a reduced fraction.
    uint32_t RatioNumerator() const { return ratioNumerator_; }
    uint32_t RatioDenominator() const { return ratioDenominator_; }
    int32_t SpanKhz() const { return spanKhz_; }
    int32_t StartFrequencyKhz() const { return startFrequencyKhz_; }
    // The ten items of the RBW list: the even ones the table rows, the odd ones the fast
    // column; "N/A" where the setup gives no spacing.
    std::vector<std::string> RbwItems() const;

protected:
    uint32_t ratioNumerator_ = 50;
    uint32_t ratioDenominator_ = 1;
    // The last result carried a valid detection read-out.
    bool detectionValid_ = false;
    // Text shown below the detection read-out.
    std::string resultText_;
};

// The first mode of the RF analyser's mode menu, as the main window starts it.
TestBase* CreateSpanaTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);
