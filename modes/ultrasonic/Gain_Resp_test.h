#pragma once
// The capacitor and impedance test of the ultrasonic instrument: the component on the
// test port (a capacitor or a transducer) measured over frequency, shown as its impedance
// magnitude or as its capacitance, with an optional tolerance band around the nominal
// capacitor value. After a calibration the instrument also reports capacitance and
// dissipation factor at four chosen frequencies for the serial or the parallel circuit
// model. Its setup lies in packet bytes 24..43.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "modes/ultrasonic/CapacitorRecord.h"
#include "modes/ultrasonic/US_spana.h"

// Packet offsets of the capacitor test's setup.
namespace CapacitorSetup {
inline constexpr size_t kHalfSpanKhz = 24; // u16: the display runs from 0 to twice this
inline constexpr size_t kRate = 28;        // u8 R: A = R x 1000
inline constexpr size_t kDivider = 29;     // u8 F: B = F x 2^e
inline constexpr size_t kExponent = 30;    // u8 e
inline constexpr size_t kDisplayKind = 32; // u8: 0 impedance, 1 capacitance
inline constexpr size_t kAction = 33;      // u8: a one-shot request, sent once with command 5
inline constexpr size_t kModel = 34;       // u8: 1 serial (Cs), 0 parallel (Cp)
inline constexpr size_t kFirstPoint = 35;  // u8: index of the first trace point
inline constexpr size_t kPointsKhz = 36;   // 4 x i16: the Cx-D frequency points
inline constexpr size_t kSize = 20;        // bytes 24..43

// The requests the action byte carries.
inline constexpr uint8_t kToggleModel = 103;
inline constexpr uint8_t kNewPoints = 118;
inline constexpr uint8_t kCalibrate = 52;
inline constexpr uint8_t kDisplayKindChanged = 171;

inline constexpr uint8_t kImpedance = 0, kCapacitance = 1;
inline constexpr int32_t kLowestPointKhz = 30;
} // namespace CapacitorSetup

class Gain_Resp_test : public US_spana {
public:
    static constexpr uint8_t kModeId = 6;
    static constexpr uint32_t kMaxNominalNf = 100000;
    static constexpr int kDecades = 14;

    Gain_Resp_test(MainWindowKeys* mainWindow, DspCommandPacket* packet, std::FILE* debugLog);

    std::string GetMarkerText(int marker, int point) override;
    std::string GetModeName() override;
    void UpdateControlStates() override;
    int GetExtraPointCount() override;
    void OnKeepAlive() override;
    void OnMeasurementStart() override;
    void OnStopRestart() override;
    std::string GetResultText() override;
    int ResultTextLines() const override;
    void DrawLevelAxis(CDC* dc, bool secondGraph, int colourIndex) override;
    // Key 107 in the capacitance display: the top of the graph.
    int OnSoftKey1(std::string& caption) override;
    std::string GetSoftKey8Text() override;
    std::string GetSoftKey12Text() override;
    std::string GetSoftKey13Text() override;
    bool CheckResult(ResultWords result) override;
    bool UpdateStartFrequency(uint32_t centreKhz) override;
    std::string GetStatusText() override;
    // Keys 114 display kind, 115 span, 116 tolerance band, 118 nominal value, 119 the
    // calibration and configuration menu.
    int OnSoftKey8(std::string& caption) override;
    int OnSoftKey9(std::string& caption) override;
    int OnSoftKey10(std::string& caption) override;
    int OnSoftKey12(std::string& caption) override;
    int OnSoftKey13(std::string& caption) override;
    std::string GetSoftKey1Text() override;
    std::string GetSoftKey10Text() override;
    uint32_t GetCenterFrequency() override;
    // Lays the tolerance band into traces 1 and 2.
    void OnTraceDecoded(int16_t* values) override;
    // Span 0..2 x half span; kHz per point R x 1000 / (F x 2^e).
    void UpdateSpanParameters() override;

    uint8_t DisplayKind() const;
    bool Capacitance() const { return DisplayKind() == CapacitorSetup::kCapacitance; }
    bool LinearScale() const;
    // The display scale code s of the settings words.
    uint32_t ScaleCode() const;
    uint32_t NominalNf() const { return nominalNf_.load(); }
    bool SerialModel() const;
    int32_t PointKhz(int k) const;
    uint8_t SettingsGeneration() const { return generation_.load(); }
    // "1 pF" .. "10 F" for s = 0..13, "Invalid" past them.
    static std::string DecadeText(uint32_t s);
    // The scale code that shows a nominal value: 3 + the powers of ten up to 4 x nominal.
    static uint32_t ScaleCodeFor(uint32_t nominalNf);
    // The two band limits, in hundredths of a level unit, at trace point `point`.
    std::pair<double, double> BandLevels(int point) const;
    // The texts of the level axis, top to bottom.
    std::vector<std::string> LevelAxisTexts() const;
    // The last record the instrument sent in this run, if any.
    std::optional<CapacitorRecord::Record> LastRecord() const;
    // The frequency in MHz of trace point `point` (counted from the first point shown).
    double PointMhz(int point) const;

private:
    // Where the band was last laid: it is laid again when any of these changes.
    struct BandInputs {
        uint8_t generation = 0;
        uint8_t kind = 0;
        uint32_t displayMode = 0, scale = 0;
        int topLevel = 0, levelLow = 0, levelHigh = 0, points = 0;
        bool operator==(const BandInputs&) const = default;
    };
    // The level-unit step of the axis labels.
    double LabelStep() const;
    void QueueAction(uint8_t action);

    std::atomic<uint32_t> nominalNf_ = 100;
    // Raised by a span update, the band switched on and a new nominal value.
    std::atomic<uint8_t> generation_ = 0;
    std::optional<BandInputs> bandLaid_;
    mutable std::mutex recordMutex_;
    std::optional<CapacitorRecord::Record> record_;
};

TestBase* CreateGainRespTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant,
                             std::FILE* debugLog);
