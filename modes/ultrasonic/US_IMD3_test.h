#pragma once
// The nonlinear ultrasound test: the instrument sends one or two tones into the test
// object and measures the spectrum around the tone frequency. The DSP can search the tone
// spacing itself, and each result carries one packed word with the second-harmonic or
// third-order intermodulation level and the nonlinearity coefficient.
#include <array>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "core/CommonSettingsBlock.h"
#include "modes/ultrasonic/US_spana.h"

// The three setup words of this mode (packet bytes 24..35).
namespace ImdSetup {
inline constexpr SettingsField kToneKhz{0, 0, 15};
inline constexpr SettingsField kTestKind{0, 15, 2}; // 0 HD2, 1 IMD3, 2 resonance, 3 response
inline constexpr SettingsField kSpanShift{0, 17, 2};
inline constexpr SettingsField kSpacingKhz{0, 19, 13};
inline constexpr SettingsField kRate{1, 0, 8};
inline constexpr SettingsField kDivider{1, 8, 5};
inline constexpr SettingsField kExponent{2, 0, 5};
inline constexpr SettingsField kRbwCoefficient{2, 5, 2};
inline constexpr SettingsField kSearch{2, 7, 1};
inline constexpr SettingsField kIndexOffset{2, 8, 24};
inline constexpr size_t kBytes = 12;
inline constexpr uint32_t kMaxToneKhz = 32767; // 15 bits
inline constexpr uint32_t kMaxSpacingKhz = 8191; // 13 bits
} // namespace ImdSetup

// The packed result word.
namespace ImdResult {
inline constexpr uint32_t kKindMask = 3;      // 1 third order, 2 search report, 0 or 3 second order
inline constexpr uint32_t kSearching = 1u << 2;
inline constexpr uint32_t kNoResult = 0xFFFFE000u; // and above
} // namespace ImdResult

class US_IMD3_test : public US_spana {
public:
    static constexpr uint8_t kModeId = 2;
    static constexpr int kResultWords = 5; // the result word and four point indices

    US_IMD3_test(MainWindowKeys* mainWindow, DspCommandPacket* packet, std::FILE* debugLog);
    ~US_IMD3_test() override;

    void OnMeasurementStart() override;
    std::string GetMarkerText(int marker, int point) override;
    std::string GetModeName() override;
    void UpdateControlStates() override;
    void InitMarkerSet(std::array<int32_t, 6>& record) override;
    std::string GetResultText() override;
    std::string GetSoftKey4Text() override;
    std::string GetSoftKey12Text() override;
    std::string GetSoftKey13Text() override;
    bool CheckResult(ResultWords result) override;
    bool UpdateStartFrequency(uint32_t centreKhz) override;
    std::string GetStatusText() override;
    // Key 114 tone, key 115 RBW coefficient, key 116 tone spacing, key 118 automatic
    // frequency search, key 119 test kind.
    int OnSoftKey8(std::string& caption) override;
    int OnSoftKey9(std::string& caption) override;
    int OnSoftKey10(std::string& caption) override;
    int OnSoftKey12(std::string& caption) override;
    int OnSoftKey13(std::string& caption) override;
    std::string GetSoftKey1Text() override;
    std::string GetSoftKey9Text() override;
    std::string GetSoftKey10Text() override;
    uint32_t GetCenterFrequency() override;
    void UpdateSpanParameters() override;

    // The lowest tone whose span (the tone shifted by the span shift) covers a kHz for
    // every division of the graph; below it the span is too narrow to draw, down to none.
    uint32_t LowestDrawableToneKhz() const;
    // The text of a result word.
    static std::string ResultWordText(uint32_t word);
    std::optional<uint32_t> LastResultWord() const;

private:
    mutable std::mutex resultMutex_; // the work thread keeps the result, the GUI reads it
    std::optional<uint32_t> lastWord_;
    std::array<int32_t, 4> markerPositions_{-1, -1, -1, -1};
};

TestBase* CreateUsImd3Test(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);
