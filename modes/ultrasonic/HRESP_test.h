#pragma once
// The deconvolution test: the response test with a calibration the DSP runs. The operator
// starts (or cancels) a calibration, reads one back from the instrument's flash or saves
// the one in force there; the DSP reports its calibration state with every result, and
// once calibrated each result carries a correlation figure R and an error-vector
// magnitude, and the graph adds a reference trace built from three levels around the
// analysis window the operator sizes in percent of the trace.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "modes/ultrasonic/GRESP_test.h"

// The record at the start of every result of this mode (its first six extra words).
struct DeconvolutionRecord {
    static constexpr size_t kWords = 6;
    static constexpr uint8_t kCalibrated = 3;

    uint8_t state = 0;          // word 0 bits 0..3
    uint32_t windowStart = 0;   // word 0 bits 4..17, a trace point
    uint32_t windowLength = 0;  // word 0 bits 18..31, in points
    float r = 0, evm = 0;       // EVM as a fraction
    // Reference levels before, inside and after the window, then three further values.
    std::array<int16_t, 6> levels{};

    // The record of a result, or nothing when the result is too short to hold one.
    static std::optional<DeconvolutionRecord> From(ResultWords result, uint8_t extraWords);
};

class HRESP_test : public GRESP_test {
public:
    static constexpr uint8_t kModeId = 5;
    // Actions of the calibration menu.
    static constexpr uint8_t kStartOrCancel = 52, kReadFromFlash = 84, kSaveToFlash = 69;

    HRESP_test(MainWindowKeys* mainWindow, DspCommandPacket* packet, std::FILE* debugLog);

    void OnMeasurementStart() override;
    std::string GetModeName() override;
    void UpdateControlStates() override;
    std::string GetResultText() override;
    std::string GetSoftKey9Text() override;
    std::string GetSoftKey13Text() override;
    bool CheckResult(ResultWords result) override;
    // Key 115 relative span, key 119 the calibration menu.
    int OnSoftKey9(std::string& caption) override;
    int OnSoftKey13(std::string& caption) override;

    uint8_t CalibrationState() const { return calibrationState_.load(); }
    // The menu items key 119 offers now.
    std::vector<std::string> CalibrationItems() const;
    // How often the reference trace was built.
    int ReferenceBuilds() const { return referenceBuilds_.load(); }

private:
    // Trace 1 from the kept levels and window, at the graph's present level geometry.
    void BuildReferenceTrace();

    mutable std::mutex recordMutex_;
    std::optional<DeconvolutionRecord> lastResult_; // a copy, under recordMutex_
    std::atomic<uint8_t> calibrationState_ = 0;
    // The operator started a calibration: the next result shows the single trace again.
    std::atomic<bool> calibrationRestarted_ = false;
    // What the reference trace was last built from (work thread only).
    std::array<int16_t, 6> reference_{};
    uint32_t referenceStart_ = 0, referenceEnd_ = 0;
    int levelOffsetSeen_ = 0, levelLimitSeen_ = 0;
    bool referenceBuilt_ = false;
    std::atomic<int> referenceBuilds_ = 0;
};

TestBase* CreateHrespTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);
