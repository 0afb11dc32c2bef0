#pragma once
// The ultrasonic instrument's oscilloscope: the received voltage against time over a span
// of 1..5000 us. The transmitter can send a tone burst (frequency and cycles); the
// display has a voltage scale, an external attenuation that relabels the voltage axis, a
// delay offset in samples that pans through a captured record, an auto trigger and a
// run/stop control. The instrument reports its trigger state in the settings echo.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/CommonSettingsBlock.h"
#include "core/TestBase.h"

// Packet offsets of the scope's 40-byte setup (packet bytes 24..63).
namespace ScopeSetup {
inline constexpr size_t kSpanUs = 24;        // u16, 1..5000
inline constexpr size_t kTxCycles = 26;      // u8
inline constexpr size_t kMaxTxCycles = 27;   // u8, the instrument's limit for the entry
inline constexpr size_t kRunStop = 28;       // u8: 0 run, 2 stop; after a span change the trigger state
inline constexpr size_t kRateA = 30;         // u16: a sample lasts B / A us
inline constexpr size_t kRateB = 32;         // u16
inline constexpr size_t kMaxVoltage = 36;    // f32, V, 0.1..1000
inline constexpr size_t kTxHz = 40;          // u32, 0: TX off
inline constexpr size_t kGraphSamples = 44;  // u32, samples across the graph's width
inline constexpr size_t kDelay = 48;         // u32, requested delay offset in samples
inline constexpr size_t kMaxDelay = 52;      // u32
inline constexpr size_t kChangeCode = 56;    // u8, sent with command 5
inline constexpr size_t kAttenuation = 57;   // i8, external attenuation in dB
inline constexpr size_t kSize = 40;
inline constexpr size_t kImageOffset = 276;  // this mode's slot in the settings image

inline constexpr uint32_t kMinSpanUs = 1, kMaxSpanUs = 5000;
inline constexpr int kMinTenthsVolt = 1, kMaxTenthsVolt = 10000;
inline constexpr int32_t kMinAttenuation = -30, kMaxAttenuation = 100;

// What a command 5 asks of the instrument.
enum ChangeCode : uint8_t {
    kDelayChange = 1,
    kArmTrigger = 2,
    kVoltageScale = 3,
    kRunStopChange = 5,
    kLeaveWaiting = 6,
};
} // namespace ScopeSetup

// The trigger state the instrument echoes in word 4.
namespace ScopeTrigger {
inline constexpr SettingsField kState{4, 26, 2};
enum : uint8_t { kRunning = 0, kTriggered = 1, kStopped = 2, kWaiting = 3 };
} // namespace ScopeTrigger

class TD_Scope : public TestBase {
public:
    static constexpr uint8_t kModeId = 7;

    TD_Scope(MainWindowKeys* mainWindow, DspCommandPacket* packet, std::FILE* debugLog);

    void OnMeasurementStart() override;
    int ApplySettingsEcho(const CommonSettingsBlock& echo) override;
    std::string GetMarkerText(int marker, int point) override;
    std::string GetDeltaMarkerText(int first, int second) override;
    std::string GetModeName() override;
    void UpdateControlStates() override;
    bool OnHorizontalDrag(int distance) override;
    bool OnVerticalDrag(int distance) override;
    int FindPeak(int from, int count) override;
    void DrawTraces(CDC* dc, CPen* const* pens, int colourIndex) override;
    void DrawFrequencyAxis(CDC* dc, int colourIndex) override;
    void DrawLevelAxis(CDC* dc, bool secondGraph, int colourIndex) override;
    bool CheckResult(ResultWords result) override;
    std::string GetStatusText() override;
    // Keys 107 voltage scale, 108 external attenuation, 111 auto trigger.
    int OnSoftKey1(std::string& caption) override;
    int OnSoftKey2(std::string& caption) override;
    int OnSoftKey5(std::string& caption) override;
    std::string GetSoftKey1Text() override;
    std::string GetSoftKey2Text() override;
    std::string GetSoftKey5Text() override;
    // Keys 114 time span, 115 run/stop, 116 delay offset, 118 TX frequency, 119 TX cycles.
    int OnSoftKey8(std::string& caption) override;
    int OnSoftKey9(std::string& caption) override;
    int OnSoftKey10(std::string& caption) override;
    int OnSoftKey12(std::string& caption) override;
    int OnSoftKey13(std::string& caption) override;
    std::string GetSoftKey8Text() override;
    std::string GetSoftKey9Text() override;
    std::string GetSoftKey10Text() override;
    std::string GetSoftKey12Text() override;
    std::string GetSoftKey13Text() override;

    // Time per division (tenths of us), volts per count, us per sample, the external
    // attenuation and its gain, all from the setup.
    virtual void UpdateScales();

    uint8_t TriggerState() const { return triggerState_.load(); }
    int32_t DelayOffset() const { return delayOffset_.load(); }
    int32_t Attenuation() const { return attenuation_.load(); }
    float AttenuationGain() const { return attenuationGain_.load(); }
    float VoltsPerCount() const { return voltsPerCount_.load(); }
    float UsPerSample() const { return usPerSample_.load(); }
    int32_t TimePerDivisionTenths() const { return timePerDivision_.load(); }
    int32_t SpanChangeCount() const { return spanChangeCount_.load(); }
    float MaxVoltage() const;
    uint32_t SpanUs() const;
    uint32_t TxHz() const;
    // The largest TX frequency in kHz the instrument's sample rate allows (a quarter of it).
    uint32_t MaxTxKhz() const;
    // The labels beside and under the graph, top to bottom and left to right.
    std::vector<std::string> LevelLabelTexts() const;
    std::vector<std::string> TimeLabelTexts() const;

private:
    // Queues command 5 with the change code in the setup's code byte; the byte is the
    // command's own, so that later starts do not carry it.
    void SendChange(uint8_t code);
    // Key 111's caption and whether it can be pressed, for the present trigger state.
    void RefreshTriggerKey();
    void SetDelay(int32_t samples);
    static bool TriggerKeyUsable(uint8_t state) { return state != ScopeTrigger::kTriggered; }

    std::atomic<int32_t> delayOffset_ = 0;
    std::atomic<int32_t> attenuation_ = 0;
    std::atomic<int32_t> timePerDivision_ = 0;
    std::atomic<int32_t> spanChangeCount_ = 0;
    std::atomic<float> attenuationGain_ = 1.0f;
    std::atomic<float> voltsPerCount_ = 0.0f;
    std::atomic<float> usPerSample_ = 0.0f;
    std::atomic<uint8_t> triggerState_ = ScopeTrigger::kRunning;
    // Key 111 lays the two held traces flat; the paint does it, under the traces' lock.
    std::atomic<bool> flattenHeldTraces_ = false;
};

TestBase* CreateTdScope(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);
