#pragma once
// The capacitor and impedance test as the simulated ultrasonic instrument measures it: a
// 100 nF film capacitor on the test port, with a slight fall of its capacitance over
// frequency, a loss tangent and a series resistance. After a calibration the instrument
// reports capacitance and dissipation factor at four frequency points; before it, and
// while it runs, the record says a calibration is needed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

namespace CapacitorPiece {
inline constexpr double kCapacitanceNf = 100.0;      // at 1 kHz
inline constexpr double kFallPerDecade = 0.005;      // relative, per decade above 1 kHz
inline constexpr double kLossTangent = 0.01;         // the dielectric's own D
inline constexpr double kSeriesResistanceOhm = 0.05; // leads and plates
// The linear impedance display: the amplitude across the capacitor of a divider with this
// resistance, in percent at display gain 0.
inline constexpr double kDividerOhm = 10.0 / 1.2;
inline constexpr int kCalibrationResults = 3; // results the calibration takes
inline constexpr uint8_t kExtraWords = 11;
inline constexpr uint16_t kMaxPoints = 16384;
} // namespace CapacitorPiece

// Offsets of the setup counted from its start (packet byte 24).
namespace CapacitorSetupBytes {
inline constexpr size_t kHalfSpanKhz = 0; // u16
inline constexpr size_t kRate = 4, kDivider = 5, kExponent = 6;
inline constexpr size_t kDisplayKind = 8; // 0 impedance, 1 capacitance
inline constexpr size_t kAction = 9;
inline constexpr size_t kModel = 10; // 1 serial, 0 parallel
inline constexpr size_t kFirstPoint = 11;
inline constexpr size_t kPointsKhz = 12; // 4 x i16
} // namespace CapacitorSetupBytes

// The capacitor at a frequency in kHz: series capacitance, dissipation factor D (the same
// in both circuit models), parallel capacitance Cs / (1 + D^2) and impedance magnitude.
double SeriesCapacitanceUf(double khz);
double Dissipation(double khz);
double ParallelCapacitanceUf(double khz);
double ImpedanceOhm(double khz);

struct CapacitorRun {
    double khzPerPoint = 10.0;
    uint32_t firstPoint = 0;
    uint16_t points = 2;
};

// The run a start asks for: points from the first point index up to twice the half span,
// spaced R x 1000 / (F x 2^e) kHz (the instrument's own 10 kHz when a term is 0).
CapacitorRun PlanCapacitorTest(const std::array<uint8_t, 128>& setup);

// The instrument's side of the test, which outlives a run: its calibration.
class CapacitorInstrument {
public:
    enum class State { kUncalibrated, kCalibrating, kCalibrated };

    // Command 5: the setup's action byte (the setup itself is read with every result).
    void OnApplySetup(const std::array<uint8_t, 128>& setup);
    // One result: the record (11 words), the level window and the trace of the display
    // kind and scale in the settings words.
    std::vector<uint8_t> Result(const CapacitorRun& run, const std::array<uint8_t, 128>& setup,
                                const std::array<uint32_t, 5>& settings);

    State CalibrationState() const { return state_; }
    int ActionsSeen() const { return actions_; }

private:
    State state_ = State::kUncalibrated;
    int calibrationLeft_ = 0;
    int actions_ = 0;
};

} // namespace sim
