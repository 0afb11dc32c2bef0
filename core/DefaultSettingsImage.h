#pragma once
// The operator's settings of all modes in one 748-byte block (187 little-endian words),
// kept byte for byte in "cfg\defaultsettings.cfg". Bytes that no reader names are kept
// as they were loaded.
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/CommonSettingsBlock.h"

class DefaultSettingsImage {
public:
    static constexpr size_t kSize = 748;
    static constexpr size_t kWords = kSize / 4;
    static constexpr size_t kTemplateOffset = 0;           // CommonSettingsBlock template
    static constexpr size_t kLanguageOffset = 20;          // 0 English, 1 Chinese
    static constexpr size_t kVariantOffset = 21;           // variant that wrote the file
    static constexpr size_t kTechnologyOffset = 22;        // technology of the channel lists
    static constexpr size_t kSpectrumSettingsOffset = 24;  // 5 words
    static constexpr size_t kModeStoreOffset = 44;         // per-mode settings, to 475
    static constexpr size_t kLatestChannelListsOffset = 476;
    static constexpr size_t kChannelListSize = 64;
    static constexpr size_t kChannelListCount = 4;
    static constexpr size_t kRecordSecondsOffset = 732;    // u16 seconds to record
    static constexpr size_t kReplayIntervalOffset = 734;   // u16 ms
    static constexpr size_t kAveragingOffset = 736;        // u16
    static constexpr size_t kMagicOffset = 738;            // u16
    static constexpr size_t kWaveSpeedOffset = 740;        // u16
    static constexpr size_t kChecksumOffset = 744;         // u32, sum of words 0..185
    static constexpr uint16_t kMagic = 0x264B;             // 9803

    std::array<uint8_t, kSize> bytes{};

    void Clear() { bytes.fill(0); }
    uint32_t Word(size_t index) const;
    void SetWord(size_t index, uint32_t value);
    uint16_t U16(size_t offset) const;
    void SetU16(size_t offset, uint16_t value);

    CommonSettingsBlock Template() const;
    void SetTemplate(const CommonSettingsBlock& settings);

    // Sum of words 0..185 with wrap-around.
    uint32_t ComputeChecksum() const;
};

extern DefaultSettingsImage g_defaultSettings;
// 1 when the image was accepted from the settings file in this run.
extern uint8_t g_settingsLoaded;

// Factory defaults of the template and the mode slots for the variant, for a run without
// a valid settings file.
void InitDspSettingsDefaults(uint8_t variant);

// The tone and tone spacing (kHz) the nonlinear ultrasound test last ran with; its factory
// setup is built from them.
extern uint16_t g_imdToneKhz;
extern uint16_t g_imdSpacingKhz;
