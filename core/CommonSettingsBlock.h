#pragma once
// The five packed settings words w0..w4 that every command packet carries (bytes 4..23)
// and every reply echoes. Callers name a field; the shifts and masks live here only.
#include <array>
#include <cstdint>

struct SettingsField {
    uint8_t word;  // 0..4
    uint8_t shift; // lowest bit
    uint8_t width; // bits

    constexpr uint32_t Mask() const { return (width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u)) << shift; }
    constexpr uint32_t Extract(uint32_t w) const { return (w & Mask()) >> shift; }
    constexpr uint32_t Insert(uint32_t w, uint32_t value) const { return (w & ~Mask()) | ((value << shift) & Mask()); }
};

namespace Settings {
// w0
inline constexpr SettingsField kAveragingCount{0, 0, 9};   // 1..511
inline constexpr SettingsField kReceiverGainCode{0, 9, 7}; // gain in dB + 60
inline constexpr SettingsField kDigitalGain{0, 16, 5};     // 0..30
inline constexpr SettingsField kDisplayMode{0, 21, 2};     // nonzero: linear / IQ amplitude
inline constexpr SettingsField kStartClearedBits{0, 23, 2};
inline constexpr SettingsField kStartClearedBit26{0, 26, 1};
inline constexpr SettingsField kModeFamilyBits{0, 27, 5};  // HXT: TX settings group
inline constexpr SettingsField kVkaFamilyBits{0, 27, 4};   // VKA: cleared in the factory defaults
// w1
inline constexpr SettingsField kCenterFrequencyKhz{1, 0, 28};
inline constexpr SettingsField kCenterFrequency100Hz{1, 28, 4};
inline constexpr SettingsField kHxtTxSettings{1, 0, 24};   // HXT: TX pause unit in us
inline constexpr SettingsField kHxtReceiverBits{1, 24, 6};  // HXT: all set at mode start
inline constexpr SettingsField kHxtReceiverBit30{1, 30, 1}; // HXT: cleared at mode start
// w2
inline constexpr SettingsField kInstrumentState{2, 0, 23}; // traces per second and battery
inline constexpr SettingsField kTraceRate{2, 0, 14};       // traces per second
inline constexpr SettingsField kBatteryMinutes{2, 14, 9};  // all ones at mode start
inline constexpr SettingsField kDspEventCode{2, 23, 5};    // 12 = stop request
inline constexpr SettingsField kDspEventCounter{2, 28, 4};
// w3
inline constexpr SettingsField kGainOption{3, 1, 1};
inline constexpr SettingsField kIqNeedsFullBand{3, 3, 1};  // IQ capture only in the full-band span
inline constexpr SettingsField kGainOffsetCode{3, 4, 7};   // offset + 64
inline constexpr SettingsField kAudioOn{3, 11, 1};
inline constexpr SettingsField kStorageOptions{3, 24, 2};  // nonzero: the instrument has a hard drive
inline constexpr SettingsField kContinuousIqRunning{3, 26, 1};
inline constexpr SettingsField kAdcState{3, 27, 2};        // nonzero at start disables keys 115-119
inline constexpr SettingsField kLargeReceiveBuffer{3, 30, 1};
inline constexpr SettingsField kIqCapturePossible{3, 30, 1}; // the same bit: room for IQ blocks
// w4
inline constexpr SettingsField kReferenceState{4, 0, 4};
inline constexpr SettingsField kGraphInputIgnored{4, 16, 1};
inline constexpr SettingsField kEffectiveSpanCode{4, 18, 4}; // E: E x 2 + 80 percent of the band
inline constexpr uint32_t kHighestEffectiveSpanCode = 10;       // 100 percent
inline constexpr SettingsField kHxtTxPauseCycles{4, 18, 8};
inline constexpr SettingsField kDirectionalAntennaAddress{4, 22, 4}; // VKA
inline constexpr SettingsField kAcpMeasureMode{4, 27, 1};
inline constexpr SettingsField kResultsRedirected{4, 28, 1};
} // namespace Settings

struct CommonSettingsBlock {
    static constexpr int kWords = 5;
    static constexpr int kBytes = 20;

    std::array<uint32_t, kWords> w{};

    uint32_t Get(SettingsField f) const { return f.Extract(w[f.word]); }
    void Set(SettingsField f, uint32_t value) { w[f.word] = f.Insert(w[f.word], value); }

    static CommonSettingsBlock FromBytes(const uint8_t* bytes);
    void ToBytes(uint8_t* bytes) const;

    bool operator==(const CommonSettingsBlock&) const = default;
};
