/*
 * Models a synthesiser's single-sideband phase noise and packs it into phase-noise results.
 * PlanPhaseNoise turns setup bytes 2 and 3 into a PhaseNoiseRun and repairs them in place.
 * PhaseNoiseResult then evaluates PhaseNoiseDbcPerHz at every trace point for the trace, and at
 * each whole decade for the record at the result's front.
 */
#include "sim/PhaseNoiseModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ByteOrder.h"
#include "sim/SignalModel.h"

namespace sim {
namespace {
constexpr uint8_t kMaxStartDecade = 4;
constexpr uint8_t kMaxDecades = 6;
constexpr uint8_t kDefaultStartDecade = 1;
constexpr uint8_t kDefaultDecades = 4;
constexpr size_t kStartDecadeByte = 2, kStopDecadeByte = 3;

// Noise densities (per Hz, relative to the carrier) at a 1 GHz tone.
constexpr double kFlickerAt1Hz = 3.16e-4; // -35 dBc/Hz at 1 Hz, 1/f^3
constexpr double kPlateau = 2.5e-9;       // -86 dBc/Hz inside the loop
constexpr double kLoopBandwidthHz = 30000.0;
constexpr double kFloor = 1e-15;          // -150 dBc/Hz
constexpr double kReferenceKhz = 1000000.0;
} // namespace

double PhaseNoiseDbcPerHz(double offsetHz, uint32_t centreKhz)
{
    // Offsets below 0.1 Hz are held there so the 1/f^3 term stays finite. Tones below 1000 kHz
    // count as 1000 kHz, which is 60 dB under the 1 GHz reference.
    const double f = std::max(offsetHz, 0.1);
    const double ratio = f / kLoopBandwidthHz;
    const double density = kFlickerAt1Hz / (f * f * f) + kPlateau / (1.0 + ratio * ratio) + kFloor;
    const double tone = std::max<double>(centreKhz, 1000.0);
    // Example: 1000 Hz from a 1,000,000 kHz tone gives a density of about 2.497e-9, almost all
    // plateau, so about -86 dBc/Hz. At 2,000,000 kHz the result is about 6 dB higher.
    return 10.0 * std::log10(density) + 20.0 * std::log10(tone / kReferenceKhz);
}

double PhaseNoiseRun::PointOffsetHz(uint32_t j) const
{
    // Example: with start decade 1, j 10 gives decade 1 and k 2, so 200 Hz. The last j, 9 x
    // decades, gives k 1 one decade past the last, its end.
    const uint32_t decade = j / 9, k = j % 9 + 1;
    return k * std::pow(10.0, double(startDecade + decade));
}

PhaseNoiseRun PlanPhaseNoise(std::array<uint8_t, 128>& setup)
{
    uint8_t s = setup[kStartDecadeByte], e = setup[kStopDecadeByte];
    // When only the stop is bad and the start is in range, the start is kept. For example, start 4
    // with stop 2 becomes 4 to 8.
    if (s > kMaxStartDecade || e <= s || e - s > kMaxDecades) {
        if (s > kMaxStartDecade)
            s = kDefaultStartDecade;
        e = uint8_t(s + kDefaultDecades);
        setup[kStartDecadeByte] = s;
        setup[kStopDecadeByte] = e;
    }
    PhaseNoiseRun run;
    run.startDecade = s;
    run.decades = uint8_t(e - s);
    return run;
}

std::vector<uint8_t> PhaseNoiseResult(const PhaseNoiseRun& run, uint32_t centreKhz)
{
    std::vector<float> trace(run.Points());
    for (uint32_t j = 0; j < trace.size(); ++j)
        trace[j] = float(PhaseNoiseDbcPerHz(run.PointOffsetHz(j), centreKhz));
    std::vector<uint8_t> result = EncodeTraceResult(trace, run.ExtraWords(), kPhaseNoiseTop, kPhaseNoiseBottom);

    double offset = std::pow(10.0, run.startDecade);
    // The start decade is at most 4 here, so 10^4 fits the u16.
    WriteU16(&result[0], uint16_t(offset));
    result[2] = 0;
    result[3] = run.Rows();
    // The rows sit at 10^start, 10^(start+1), and so on up to the run's end. They are written over
    // the extra words that EncodeTraceResult was told to reserve: one word for the header plus one
    // per row.
    for (size_t i = 0; i < run.Rows(); ++i, offset *= 10.0) {
        const float level = float(PhaseNoiseDbcPerHz(offset, centreKhz));
        uint32_t bits;
        std::memcpy(&bits, &level, 4);
        WriteU32(&result[4 + 4 * i], bits);
    }
    return result;
}

} // namespace sim
