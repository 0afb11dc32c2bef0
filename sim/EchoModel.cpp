/*
 * Simulates the ultrasonic pulse-echo test: setting up the setup's time scale, checking the
 * compression against the centre frequency, and building one trace result. EchoTestResult reads
 * gains, averaging, delay and port mode from settings word 0 and 1. It then either draws the
 * transducer's pass band or sums Gaussian echoes (the transmit pulse or crosstalk, a flaw, and
 * halving back-wall echoes) over time. Finally it adds noise and maps the levels to dB, percent or
 * signed percent. PlanEchoTest writes the numerator and denominator that the time display reads as
 * its step per point.
 */
#include "sim/EchoModel.h"

#include <algorithm>
#include <cmath>

#include "platform/ByteOrder.h"
#include "sim/SignalModel.h"

namespace sim {
namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kScaleDenominator = 1000;
constexpr double kNoiseAmplitude = 1e-3; // -60 dB at one average
constexpr double kSinglePortBang = 1.2;  // the transmit pulse on the receiving port
constexpr double kDualPortCrosstalk = 0.01;
constexpr double kBangLengthUs = 1.0;
// Above this many kHz per compression step the instrument warns of aliasing.
constexpr uint32_t kKhzPerCompressionStep = 2500;

// Takes `width` bits from bit `shift` upward; Bits(w, 21, 2) gives bits 21-22, a value of 0 to 3.
uint32_t Bits(uint32_t word, int shift, int width) { return (word >> shift) & ((1u << width) - 1u); }

struct Echo {
    double timeUs;
    double amplitude;
    double widthUs;
};

// The plate's echoes in the order they arrive.
std::vector<Echo> Echoes(bool singlePort, double centreMhz)
{
    // Width in µs is 0.25 / centre MHz: 0.05 µs at 5 MHz. The 0.1 MHz floor keeps a zero centre at
    // 2.5 µs instead of dividing by zero.
    const double width = 0.25 / std::max(centreMhz, 0.1); // a broadband pulse of about one cycle
    std::vector<Echo> echoes = {{0.0, singlePort ? kSinglePortBang : kDualPortCrosstalk, kBangLengthUs},
                                {EchoTimeUs(EchoPiece::kFlawDepthMm), EchoPiece::kFlawAmplitude, width}};
    double amplitude = EchoPiece::kBackWallAmplitude;
    // Each further back-wall echo lies one thickness deeper at half the amplitude, until the
    // amplitude falls below a tenth of the noise amplitude (1e-4).
    for (int k = 1; amplitude > kNoiseAmplitude / 10; ++k, amplitude *= 0.5)
        echoes.push_back({EchoTimeUs(k * EchoPiece::kThicknessMm), amplitude, width});
    return echoes;
}
} // namespace

// Round trip: mm divided by m/s gives ms, and ×1000 gives µs, so 10 mm at 5000 m/s takes 4 µs.
double EchoTimeUs(double depthMm) { return 2.0 * depthMm * 1000.0 / EchoPiece::kWaveSpeedMps; }

uint16_t PlanEchoTest(std::array<uint8_t, 128>& setup)
{
    // The span is floored at 1, so the step per point is span/1000 µs: a span of 50 gives 0.05 µs.
    const uint16_t span = std::max<uint16_t>(1, ReadU16(&setup[EchoSetup::kTimeSpanUs]));
    WriteU16(&setup[EchoSetup::kDenominator], uint16_t(kScaleDenominator));
    WriteU16(&setup[EchoSetup::kNumerator], span);
    return EchoPiece::kPoints;
}

bool CompressionTooLow(const std::array<uint8_t, 128>& setup)
{
    const uint32_t centre = ReadU16(&setup[EchoSetup::kCentreKhz]);
    // Compression c allows centres up to 2500·(c+1) kHz; with c = 1, a 6000 kHz centre is too
    // high.
    return centre > kKhzPerCompressionStep * (uint32_t(setup[EchoSetup::kCompression]) + 1);
}

std::vector<uint8_t> EchoTestResult(const std::array<uint8_t, 128>& setup, const std::array<uint32_t, 5>& settings,
                                    std::mt19937& random)
{
    const uint32_t scale = Bits(settings[0], 21, 2);
    // The signed scale (2) always shows time, even when the domain asks for frequency.
    const bool frequencyDisplay = setup[EchoSetup::kDomain] != 0 && scale != 2;
    const double centreKhz = ReadU16(&setup[EchoSetup::kCentreKhz]);
    // Two gain fields with offsets: bits 9-15 at 70 and bits 27-31 at 20 give 12 dB, about ×3.98.
    const double gainDb = (int(Bits(settings[0], 9, 7)) - 60) + (int(Bits(settings[0], 27, 5)) - 18);
    const double gain = std::pow(10.0, gainDb / 20.0);
    const double displayGain = std::max<uint32_t>(1, Bits(settings[0], 16, 5)) / 4.0;
    // Noise falls with the square root of the averages (bits 0-8, at least 1): 100 averages give
    // 1e-4.
    const double noiseSigma = kNoiseAmplitude / std::sqrt(double(std::max<uint32_t>(1, Bits(settings[0], 0, 9))));
    std::normal_distribution<double> noise(0.0, noiseSigma);
    const int points = EchoPiece::kPoints;

    // Amplitudes relative to full scale, before the scale.
    std::vector<double> amplitude(static_cast<size_t>(points), 0.0);
    std::vector<double> sign(static_cast<size_t>(points), 1.0);
    if (frequencyDisplay) {
        // The transducer's pass band around the centre, from 0 Hz to twice the centre.
        for (int i = 0; i < points; ++i) {
            const double f = i * 2.0 * centreKhz / (points - 1);
            const double x = centreKhz > 0 ? (f - centreKhz) / (0.35 * centreKhz) : 0.0;
            amplitude[size_t(i)] = EchoPiece::kBackWallAmplitude * std::exp(-0.5 * x * x);
        }
    } else {
        const double numerator = ReadU16(&setup[EchoSetup::kNumerator]);
        const double denominator = std::max<uint16_t>(1, ReadU16(&setup[EchoSetup::kDenominator]));
        const double step = numerator / denominator;
        // The 7-bit delay field is centred on 63, so the delay can be negative.
        const double delay = (int(Bits(settings[1], 24, 7)) - 63) * EchoPiece::kDelayStepUs;
        const bool singlePort = Bits(settings[0], 25, 1) != 0;
        const std::vector<Echo> echoes = Echoes(singlePort, centreKhz / 1000.0);
        for (int i = 0; i < points; ++i) {
            // Each point holds the peak of its stretch of time, so that no echo falls
            // between two points however long the span.
            const double t = i * step + delay;
            double sum = 0.0;
            for (const Echo& e : echoes) {
                // d is zero while the echo lies within this point's half step, so the peak is
                // kept.
                const double d = std::max(0.0, std::fabs(t - e.timeUs) - step / 2);
                sum += e.amplitude * std::exp(-0.5 * (d / e.widthUs) * (d / e.widthUs));
            }
            amplitude[size_t(i)] = sum;
            // The carrier's sign at t; only the signed scale uses it.
            sign[size_t(i)] = std::cos(2.0 * kPi * centreKhz / 1000.0 * t) < 0 ? -1.0 : 1.0;
        }
    }

    std::vector<float> levels(static_cast<size_t>(points));
    float top = 0.0f, bottom = -100.0f;
    for (int i = 0; i < points; ++i) {
        // Noise is added before the magnitude, so the levels stay non-negative before the sign is
        // applied.
        const double a = std::fabs(amplitude[size_t(i)] * gain + noise(random));
        switch (scale) {
        case 0: levels[size_t(i)] = float(20.0 * std::log10(std::max(a, 1e-6))); break;
        case 1: levels[size_t(i)] = float(std::min(100.0, 100.0 * a * displayGain)); break;
        default: levels[size_t(i)] = float(std::clamp(100.0 * a * displayGain * sign[size_t(i)], -100.0, 100.0)); break;
        }
    }
    // The top is the peak rounded up to a multiple of 10 dB (0 when no level is positive), and the
    // display spans 100 dB below it.
    if (scale == 0) {
        const float highest = *std::max_element(levels.begin(), levels.end());
        if (highest > 0.0f)
            top = std::ceil(highest / 10.0f) * 10.0f;
        bottom = top - 100.0f;
    } else {
        top = 100.0f;
        bottom = scale == 1 ? 0.0f : -100.0f;
    }
    return EncodeTraceResult(levels, 0, top, bottom);
}

} // namespace sim
