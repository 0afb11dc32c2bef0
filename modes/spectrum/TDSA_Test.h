#pragma once
// Time-domain power with its spectrum. The instrument measures power against time over a
// time span of 10..40 ms and, at the same time, the spectrum of a focal window inside that
// span. The power against time is drawn in the second graph, above; the spectra (the
// focal window's and a second one) in the main graph below. The instrument keeps the
// last three trace sets, which the operator can replay one by one, and the signal edge
// can be moved in steps of 100 us or aligned with the GNSS pulse per second.
//
// A result holds three traces of P points: trace 0 and 1 are spectra, trace 2 the power
// against time. Everything the mode does not say here is the spectrum analyser's.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/CommonSettingsBlock.h"
#include "modes/spectrum/SPANA_Test.h"

// Fields of this mode's setup (packet bytes 24..43) beside the analyser's span, point
// count and RBW code.
namespace TdsaSetup {
inline constexpr SettingsField kRateDivisor{1, 11, 10};   // F of the RBW formula
inline constexpr SettingsField kRateNumerator{1, 21, 10}; // R of the RBW formula
inline constexpr SettingsField kRateExponent{2, 0, 5};    // power of two of the RBW formula
inline constexpr SettingsField kTimeSpanMs{2, 18, 7};     // 10..40
inline constexpr SettingsField kReplayIndex{3, 17, 2};    // 0 running, 1..3 kept set
inline constexpr SettingsField kFocalStartUs{4, 0, 20};
inline constexpr SettingsField kFocalWidthUs{4, 20, 12};
// Word 4 after every creation and restart: the window at 0 us, 250 us wide.
inline constexpr uint32_t kFocalReset = 0x0FA00000;
inline constexpr uint32_t kMinTimeSpanMs = 10, kMaxTimeSpanMs = 40, kDefaultTimeSpanMs = 20;
} // namespace TdsaSetup

class TDSA_Test : public SPANA_Test {
public:
    static constexpr uint8_t kModeId = 5;
    // Packet bytes 110-111: the edge move that command 23 carries.
    static constexpr size_t kEdgeMoveOffset = 110;
    static constexpr uint16_t kEdgeMoveLeft = 100, kEdgeAlignToPps = 0xFFFF;
    // Sync source (echo word 4 bits 0-3) with which the instrument can align to the PPS.
    static constexpr uint32_t kPpsSyncSource = 5;

    TDSA_Test(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);

    void OnMeasurementStart() override;
    int ApplySettingsEcho(const CommonSettingsBlock& echo) override;
    std::string GetMarkerText(int marker, int point) override;
    std::string GetDeltaMarkerText(int first, int second) override;
    std::string GetModeName() override;
    void UpdateControlStates() override;
    int GetSecondGraphShare() override;
    // A click on the graph moves the focal window to the clicked point.
    void OnGraphClick(int point, int y) override;
    ResultUse ProcessTrace(ResultWords result) override;
    void OnStopRestart() override;
    void DrawGraticule(CDC* dc, CPen* pen, CPen* secondPen) override;
    void DrawAxisLabels(CDC* dc, int colourIndex) override;
    void DrawTraces(CDC* dc, CPen* const* pens, int colourIndex) override;
    bool CanSwitchMarkerTrace() override;
    // Steps the markers between the shown traces; 1 when they now read the time trace.
    int SwitchMarkerTrace() override;
    std::string GetStatusText() override;
    // The spectrum's kHz per point from the rate factors (the power of two from its own
    // five bits, whatever else word 2 holds).
    void UpdateSpanParameters() override;

    // Key 111: focal width; 115: span; 116: RBW; 117: running or replay; 118: time span;
    // 119: edge move.
    int OnSoftKey5(std::string& caption) override;
    int OnSoftKey9(std::string& caption) override;
    int OnSoftKey10(std::string& caption) override;
    int OnSoftKey11(std::string& caption) override;
    int OnSoftKey12(std::string& caption) override;
    int OnSoftKey13(std::string& caption) override;
    std::string GetSoftKey5Text() override;
    std::string GetSoftKey11Text() override;
    std::string GetSoftKey12Text() override;
    std::string GetSoftKey13Text() override;

    // The two RBW texts of key 116's list ("N/A" where the rate factors give none).
    std::vector<std::string> TdsaRbwItems() const;
    // The keypad limits of the focal width in us.
    uint32_t MinFocalWidthUs() const;
    uint32_t MaxFocalWidthUs() const;

    uint8_t ReplayIndex() const { return replayIndex_.load(); }
    uint8_t DrawCount() const { return drawCount_.load(); }
    int WindowStart() const { return windowStart_.load(); }
    int WindowLength() const { return windowLength_.load(); }
    double MsPerPoint() const { return msPerPoint_.load(); }
    uint32_t TimeSpanMs() const;
    uint32_t FocalStartUs() const;
    uint32_t FocalWidthUs() const;

private:
    // The trace points per trace as the setup and the run agree on them, at least 2.
    uint32_t Points() const;
    // The focal width in points, rounded: width x (P - 1) / (span x 1000).
    void RecomputeWindowLength();
    // Keys that only running mode offers, and key 117 once three results have been drawn.
    void ApplyKeyStates();
    // Level coordinate of a time-trace value inside the second graph.
    int SecondGraphCoordinate(int value) const;
    // One trace's points (or a part of them) with the pen, by pixel columns when they are
    // many more than the graph's columns.
    void DrawPoints(CDC* dc, const POINT* points, int count, CPen* pen);

    std::atomic<uint8_t> replayIndex_ = 0;
    std::atomic<uint8_t> drawCount_ = 0;
    std::atomic<uint16_t> windowStart_ = 0;
    std::atomic<uint16_t> windowLength_ = 0;
    std::atomic<double> msPerPoint_ = 0.0;
    // The key states follow the first result of a run, after the window's own enabling.
    std::atomic<bool> keyStatesPending_ = true;
    std::vector<ColumnRun> runs_; // kept between paints
};

// The time-domain power and spectrum mode as the RF analyser's factory creates it.
TestBase* CreateTdsaTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);
