#pragma once
// The pulse-echo test of the ultrasonic instrument: it sends a pulse into the material
// and shows the echo, as amplitude over time (with the depth each time stands for at the
// material's wave speed) or as a spectrum from 0 Hz to twice the transducer's centre
// frequency. Its setup lies in packet bytes 24..35.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/TestBase.h"
#include "modes/spectrum/ColumnPolyline.h"

// Packet offsets of the pulse-echo setup.
namespace EchoTestSetup {
inline constexpr size_t kCompression = 25;    // u8, compression ratio 0..10
inline constexpr size_t kCentreKhz = 26;      // u16
inline constexpr size_t kScale = 28;          // u8: 0 log dB, 1 linear, 2 full wave
inline constexpr size_t kDomain = 29;         // u8: 0 time, 1 frequency, 2 neither
inline constexpr size_t kTimeSpanUs = 30;     // u16, 10..30000, a multiple of the divisions
inline constexpr size_t kDenominator = 32;    // u16: trace point i lies at i x N / D us
inline constexpr size_t kNumerator = 34;      // u16
inline constexpr size_t kSize = 12;           // bytes 24..35
inline constexpr uint32_t kMaxCompression = 10;
inline constexpr uint32_t kMinTimeSpanUs = 10, kMaxTimeSpanUs = 30000;
} // namespace EchoTestSetup

class ECSND_Test : public TestBase {
public:
    static constexpr uint8_t kModeId = 1;

    ECSND_Test(MainWindowKeys* mainWindow, DspCommandPacket* packet, std::FILE* debugLog);
    ~ECSND_Test() override;

    void OnMeasurementStart() override;
    int ApplySettingsEcho(const CommonSettingsBlock& echo) override;
    std::string GetMarkerText(int marker, int point) override;
    std::string GetDeltaMarkerText(int first, int second) override;
    std::string GetModeName() override;
    void UpdateControlStates() override;
    bool OnHorizontalDrag(int distance) override;
    void DrawFrequencyAxis(CDC* dc, int colourIndex) override;
    // A trace of at least as many points as the graph has pixel columns is drawn column by
    // column: the picture of its polyline, whose steep noisy lines cost far more to draw.
    void DrawTraces(CDC* dc, CPen* const* pens, int colourIndex) override;
    // Key 109: the amplitude scale.
    int OnSoftKey3(std::string& caption) override;
    std::string GetSoftKey12Text() override;
    std::string GetSoftKey13Text() override;
    std::string GetStatusText() override;
    // Keys 114 centre frequency, 115 time span, 116 compression, 118 wave speed, 119 the
    // port, domain and delay-offset menu.
    int OnSoftKey8(std::string& caption) override;
    int OnSoftKey9(std::string& caption) override;
    int OnSoftKey10(std::string& caption) override;
    int OnSoftKey12(std::string& caption) override;
    int OnSoftKey13(std::string& caption) override;
    std::string GetSoftKey1Text() override;
    std::string GetSoftKey9Text() override;
    std::string GetSoftKey10Text() override;
    uint32_t GetCenterFrequency() override;

    // The display follows the domain and scale the measurement was started with.
    void UpdateDisplayDomain();
    bool FrequencyDisplay() const { return frequencyDisplay_.load(); }
    int32_t UsPerDivision() const { return usPerDivision_.load(); }
    // The texts of the labels under the graph, left to right.
    std::vector<std::string> AxisLabelTexts() const;
    // A time span rounded to the nearest multiple of the horizontal divisions.
    static uint32_t RoundToDivisions(uint32_t us);
    // The delay offset -63..63 of the settings words.
    int DelayOffset() const;

private:
    uint8_t Domain() const;
    uint32_t Scale() const;
    uint32_t TimeSpanUs() const;
    // Microseconds of trace point `point` (0 when the time scale has no denominator).
    bool PointTimeUs(double point, double& us) const;

    std::atomic<bool> frequencyDisplay_ = false;
    std::atomic<int32_t> usPerDivision_ = 0;
    std::vector<ColumnRun> columnRuns_; // kept between paints
};

TestBase* CreateEcsndTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);
