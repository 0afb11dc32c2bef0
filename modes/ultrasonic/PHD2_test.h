#pragma once
// The pulsed test of the ultrasonic instrument: it sends tone bursts of a chosen carrier
// and length at a fixed pulse interval. The upper graph shows the received amplitude
// against time over a display window, the lower one the spectrum of a single pulse, and
// the instrument reports the second- and third-order nonlinearity figures of each result.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "modes/ultrasonic/US_spana.h"

// The pulse setup in the command packet (packet offsets).
namespace PulseSetup {
inline constexpr size_t kCarrierMhz = 24;       // u8, key 114
inline constexpr size_t kPulseCycles = 25;      // u8, 1..100, key 116
inline constexpr size_t kRate = 26;             // u8, R
inline constexpr size_t kDivider = 27;          // u8, F
inline constexpr size_t kIntervalUnitUs = 28;   // u16, pulse-interval unit
inline constexpr size_t kWindowUs = 30;         // u16, display time window, key 115
inline constexpr size_t kPoints = 32;           // u16, points of each trace
inline constexpr size_t kMultiplier = 34;       // u16, M
inline constexpr size_t kExactCarrierMhz = 36;  // f32
inline constexpr size_t kBytes = 16;
inline constexpr uint32_t kMaxCycles = 100;
inline constexpr uint32_t kWindowMargin = 10;   // us kept clear at both ends of the interval
} // namespace PulseSetup

// The figures one result reports: the nonlinearity figures and the spectrum points the
// instrument picked out (fundamental and harmonics).
struct PulseResultRecord {
    float beta0 = 0;
    float gamma0 = 0;
    std::array<int32_t, 3> markers{-1, -1, -1}; // trace point indices, -1 none
};

class PHD2_test : public US_spana {
public:
    static constexpr uint8_t kModeId = 4;
    static constexpr int kResultWords = 5; // beta0, gamma0 and three point indices

    PHD2_test(MainWindowKeys* mainWindow, DspCommandPacket* packet, std::FILE* debugLog);

    void OnMeasurementStart() override;
    int ApplySettingsEcho(const CommonSettingsBlock& echo) override;
    std::string GetMarkerText(int marker, int point) override;
    std::string GetDeltaMarkerText(int first, int second) override;
    std::string GetModeName() override;
    void UpdateControlStates() override;
    int GetSecondGraphShare() override;
    void InitMarkerSet(std::array<int32_t, 6>& record) override;
    ResultUse ProcessTrace(ResultWords result) override;
    void DrawGraticule(CDC* dc, CPen* pen, CPen* secondPen) override;
    void DrawAxisLabels(CDC* dc, int colourIndex) override;
    void DrawTraces(CDC* dc, CPen* const* pens, int colourIndex) override;
    std::string GetResultText() override;
    // Key 109: the next amplitude scale (log, linear, full wave).
    int OnSoftKey3(std::string& caption) override;
    std::string GetSoftKey8Text() override;
    std::string GetSoftKey12Text() override;
    std::string GetSoftKey13Text() override;
    bool CheckResult(ResultWords result) override;
    std::string GetStatusText() override;
    // Key 114: carrier frequency; key 115: display window; key 116: pulse width.
    int OnSoftKey8(std::string& caption) override;
    int OnSoftKey9(std::string& caption) override;
    int OnSoftKey10(std::string& caption) override;
    int OnSoftKey12(std::string& caption) override;
    std::string GetSoftKey9Text() override;
    std::string GetSoftKey10Text() override;
    void UpdateSpanParameters() override;

    uint32_t DisplaySpanMhz() const { return displaySpanMhz_; }
    uint32_t PulseIntervalCode() const { return intervalCode_; }
    // The last result's figures (nothing before the first result of a run).
    std::optional<PulseResultRecord> LastResult() const;

private:
    uint32_t IntervalUnitUs() const;
    // The value of a point of the trace the markers read (the received pulse's spectrum).
    bool MarkedValue(int point, int& value) const;
    void DrawUpperLevelAxis(CDC* dc, int colourIndex);
    // A level coordinate in the upper graph (the amplitude against time).
    int UpperCoordinate(int value) const;

    // Set on the work thread (echo, start), read by the captions on the GUI thread.
    std::atomic<uint8_t> intervalCode_ = 0;
    std::atomic<uint16_t> displaySpanMhz_ = 10;
    mutable std::mutex resultMutex_; // the work thread keeps it, the GUI thread reads it
    std::optional<PulseResultRecord> lastResult_;
};

TestBase* CreatePhd2Test(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);
