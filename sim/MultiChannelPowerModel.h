#pragma once
// Multi-channel power of the simulated instrument (mode 15 of the RF analyser): channel
// after channel of the list in the setup area it measures the channel power and the peak
// power over the span and sends the channel's spectrum. The powers come from the fixed
// carriers of the signal model without noise, so that they are known; the spectrum is the
// analyser's trace with its noise. A channel whose peak stands the threshold (setup byte
// 23) above the noise floor of a point triggers, at most once per recording interval
// (setup word 4, ms). Started with command 46, the autonomous recording keeps one spectrum
// record of each triggering channel, in the layout of a "*.spr" record, until command 47
// hands the recording over.
#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace sim {

inline constexpr uint8_t kMultiChannelPowerModeId = 15;
inline constexpr uint8_t kMultiChannelPowerExtraWords = 4;

struct MultiChannelPowerRun {
    uint32_t spanKhz = 10000;
    uint16_t points = 500;
    // kHz per point as a fraction (the RBW the records carry).
    uint32_t spacingNumerator = 20;
    uint32_t spacingDenominator = 1;
    uint8_t next = 0; // the channel of the next result
    std::array<uint32_t, 8> triggers{};
    std::array<int64_t, 8> lastTriggerMs{};
    double SpacingKhz() const { return double(spacingNumerator) / spacingDenominator; }
};

// What the instrument measures on one channel, in hundredths of dBm, and the level a peak
// must pass to trigger, in hundredths of dB.
struct ChannelPowers {
    int16_t channelPower = 0;
    int16_t peakPower = 0;
    int32_t noiseFloor = 0; // of one point
};
ChannelPowers MeasureChannelPowers(const MultiChannelPowerRun& run, uint32_t channelKhz);

// The run of a start: span and points from the setup (span index, RBW row or the fast
// RBW's rate A / (2^(row + shift - 3) x B) x 125 kHz) and the span and RBW tables; the
// point count is written back to setup word 0 (bits 9-27) as the instrument completes it.
MultiChannelPowerRun PlanMultiChannelPower(std::array<uint8_t, 128>& setup, const std::array<uint8_t, 256>& info);

// The channel's spectrum as the instrument sends it.
std::vector<float> MultiChannelSpectrum(const MultiChannelPowerRun& run, uint32_t channelKhz, uint32_t averaging,
                                        std::mt19937& random);

// The next result: the 16-byte channel record, the level window and the trace.
std::vector<uint8_t> MultiChannelPowerResult(MultiChannelPowerRun& run, const std::array<uint8_t, 128>& setup,
                                             int64_t nowMs, std::mt19937& random);

// Where and when a record is taken.
struct RecordStamp {
    uint32_t timeOfDayMs = 0; // UTC
    uint16_t year = 2026;
    uint8_t month = 1, day = 1;
    int32_t latitudeE6 = 37774929;
    int32_t longitudeE6 = -122419416;
    int16_t elevationM = 15;
    uint8_t satellites = 9;
};

// One record of a stored recording: the channel's powers, its spectrum and the trigger
// level, stamped. Its samples are held to what a record can take (1700 words).
std::vector<uint8_t> MakeChannelRecord(const MultiChannelPowerRun& run, uint32_t channelKhz, uint8_t thresholdDb,
                                       const std::vector<float>& levels, const RecordStamp& stamp);

// The instrument's stored recording.
class SpectrumRecording {
public:
    // One record for each channel of the list whose peak triggers.
    void RecordSweep(const MultiChannelPowerRun& run, const std::array<uint8_t, 128>& setup, const RecordStamp& stamp,
                     std::mt19937& random);
    void Add(std::vector<uint8_t> record) { records_.push_back(std::move(record)); }
    size_t Records() const { return records_.size(); }
    // The words all records take (what the device information reports at 0x64).
    uint32_t Words() const;
    // The recording as it is handed over: the count, then the records.
    std::vector<uint8_t> Bytes() const;
    void Clear() { records_.clear(); }

private:
    std::vector<std::vector<uint8_t>> records_;
};

} // namespace sim
