#pragma once
// Multi-channel power: the instrument measures, channel after channel of a channel list,
// the channel power and the peak power and sends the spectrum of the channel. The mode
// shows the powers in a table at the top (one row per channel) and the current channel's
// spectrum below, with the trigger level as a flat second trace. The instrument can record
// spectra by itself whenever a channel rises a threshold above the noise floor; the
// recording comes back as a "*.spr" file, which the replay key plays record by record in
// place of the live spectrum.
//
// ModeSetupArea (64 bytes, shared with the channel list: technology byte 20, count byte
// 22, channels u32[8] at 24..55): word 0 span index (bits 0-3), point count (9-27), fast
// RBW flag (28) and RBW row (29-31); word 1 the fast RBW's rate factors B (bits 11-20) and
// A (21-30); word 2 the fast RBW's shift (bits 0-4) and the averaging exponent (25-27);
// word 4 the minimum recording interval in ms; byte 23 the trigger threshold in dB above
// the noise floor.
//
// Threads: results, and the replayed records that stand in for them, are decoded on the
// work thread; keys and drawing run on the GUI thread. The replay state and the ratios the
// captions read are atomics; the table is held under the family's table lock.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/SpectrumRecordFile.h"
#include "modes/cellular/ChScan_Test.h"

// The per-channel record at the start of each result.
namespace ChannelPowerRecord {
inline constexpr size_t kTriggerCode = 3;   // u8: trigger level = code x 100 - 18000
inline constexpr size_t kChannelPower = 4;  // i16, hundredths of dBm
inline constexpr size_t kPeakPower = 6;     // i16
inline constexpr size_t kTriggerCount = 8;  // u32
inline constexpr size_t kChannelIndex = 12; // u16
inline constexpr size_t kWords = 4;
} // namespace ChannelPowerRecord

namespace MultiChannelSetup {
inline constexpr SettingsField kSpanIndex{0, 0, 4};
inline constexpr SettingsField kSpanExtra{0, 6, 3};
inline constexpr SettingsField kHalfPoints{0, 10, 18};
inline constexpr SettingsField kPointCount{0, 9, 19};
inline constexpr SettingsField kRbwCode{0, 28, 4};
inline constexpr SettingsField kFastRbw{0, 28, 1};
inline constexpr SettingsField kRbwRow{0, 29, 3};
inline constexpr SettingsField kRateB{1, 11, 10};
inline constexpr SettingsField kRateA{1, 21, 10};
inline constexpr SettingsField kShift{2, 0, 5};
inline constexpr SettingsField kAveragingExponent{2, 25, 3};
inline constexpr SettingsField kRecordIntervalMs{4, 0, 32};
inline constexpr size_t kThresholdByte = 23;
} // namespace MultiChannelSetup

class MCHPWR_test : public ChScan_Test {
public:
    static constexpr uint8_t kModeId = 15;
    static constexpr int kColumns = 4;
    static constexpr int kRows = 9; // the header row and eight channels
    static constexpr int kSecondGraphShare = 31;
    static constexpr int kDivisions = 10;
    static constexpr size_t kSetupImageOffset = 412;

    MCHPWR_test(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);

    void Destroy() override;
    void OnMeasurementStart() override;
    int ApplySettingsEcho(const CommonSettingsBlock& echo) override;
    std::string GetMarkerText(int marker, int point) override;
    std::string GetDeltaMarkerText(int first, int second) override;
    std::string GetModeName() override;
    void UpdateControlStates() override;
    int GetSecondGraphShare() override;
    void BuildGraticule() override;
    // A tap on a channel's row edits that channel (an empty row adds one at the end); a
    // tap on the header row, or during a replay, does nothing.
    void OnGraphClick(int point, int y) override;
    void OnStopRestart() override;
    void DrawFrequencyAxis(CDC* dc, int colourIndex) override;
    int OnSoftKey3(std::string& caption) override;
    std::string GetSoftKey3Text() override;
    int OnSoftKey5(std::string& caption) override;
    std::string GetSoftKey5Text() override;
    int OnSoftKey11(std::string& caption) override;
    std::string GetSoftKey11Text() override;
    std::string GetSoftKey12Text() override;
    int OnSoftKey12(std::string& caption) override;
    std::string GetSoftKey13Text() override;
    int OnSoftKey13(std::string& caption) override;
    bool CheckResult(ResultWords result) override;
    const int16_t* DecodeTrace(ResultWords result) override;
    std::string GetStatusText() override;
    int OnSoftKey9(std::string& caption) override;
    int OnSoftKey10(std::string& caption) override;
    std::string GetSoftKey9Text() override;
    std::string GetSoftKey10Text() override;
    void OnTraceDecoded(int16_t* values) override;
    // The span from the instrument's span table and the kHz per point from the RBW choice.
    virtual void UpdateSpanParameters();

    // Replays the "*.spr" file at `path` (as the system writes names) when its first record
    // fits the span and RBW; empty on success, else the reason, and the replay stays off.
    std::string StartReplay(const std::string& path);
    // Reads record `index` of an open "*.spr" file and applies it: with `check`, a record
    // of another span or RBW is refused and an accepted one brings its span and RBW;
    // without, the span and RBW stay. Empty on success, else the reason.
    std::string ApplyRecordFrom(std::FILE* file, uint32_t index, bool check);

    // The local date and time texts of a record ("%u-%u-%u"), eight hours ahead of UTC.
    static std::pair<std::string, std::string> LocalDateTime(const SpectrumRecord& record);

    // What tests and the picture read.
    bool Replaying() const { return replaying_.load(); }
    uint32_t ReplayCounter() const { return replayCounter_.load(); }
    std::string ReplayPath() const;
    int32_t TriggerLevel() const { return triggerLevel_.load(); }
    int32_t SpanKhz() const { return spanKhz_; }
    int32_t StartOffsetKhz() const { return startOffsetKhz_.load(); }
    uint32_t RatioNumerator() const { return ratioNumerator_.load(); }
    uint32_t RatioDenominator() const { return ratioDenominator_.load(); }
    uint32_t CurrentChannelKhz() const { return channelKhz_.load(); }
    std::vector<std::string> Row(int row) const;
    // The averaging exponent e (averaging 2^(e+1)) and the trigger threshold in dB.
    uint32_t AveragingExponent() const;
    uint8_t ThresholdDb() const;

protected:
    void WriteTableHeader() override;
    // This table holds a channel a row: the hint names rows.
    std::string TapHint() const override;

private:
    // The RBW list of key 116: ten choices, and which of them have a spacing.
    std::vector<std::string> RbwItems(uint16_t& enabled) const;
    // The recording menu's actions.
    void ConfirmAutoRecording();
    void ApplyRecord(const SpectrumRecord& record, bool check);
    // Keys 110, 111 and 115..119 rest while a recording is replayed.
    void EnableSetupKeys();
    uint32_t SetupWord(int word) const;

    std::atomic<uint32_t> replayCounter_ = 0;
    std::atomic<bool> replaying_ = false;
    mutable std::mutex pathMutex_;
    std::string replayPath_;
    std::atomic<int32_t> triggerLevel_ = 0;
    std::atomic<int32_t> startOffsetKhz_ = 0;
    std::atomic<uint32_t> ratioNumerator_ = 50;
    std::atomic<uint32_t> ratioDenominator_ = 1;
};

TestBase* CreateMchpwrTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);
