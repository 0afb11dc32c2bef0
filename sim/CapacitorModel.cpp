/*
 * Models a film capacitor over frequency and turns setup and settings into capacitor-test results.
 * PlanCapacitorTest fixes the point spacing and count at start. CapacitorInstrument keeps the
 * calibration across runs: OnApplySetup moves it on, and each Result counts it down while building
 * the four-point record and the display trace.
 */
#include "sim/CapacitorModel.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/ByteOrder.h"
#include "sim/SignalModel.h"

namespace sim {

namespace {
constexpr double kPi = 3.14159265358979323846;
uint32_t Bits(uint32_t word, int shift, int width) { return (word >> shift) & ((1u << width) - 1u); }

double Omega(double khz) { return 2.0 * kPi * khz * 1000.0; }
} // namespace

double SeriesCapacitanceUf(double khz)
{
    using namespace CapacitorPiece;
    // Capacitance falls linearly per decade above 1 kHz and is flat below. For example, 100 kHz
    // gives 0.1 x (1 - 0.01) = 0.099 uF.
    const double decades = std::max(0.0, std::log10(std::max(khz, 1e-9)));
    return kCapacitanceNf * 1e-3 * (1.0 - kFallPerDecade * decades);
}

double Dissipation(double khz)
{
    using namespace CapacitorPiece;
    // D = tan delta + omega R Cs. At 100 kHz the series term adds about 0.0031, giving about
    // 0.0131.
    return kLossTangent + Omega(khz) * kSeriesResistanceOhm * SeriesCapacitanceUf(khz) * 1e-6;
}

double ParallelCapacitanceUf(double khz)
{
    const double d = Dissipation(khz);
    return SeriesCapacitanceUf(khz) / (1.0 + d * d);
}

double ImpedanceOhm(double khz)
{
    const double d = Dissipation(khz);
    // |Z| = sqrt(1 + D^2) / (omega Cs), which is about 1592 ohms at 1 kHz.
    return std::sqrt(1.0 + d * d) / (Omega(khz) * SeriesCapacitanceUf(khz) * 1e-6);
}

CapacitorRun PlanCapacitorTest(const std::array<uint8_t, 128>& setup)
{
    using namespace CapacitorSetupBytes;
    CapacitorRun run;
    const double spanKhz = 2.0 * ReadU16(&setup[kHalfSpanKhz]);
    const uint32_t rate = setup[kRate], divider = setup[kDivider], exponent = setup[kExponent];
    // Rate 100, divider 1 and exponent 4 give 6250 kHz per point; a zero term or an exponent over
    // 31 keeps 10 kHz.
    if (rate != 0 && divider != 0 && exponent <= 31)
        run.khzPerPoint = rate * 1000.0 / (std::ldexp(1.0, int(exponent)) * divider);
    run.firstPoint = setup[kFirstPoint];
    const double last = std::floor(spanKhz / run.khzPerPoint + 1e-9);
    // Half span 500 at 10 kHz spacing gives 101 points from point 0; the count is held to
    // 2..16384.
    run.points = uint16_t(std::clamp<double>(last + 1.0 - run.firstPoint, 2.0, CapacitorPiece::kMaxPoints));
    return run;
}

void CapacitorInstrument::OnApplySetup(const std::array<uint8_t, 128>& setup)
{
    // Any nonzero action is counted; only 52 starts or restarts a calibration.
    const uint8_t action = setup[CapacitorSetupBytes::kAction];
    if (action == 0)
        return;
    ++actions_;
    // A calibration starts over whenever it is asked for, and takes a few results.
    if (action == 52) {
        state_ = State::kCalibrating;
        calibrationLeft_ = CapacitorPiece::kCalibrationResults;
    }
}

std::vector<uint8_t> CapacitorInstrument::Result(const CapacitorRun& run, const std::array<uint8_t, 128>& setup,
                                                 const std::array<uint32_t, 5>& settings)
{
    using namespace CapacitorSetupBytes;
    // Counts down once per result, so after a request the third result is the first to report
    // calibrated.
    if (state_ == State::kCalibrating && --calibrationLeft_ <= 0)
        state_ = State::kCalibrated;
    const bool serial = setup[kModel] == 1;
    const bool capacitance = setup[kDisplayKind] != 0;
    const bool linear = Bits(settings[0], 21, 2) != 0;
    const uint32_t s = Bits(settings[0], 16, 5);
    const double halfSpanKhz = ReadU16(&setup[kHalfSpanKhz]);

    // The record: four points, C in uF, D, status and unit.
    std::vector<uint8_t> record(4 * size_t(CapacitorPiece::kExtraWords), 0);
    bool inRange = true;
    double largest = 0.0;
    for (size_t k = 0; k < 4; ++k) {
        const int16_t khz = int16_t(ReadU16(&setup[kPointsKhz + 2 * k]));
        WriteU16(&record[2 * k], uint16_t(khz));
        // A point below 30 kHz or above the half span keeps C and D at 0 and marks the record out
        // of range.
        if (khz < 30 || khz > halfSpanKhz) {
            inRange = false;
            continue;
        }
        const float c = float(serial ? SeriesCapacitanceUf(khz) : ParallelCapacitanceUf(khz));
        const float d = float(Dissipation(khz));
        WriteU32(&record[8 + 4 * k], std::bit_cast<uint32_t>(c));
        WriteU32(&record[24 + 4 * k], std::bit_cast<uint32_t>(d));
        largest = std::max(largest, double(c));
    }
    int8_t status = 1;
    if (state_ != State::kCalibrated)
        status = 0;
    else if (!inRange)
        status = -1;
    record[40] = uint8_t(status);
    record[41] = largest >= 1.0 ? 1 : 0;

    // The trace, in level units (hundredths of the display's values).
    std::vector<float> levels(run.points);
    for (size_t i = 0; i < levels.size(); ++i) {
        // The point at 0 Hz reads as half a point's spacing: a capacitor has no finite
        // impedance there.
        const double index = double(run.firstPoint + i);
        const double khz = std::max(index, 0.5) * run.khzPerPoint;
        double level;
        if (capacitance) {
            const double cUf = serial ? SeriesCapacitanceUf(khz) : ParallelCapacitanceUf(khz);
            // Linear shows picofarads x 100 / 10^s; log shows 20 log10 of microfarads, so 0.1 uF
            // reads -20.
            level = linear ? cUf * 1e6 * 100.0 / std::pow(10.0, double(s)) : 20.0 * std::log10(cUf);
        } else if (linear) {
            const double wrc = Omega(khz) * SeriesCapacitanceUf(khz) * 1e-6 * CapacitorPiece::kDividerOhm;
            // Falls from 100 x 2^(s/2) at low frequency once omega R C grows past 1.
            level = 100.0 * std::sqrt(std::pow(2.0, double(s))) / std::sqrt(1.0 + wrc * wrc);
        } else {
            level = 20.0 * std::log10(ImpedanceOhm(khz));
        }
        levels[i] = float(level);
    }
    // A window just round the trace, so that the 256 steps resolve it finely.
    const auto [lowest, highest] = std::minmax_element(levels.begin(), levels.end());
    // Rounds outward and adds one unit, so levels 63.2..64.0 give a 62..65 window.
    const float top = std::ceil(*highest) + 1.0f, bottom = std::floor(*lowest) - 1.0f;
    std::vector<uint8_t> result = EncodeTraceResult(levels, CapacitorPiece::kExtraWords, top, bottom);
    std::copy(record.begin(), record.end(), result.begin());
    return result;
}

} // namespace sim
