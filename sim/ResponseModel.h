#pragma once
// The response and deconvolution tests as the simulated ultrasonic instrument measures
// them: a broadband transducer centred at 5 MHz on a steel plate 10 mm thick. In the
// frequency domain the result is the transducer's pass band as the plate's first echo
// carries it; in the time domain the impulse response, the plate's back-wall echoes at
// the round-trip times of their depths. The deconvolution test adds a calibration the
// instrument runs through its states, after which each result is the deconvolved
// response with its correlation figure, error-vector magnitude and reference levels.
#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace sim {

namespace ResponsePiece {
inline constexpr double kWaveSpeedMps = 5893.0; // steel-1020, the GUI's factory speed
inline constexpr double kThicknessMm = 10.0;    // the back wall, repeated at multiples
inline constexpr double kTransducerKhz = 5000.0;
inline constexpr double kBandSigmaKhz = 1750.0;   // the pass band's Gaussian width
inline constexpr double kBackWallAmplitude = 0.5; // -6 dB; each repeat 6 dB lower
// The instrument's sampling: R 100 over F = 2^compression, so one time point is
// 2F / R us (0.02 us uncompressed); spectra have points R x 1000 / (F x 2^13) kHz apart.
inline constexpr uint8_t kOwnRate = 100, kOwnExponent = 13;
inline constexpr uint32_t kMaxPoints = 16384;
// Results in each of the calibration's two working states.
inline constexpr int kResultsPerCalibrationStep = 20;
// The deconvolved response in the display's units (hundredths of dB, or of a percent in
// the linear scales): inside the analysis window and outside it.
inline constexpr int16_t kInsideDb = -600, kOutsideDb = -4000;
inline constexpr int16_t kInsidePercent = 5000, kOutsidePercent = 100;
inline constexpr float kCorrelation = 0.9812f, kErrorVector = 0.0275f;
} // namespace ResponsePiece

// Offsets of the response setup from the setup's start (packet byte 24).
namespace ResponseSetupBytes {
inline constexpr size_t kCentreKhz = 0; // u16
inline constexpr size_t kRate = 4;
inline constexpr size_t kDivider = 5;
inline constexpr size_t kExponent = 6;
inline constexpr size_t kCompression = 7;
inline constexpr size_t kDomain = 8;       // 0 frequency, 1 time
inline constexpr size_t kTimeSpanTens = 9; // 10 us units
inline constexpr size_t kFirstPoint = 11;
inline constexpr size_t kAction = 12;
inline constexpr size_t kRelativeSpan = 13; // percent
} // namespace ResponseSetupBytes

struct ResponseRun {
    bool timeDomain = false;
    bool deconvolution = false;
    double step = 1;       // kHz (frequency) or us (time) per point
    double centreKhz = 0;  // the display's centre: it spans 0 .. twice this
    uint16_t points = 2;
    uint32_t windowStart = 0, windowLength = 0; // the analysis window (deconvolution)
};

// The calibration of the deconvolution test: 0 none, 1 and 2 working, 3 calibrated. Its
// flash holds a calibration from the start.
class DeconvolutionCalibration {
public:
    static constexpr uint8_t kStartOrCancel = 52, kReadFromFlash = 84, kSaveToFlash = 69;

    void Apply(uint8_t action);
    // One result went out: a calibration under way moves on.
    void OnResult();
    uint8_t State() const { return state_; }
    int SavesToFlash() const { return saves_; }

private:
    uint8_t state_ = 0;
    int results_ = 0;
    bool flashHolds_ = true;
    int saves_ = 0;
};

// Completes the setup at a start as the instrument does (rate, divider from the
// compression, exponent, first point 0) and plans the results.
ResponseRun PlanResponse(std::array<uint8_t, 128>& setup, bool deconvolution);

// The extra words of the deconvolution record: word 0 state and window, R, EVM, and six
// i16 reference levels (before, inside and after the window, then the window's share in
// percent, the inside ripple and 0).
std::array<uint32_t, 6> DeconvolutionRecordWords(const ResponseRun& run, uint8_t state, bool linear,
                                                 uint8_t relativeSpan);

// The response's amplitude (relative to full scale, before the gains) at x kHz in the
// frequency domain or x us in the time domain, where one point spans `step`.
double ResponseAmplitude(bool timeDomain, double x, double step);

// One result: the record (deconvolution) and one trace, with the instrument's settings
// words (gains, display scale, averaging).
std::vector<uint8_t> ResponseResult(const ResponseRun& run, const std::array<uint8_t, 128>& setup,
                                    const std::array<uint32_t, 5>& settings, uint8_t calibrationState,
                                    std::mt19937& random);

} // namespace sim
