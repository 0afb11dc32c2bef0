#pragma once
// Multi-antenna direction finding. The instrument switches through its antennas and
// reports, beside the spectrum, how strongly the signal arrives from each of 256
// directions and the bearing of the strongest. The spectrum fills the main graph, with the
// analysed band marked by a bar; above it a compass rose carries the polar pattern, and the
// result text reads the bearing.
//
// Its setup (the spectrum setup s0..s4) adds the antenna count in s3 bits 25-29, the
// detector in s3 bit 30 (0 integrated power, 1 peak power) and the analysed band in
// percent of the span in s4.
#include <array>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "core/CommonSettingsBlock.h"
#include "modes/spectrum/SPANA_Test.h"

namespace DirectionSetup {
inline constexpr SettingsField kAntennas{3, 25, 5};
inline constexpr SettingsField kPeakDetector{3, 30, 1};
inline constexpr SettingsField kBandPercent{4, 0, 32};
} // namespace DirectionSetup

class MADF_test : public SPANA_Test {
public:
    static constexpr uint8_t kModeId = 14;
    static constexpr int kDirections = 256;
    static constexpr int kPolygonPoints = kDirections + 1; // closed
    static constexpr int kSpokes = 8;
    static constexpr uint32_t kMinAntennas = 1, kMaxAntennas = 16;
    static constexpr uint32_t kMinBandPercent = 1, kMaxBandPercent = 99;

    // The direction block that leads each result's extra words: the analysed band (first
    // trace point and point count), its level as the two detectors measure it (hundredths
    // of a dB), the bearing in degrees and the magnitude towards each direction j
    // (j x 360/256 degrees clockwise from north).
    struct DirectionBlock {
        static constexpr size_t kWords = 67;
        uint16_t bandStart = 0;
        uint16_t bandCount = 0;
        int16_t integratedLevel = 0;
        int16_t peakLevel = 0;
        int16_t direction = 0;
        std::array<uint8_t, kDirections> magnitude{};
    };

    MADF_test(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);

    std::string GetModeName() override;
    void UpdateControlStates() override;
    int GetSecondGraphShare() override;
    void OnMeasurementStart() override;
    // The spectrum's points and the polar polygon of the direction block.
    ResultUse ProcessTrace(ResultWords result) override;
    // Both grids, and over the second one the compass rose with its 16 labels.
    void DrawGraticule(CDC* dc, CPen* pen, CPen* secondPen) override;
    // The spectrum with the first pen, the polar polygon with the second.
    void DrawTraces(CDC* dc, CPen* const* pens, int colourIndex) override;
    // The analysed band: a blue bar from the band's level down to the graph's bottom.
    void DrawOverlay(CDC* dc) override;
    std::string GetResultText() override;
    // Keeps a copy of the direction block (when the result carries one whole).
    bool CheckResult(ResultWords result) override;
    std::string GetStatusText() override;
    // Key 115: the ten MHz spans; the current one again toggles the half-band span mode.
    int OnSoftKey9(std::string& caption) override;
    // Key 117: the analysed band in percent of the span.
    int OnSoftKey11(std::string& caption) override;
    std::string GetSoftKey11Text() override;
    // Key 118: integrated or peak power.
    int OnSoftKey12(std::string& caption) override;
    std::string GetSoftKey12Text() override;
    // Key 119: the antennas; disabled, since the count is the instrument's.
    int OnSoftKey13(std::string& caption) override;
    std::string GetSoftKey13Text() override;

    // Reads the block from the first words of a result; nothing when they cannot hold it.
    static bool ReadDirectionBlock(ResultWords words, DirectionBlock& block);
    // The label texts at the two ends of spoke i (0..7), clockwise from north.
    static std::pair<std::string, std::string> SpokeLabels(int spoke);

    // The block of the latest result, a copy (the work thread replaces it as results come).
    DirectionBlock LastBlock() const;
    const std::vector<POINT>& PolarPoints() const { return polar_; }
    bool HasPolygon() const { return hasPolygon_; }
    // Spoke i's first line as drawn: x1, y1 (the clockwise end), x2, y2.
    const std::array<std::array<int32_t, 4>, kSpokes>& Spokes() const { return spokes_; }
    // The 16 label boxes as drawn, two per spoke (the first end's, then the other's).
    const std::array<CRect, 2 * kSpokes>& LabelBoxes() const { return labelBoxes_; }
    const std::vector<float>& CosineTable() const { return cosine_; }
    const std::vector<float>& SineTable() const { return sine_; }
    // The band bar in plot coordinates; empty when there is nothing to mark.
    CRect BandBar() const;

private:
    void BuildPolygon();

    // Scaled by 1/256, so that a magnitude of 256 would reach the rose's rim.
    std::vector<float> cosine_, sine_;
    uint16_t directionCount_ = kDirections;
    std::array<std::array<int32_t, 4>, kSpokes> spokes_{};
    std::array<CRect, 2 * kSpokes> labelBoxes_{};
    int32_t labelBoxWidth_ = 0, labelBoxHeight_ = 0;
    // A copy, not a pointer into the link's result buffer: that buffer is refilled with
    // every result and freed at every stop, while the paint reads the block. The work
    // thread writes it; other threads read it under the lock.
    mutable std::mutex blockMutex_;
    DirectionBlock block_;
    std::vector<POINT> polar_;
    bool hasPolygon_ = false;
};

// The direction-finding mode as the RF analyser's factory creates it.
TestBase* CreateMadfTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);
