// The analyser's read-outs: marker and delta-marker texts, and the signal types the
// instrument detects, carried in the first two words of every result.
#include <array>
#include <cmath>

#include "core/DspCommandPacket.h"
#include "core/InstrumentVariant.h"
#include "core/SpectrumSetupFields.h"
#include "core/TextFormat.h"
#include "modes/spectrum/PointRatio.h"
#include "modes/spectrum/SPANA_Test.h"

namespace {
// Names of the detection codes; codes past the table are not shown.
constexpr std::array<const char*, 29> DetectedSignalTypeNames = {
    "CW",      "ASK2",  "ASK4",    "BPSK",    "QPSK", "OQPSK", "Unknown", "FSK2",     "FSK4",    "FSK8",
    "QAM",     "FM",    "AM",      "PI4QPSK", "NN",   "4G_FD", "4G_TD",   "NB_IoT",   "5G_A",    "5G_B",
    "5G_C_FD", "5G_C_TD", "5G_D",  "5G_E",    "WiFi", "GSM",   "UAV",     "BSCAN-FD", "BSCAN-TD",
};

// Word 0 of a result: bits 0-1 record/replay state, bit 2 detection valid, bit 3 a
// detection result present, then four 7-bit detection codes from bit 4.
constexpr uint32_t kRecordStateBits = 3u;
constexpr uint32_t kDetectionValid = 1u << 2;
constexpr uint32_t kDetectionPresent = 1u << 3;
// Word 1 holds the replay trace count or the detections' probabilities.
constexpr size_t kRecordWords = 2;
constexpr int kDetections = 4;
} // namespace

namespace {
// Level of a trace point in hundredths of a dB: the live trace, or in three-trace mode
// with the maximum shown, the maximum hold.
bool ShownValue(const std::vector<int16_t>& decoded, const std::vector<int16_t>& maximum, bool showMaximum,
                int points, int point, int& value)
{
    if (point < 0 || point >= points)
        return false;
    const std::vector<int16_t>& trace = showMaximum ? maximum : decoded;
    if (size_t(point) >= trace.size())
        return false;
    value = trace[size_t(point)];
    return true;
}
} // namespace

std::string SPANA_Test::GetMarkerText(int marker, int point)
{
    int value = 0;
    const bool showMaximum = shownTrace_ == 1 && traceMode_ == kMaxMinHold;
    if (!ShownValue(decoded_, holdMaximum_, showMaximum, points_, point, value))
        return {};
    const CommonSettingsBlock own = OwnSettings();
    const int setupPoints = int(packet_->SetupSetting(SpectrumSetup::kPointCount));
    const double offsetKhz = PointRatio{ratioNumerator_, ratioDenominator_}.OffsetKhz(point, setupPoints);
    const double mhz = own.Get(Settings::kCenterFrequency100Hz) * 0.0001 +
                       (own.Get(Settings::kCenterFrequencyKhz) + offsetKhz) * 0.001;
    const double level = value * 0.01;
    if (own.Get(Settings::kDisplayMode) != 0)
        return FormatText("M%d: %.1f @ %.6fMHz", marker + 1, level, mhz);
    if (levelUnitState_ == 2)
        return FormatText("M%d: %.1fdBuV/m @ %.6fMHz", marker + 1, level + levelOffset_, mhz);
    return FormatText("M%d: %.1fdBm @ %.6fMHz", marker + 1, level, mhz);
}

std::string SPANA_Test::GetDeltaMarkerText(int first, int second)
{
    int a = 0, b = 0;
    const bool showMaximum = shownTrace_ == 1 && traceMode_ == kMaxMinHold;
    if (!ShownValue(decoded_, holdMaximum_, showMaximum, points_, first, a) ||
        !ShownValue(decoded_, holdMaximum_, showMaximum, points_, second, b))
        return {};
    const double dfKhz = PointRatio{ratioNumerator_, ratioDenominator_}.Khz(second - first);
    const double dy = (b - a) * 0.01;
    std::string text = std::fabs(dfKhz) >= 1000.0 ? FormatText("df: %.3f MHz; dy: %.1f", dfKhz / 1000.0, dy)
                                                   : FormatText("df: %.3f kHz; dy: %.1f", dfKhz, dy);
    if (OwnSettings().Get(Settings::kDisplayMode) == 0)
        text += " dB";
    return text;
}

bool SPANA_Test::CheckResult(ResultWords result)
{
    // The record and detection words are the result's first two extra words. A result
    // that announced fewer starts with its level window: those bits say nothing of a
    // recording or a detection, so the result reports neither.
    if (extraWords_ < kRecordWords || result.size() < kRecordWords) {
        detectionValid_ = false;
        lastWord0_ = 0;
        recordWord1_ = 0;
        return true;
    }
    const uint32_t word0 = result[0], word1 = result[1];
    if (word0 & kDetectionPresent)
        detectionWords_ = uint64_t(word0) | (uint64_t(word1) << 32);
    const uint32_t recordState = word0 & kRecordStateBits;
    detectionValid_ = (word0 & kDetectionValid) != 0 && recordState == 0;
    // The record/replay state goes to the main window's status line, with the replay
    // index and trace count while it is nonzero.
    recordWord1_ = recordState == 0 ? 0u : word1;
    lastWord0_ = word0;
    return true;
}

namespace {
constexpr uint8_t kAnalyserModeId = 0;
}

// The analyser whose instrument detects modulations shows a line per detected signal.
int SPANA_Test::ResultTextLines() const
{
    const bool detecting = variant_ != InstrumentVariant::kHxt && packet_->ModeId() == kAnalyserModeId &&
                           packet_->SetupSetting(SpectrumSetup::kModDetAvailable) != 0;
    return detecting ? kDetections : 1;
}

std::string SPANA_Test::GetResultText()
{
    if (!detectionValid_.load() || !(lastWord0_.load() & kDetectionPresent))
        return resultText_;
    const uint64_t words = detectionWords_.load();
    const uint32_t word0 = uint32_t(words), word1 = uint32_t(words >> 32);
    std::string text;
    for (int i = 0; i < kDetections; ++i) {
        const uint32_t probability = (word1 >> (8 * i)) & 0xFF;
        if (probability == 0)
            break;
        const uint32_t code = (word0 >> (4 + 7 * i)) & 0x7F;
        if (code < DetectedSignalTypeNames.size())
            text += std::string(DetectedSignalTypeNames[code]) + FormatText(", Prob=%u%%\n", probability);
    }
    return text + resultText_;
}
