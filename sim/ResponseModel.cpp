/*
 * Simulates the response and deconvolution tests. PlanResponse forces the sampling terms into the
 * setup and derives a ResponseRun: its step, point count and centred analysis window.
 * ResponseResult either samples ResponseAmplitude with gains, noise and display scaling, or, once
 * the deconvolution calibration is in state 3, draws a flat deconvolved trace. It then encodes the
 * trace and, for deconvolution, overwrites the first six words with DeconvolutionRecordWords.
 * DeconvolutionCalibration advances its state through Apply on actions and OnResult after each
 * result it is told of.
 */
#include "sim/ResponseModel.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/ByteOrder.h"
#include "sim/SignalModel.h"

namespace sim {
namespace {
constexpr double kNoiseAmplitude = 1e-3; // -60 dB at one average
// A 102-unit window: 0.4 units per byte, so that whole decibels and percents come back
// as they were sent.
constexpr float kWindowDepth = 102.0f;

uint32_t Bits(uint32_t word, int shift, int width) { return (word >> shift) & ((1u << width) - 1u); }

// Round trip at the wave speed. For example, 10 mm gives 2 x 10 x 1000 / 5893, about 3.39 us.
double EchoTimeUs(double depthMm) { return 2.0 * depthMm * 1000.0 / ResponsePiece::kWaveSpeedMps; }

// Amplitude (relative to full scale) of the impulse response at time t, each point
// holding the peak of its stretch of `step` us so that no echo falls between points.
double ImpulseResponse(double t, double step)
{
    using namespace ResponsePiece;
    // 0.25 / 5 MHz gives 0.05 us.
    const double width = 0.25 / (kTransducerKhz / 1000.0); // about one cycle
    double sum = 0.0, amplitude = kBackWallAmplitude;
    // Each repeat halves the amplitude, and the loop stops once the amplitude reaches one tenth of
    // the noise amplitude. That leaves 13 echoes: amplitudes 0.5 down to about 1.2e-4.
    for (int k = 1; amplitude > kNoiseAmplitude / 10; ++k, amplitude *= 0.5) {
        // Within half a step of an echo's time, d is 0, so the point carries the echo's full
        // amplitude.
        const double d = std::max(0.0, std::fabs(t - EchoTimeUs(k * kThicknessMm)) - step / 2);
        sum += amplitude * std::exp(-0.5 * (d / width) * (d / width));
    }
    return sum;
}

double PassBand(double khz)
{
    using namespace ResponsePiece;
    const double x = (khz - kTransducerKhz) / kBandSigmaKhz;
    // Example: 5000 kHz gives 0.5 (-6 dB), and 6750 kHz, one width off, gives about 0.30.
    return kBackWallAmplitude * std::exp(-0.5 * x * x);
}
} // namespace

double ResponseAmplitude(bool timeDomain, double x, double step)
{
    return timeDomain ? ImpulseResponse(x, step) : PassBand(x);
}

void DeconvolutionCalibration::Apply(uint8_t action)
{
    switch (action) {
    case kStartOrCancel:
        // A calibration under way is cancelled; otherwise a new one starts.
        state_ = state_ == 1 || state_ == 2 ? 0 : 1;
        results_ = 0;
        break;
    case kReadFromFlash:
        if (flashHolds_)
            state_ = 3;
        break;
    case kSaveToFlash:
        // Only a finished calibration can be saved, and reading it back works only while the flash
        // holds one.
        if (state_ == 3) {
            flashHolds_ = true;
            ++saves_;
        }
        break;
    default: break;
    }
}

void DeconvolutionCalibration::OnResult()
{
    if (state_ != 1 && state_ != 2)
        return;
    // After 20 results in state 1, the state moves to 2, and after 20 more it moves to 3,
    // calibrated.
    if (++results_ >= ResponsePiece::kResultsPerCalibrationStep) {
        results_ = 0;
        ++state_;
    }
}

ResponseRun PlanResponse(std::array<uint8_t, 128>& setup, bool deconvolution)
{
    using namespace ResponsePiece;
    using namespace ResponseSetupBytes;
    // Compressions above 2 count as 2, so the divider is 1, 2 or 4.
    const uint8_t compression = std::min<uint8_t>(setup[kCompression], 2);
    setup[kRate] = kOwnRate;
    setup[kDivider] = uint8_t(1u << compression);
    setup[kExponent] = kOwnExponent;
    setup[kFirstPoint] = 0;
    ResponseRun run;
    run.deconvolution = deconvolution;
    run.timeDomain = setup[kDomain] != 0;
    run.centreKhz = ReadU16(&setup[kCentreKhz]);
    double points;
    if (run.timeDomain) {
        // Example: with divider 1, a time point is 2 / 100 = 0.02 us, and a span byte of 5 (50 us)
        // gives 2500 points. A span byte of 0 counts as 10 us.
        run.step = 2.0 * setup[kDivider] / setup[kRate];
        points = std::round(std::max<uint8_t>(setup[kTimeSpanTens], 1) * 10.0 / run.step);
    } else {
        run.step = setup[kRate] * 1000.0 / (setup[kDivider] * std::ldexp(1.0, setup[kExponent]));
        // Example: with divider 1, the step is 100000 / 8192, about 12.21 kHz. A centre of 5000
        // kHz then gives floor(819.2) + 1, which is 820 points spanning 0 to 10 MHz.
        points = std::floor(2.0 * run.centreKhz / run.step) + 1;
    }
    run.points = uint16_t(std::clamp<double>(points, 2.0, kMaxPoints));
    const uint32_t share = std::clamp<uint32_t>(setup[kRelativeSpan], 10, 90);
    // The share is held to 10-90 %, and the window is centred. For example, 820 points at 50 %
    // give length 410 and start 205.
    run.windowLength = run.points * share / 100;
    run.windowStart = (run.points - run.windowLength) / 2;
    return run;
}

std::array<uint32_t, 6> DeconvolutionRecordWords(const ResponseRun& run, uint8_t state, bool linear,
                                                 uint8_t relativeSpan)
{
    using namespace ResponsePiece;
    std::array<uint32_t, 6> w{};
    const bool calibrated = state == 3;
    // Word 0 packs the state in bits 0-3, the window start in bits 4-17 and its length in bits
    // 18-31. Until calibrated, the other five words stay 0.
    w[0] = (state & 0xFu) | ((run.windowStart & 0x3FFFu) << 4) | ((run.windowLength & 0x3FFFu) << 18);
    if (!calibrated)
        return w;
    w[1] = std::bit_cast<uint32_t>(kCorrelation);
    w[2] = std::bit_cast<uint32_t>(kErrorVector);
    const int16_t inside = linear ? kInsidePercent : kInsideDb;
    const int16_t outside = linear ? kOutsidePercent : kOutsideDb;
    // Packs the low value into the low 16 bits and the high value into the high 16 bits, as
    // two's-complement i16s.
    auto pair = [](int16_t low, int16_t high) { return uint32_t(uint16_t(low)) | (uint32_t(uint16_t(high)) << 16); };
    w[3] = pair(outside, inside);
    w[4] = pair(outside, int16_t(relativeSpan));
    w[5] = pair(50, 0);
    return w;
}

std::vector<uint8_t> ResponseResult(const ResponseRun& run, const std::array<uint8_t, 128>& setup,
                                    const std::array<uint32_t, 5>& settings, uint8_t calibrationState,
                                    std::mt19937& random)
{
    using namespace ResponsePiece;
    const bool linear = Bits(settings[0], 21, 2) != 0;
    // The gain in dB is (settings word 0, bits 9-15, minus 60) plus (bits 27-31 minus 18). The
    // linear display gain is bits 16-20 over 4, with 0 treated as 1.
    const double gainDb = (int(Bits(settings[0], 9, 7)) - 60) + (int(Bits(settings[0], 27, 5)) - 18);
    const double gain = std::pow(10.0, gainDb / 20.0);
    const double displayGain = std::max<uint32_t>(1, Bits(settings[0], 16, 5)) / 4.0;
    const double averaging = std::max<uint32_t>(1, Bits(settings[0], 0, 9));
    std::normal_distribution<double> noise(0.0, kNoiseAmplitude / std::sqrt(averaging));
    const size_t n = run.points;
    std::vector<float> levels(n);
    const bool deconvolved = run.deconvolution && calibrationState == 3;
    if (deconvolved) {
        // The deconvolved response: flat inside the window, at the floor outside, in the
        // display's units whatever the gains.
        const double inside = linear ? kInsidePercent * 0.01 : kInsideDb * 0.01;
        const double outside = linear ? kOutsidePercent * 0.01 : kOutsideDb * 0.01;
        std::normal_distribution<double> ripple(0.0, 0.1);
        for (size_t i = 0; i < n; ++i) {
            // Both ends are included, so windowLength + 1 points read as inside.
            const bool in = i >= run.windowStart && i <= run.windowStart + run.windowLength;
            levels[i] = float((in ? inside : outside) + ripple(random));
        }
    } else {
        for (size_t i = 0; i < n; ++i) {
            const double x = i * run.step;
            const double a = ResponseAmplitude(run.timeDomain, x, run.step);
            const double v = std::fabs(a * gain + noise(random));
            levels[i] = linear ? float(std::min(100.0, 100.0 * v * displayGain))
                               : float(20.0 * std::log10(std::max(v, 1e-6)));
        }
    }
    float top = linear ? kWindowDepth : 0.0f;
    if (!linear) {
        const float highest = *std::max_element(levels.begin(), levels.end());
        // The dB window's top is 0 unless some level is above it, in which case it is rounded up
        // to the next 10 dB. For example, a peak of 3.2 gives a window from 10 down to -92. Linear
        // windows run from 102 down to 0.
        if (highest > 0.0f)
            top = std::ceil(highest / 10.0f) * 10.0f;
    }
    const uint8_t extraWords = run.deconvolution ? 6 : 0;
    std::vector<uint8_t> result = EncodeTraceResult(levels, extraWords, top, top - kWindowDepth);
    if (run.deconvolution) {
        const auto words = DeconvolutionRecordWords(run, calibrationState, linear,
                                                    setup[ResponseSetupBytes::kRelativeSpan]);
        for (size_t k = 0; k < words.size(); ++k)
            WriteU32(&result[4 * k], words[k]);
    }
    return result;
}

} // namespace sim
