#pragma once
// The spectrogram: each new trace becomes one coloured row of a waterfall in the upper
// part of the graph, the live trace is drawn over the lower four divisions. The keys of
// the continuous density display, except that key 119's persistency number goes to the
// instrument, and the peak envelope (key 118) does not apply.
#include "modes/spectrum/DPX_cont.h"

class Spectrogram : public DPX_cont {
public:
    static constexpr uint8_t kModeId = 4;
    // Setup word 3 bits 19-22: the persistency number the instrument averages with.
    static constexpr SettingsField kPersistency{3, 19, 4};
    static constexpr uint32_t kMinPersistency = 1, kMaxPersistency = 9;

    Spectrogram(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);

    void OnMeasurementStart() override;
    std::string GetModeName() override;
    void UpdateControlStates() override;
    // The labels of the live trace's four divisions, which show the whole level range.
    void DrawLevelAxis(CDC* dc, bool secondGraph, int colourIndex) override;
    std::string GetStatusText() override;
    std::string GetSoftKey12Text() override;
    int OnSoftKey12(std::string& caption) override;
    // Key 119: the persistency number 1..9, sent to the instrument.
    int OnSoftKey13(std::string& caption) override;

protected:
    int BitmapKind() const override { return kDensitySpectrogram; }

private:
    void TakePersistencyFromSetup();
};

TestBase* CreateSpectrogram(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant,
                            std::FILE* debugLog);
