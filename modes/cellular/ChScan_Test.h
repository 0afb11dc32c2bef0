#pragma once
// The channel scan: the instrument measures the strongest cell on each of up to eight
// channel frequencies in turn, LTE (FDD or TDD) or 5G NR with 15 kHz or 30 kHz subcarrier
// spacing, and reports one record per channel. The table shows one channel per column
// (the header texts in the first column); tapping a column edits that channel. The list
// of channels travels in the mode's setup area and is remembered per technology as the
// latest list in the settings image.
//
// ModeSetupArea as the channel list (64 bytes): byte 0 display mode (0), byte 1 NR block
// case, byte 3 NR preset parameter, byte 9 LTE duplex, byte 20 technology, byte 21 the
// channel edited last, byte 22 the channel count (1..8), bytes 24..55 u32[8] kHz.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "modes/cellular/LTE4G_Test.h"

// One channel's result record at the start of each result of the channel scan.
namespace ChannelRecord {
inline constexpr size_t kIndex = 0;     // u8, the channel's place in the list
inline constexpr size_t kLast = 1;      // u8, nonzero on the last channel of a sweep
inline constexpr size_t kIdentity = 2;  // u16, LTE PCI; NR PCI x 8 + beam; 0xFFFF none
inline constexpr size_t kMib = 4;       // u32, 0xFFFFFFFF not decoded
inline constexpr size_t kDurationMs = 8; // u16
inline constexpr size_t kRsrq = 10;     // i8, dB
inline constexpr size_t kPower = 12;    // u8[4] dBm/RE + 150: PS, SS, RS, PBCH
inline constexpr size_t kSnr = 16;      // i8[4] dB
inline constexpr size_t kDelay = 20;    // f32, microseconds
inline constexpr size_t kBytes = 24;
inline constexpr size_t kWords = 6;
} // namespace ChannelRecord

namespace ChannelList {
inline constexpr size_t kSize = 64;
inline constexpr size_t kDisplayMode = 0;
inline constexpr size_t kBlockCase = 1;
inline constexpr size_t kPresetParameter = 3;
inline constexpr size_t kDuplex = 9;
inline constexpr size_t kTechnology = 20;
inline constexpr size_t kLastEdited = 21;
inline constexpr size_t kCount = 22;
inline constexpr size_t kChannels = 24;
inline constexpr int kMaxChannels = 8;
inline constexpr int kTechnologies = 4;
} // namespace ChannelList

class ChScan_Test : public LTE4G_Test {
public:
    static constexpr uint8_t kModeId = 12;
    static constexpr int kTexts = 13;         // texts per channel (rows of the table)
    static constexpr int kColumns = 9;        // the header column and eight channels
    static constexpr int kFrequencyText = 10; // the row of the frequency (MHz or GSCN)
    static constexpr int kMibText = 11;
    static constexpr size_t kLogLimit = 1024; // the sweep's lines waiting for the file

    ChScan_Test(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);

    void Destroy() override;
    int ApplySettingsEcho(const CommonSettingsBlock& echo) override;
    std::string GetModeName() override;
    void UpdateControlStates() override;
    void OnGraphClick(int x, int y) override;
    ResultUse ProcessTrace(ResultWords result) override;
    void OnStopRestart() override;
    void DrawGridTexts(CDC* dc) override;
    void DrawTitleText(CDC* dc, int colourIndex) override;
    std::string GetResultText() override;
    int OnSoftKey11(std::string& caption) override;
    std::string GetSoftKey11Text() override;
    std::string GetSoftKey12Text() override;
    bool CheckResult(ResultWords result) override;
    std::string GetStatusText() override;
    int OnSoftKey12(std::string& caption) override;
    std::string NewLogFileName(const std::string& folder) override;
    bool CreateLogFile(const std::string& name) override;
    bool ContinueLogInFreshFile() override;
    uint32_t GetCenterFrequency() override;

    // The frequency of a GSCN (synchronisation raster), kHz; 0 for GSCN 0.
    static uint32_t GscnToKhz(uint32_t gscn);
    // The 13 texts of a channel record for the technology and frequency display.
    static std::array<std::string, kTexts> ChannelTexts(const uint8_t* record, bool nr, uint32_t channelKhz,
                                                        bool showGscn);
    // The CSV line of a channel record, line end included.
    static std::string LogLine(const uint8_t* record, bool nr, const std::string& prefix, double channelMhz,
                               uint32_t sweep, const std::string& gnss);

    // What tests and the picture read.
    uint8_t Technology() const;
    int ChannelCount() const;
    uint32_t ChannelKhz(int channel) const;
    // The 13 texts of table column `column` (0 the headers, 1..8 the channels).
    std::vector<std::string> ColumnTexts(int column) const;
    bool ShowGscn() const { return showGscn_; }
    const std::string& SignalTypeText() const { return signalTypeText_; }
    uint8_t DuplexState() const { return duplexState_; }
    bool IsNr() const { return isNr_ != 0; }
    uint8_t ChannelKind() const { return channelKind_; }

protected:
    void WriteTableHeader() override;
    uint8_t ChannelScanTechnology() const override;
    // The hint right of the title: what a tap on the table edits.
    virtual std::string TapHint() const;
    std::string LogFilePrefix() const override { return "ChScan"; }
    std::string LogHeader() const override;

    // The technology's fields: NR or not, duplex state, channel kind, signal-type text,
    // CSV type prefix.
    void ApplyTechnology();
    // Applies built-in preset 0..5 (choices 4..9 of key 118) to the area.
    void ApplyPreset(int preset);
    // Copies latest list t (0..3) of the settings image into the area.
    void LoadLatestList(uint8_t technology);
    // Stores the area as the latest list of its technology.
    void StoreLatestList();
    void SetChannelKhz(int channel, uint32_t khz);
    void SetChannelCount(int count);
    // The frequency entry for the tapped channel d (0..7): a tap past the list adds a
    // channel at its end, 0 deletes the channel; the instrument gets the edited list.
    void EditTappedChannel(int d);
    // Appends a logged line, writing out what waits first when it would not fit.
    void AppendLogLine(const std::string& line);
    void FlushLog();

    double channelMhz_ = 0;
    int titleColour_ = 0;
    std::atomic<uint32_t> channelKhz_ = 0;
    std::string logBuffer_;
    std::atomic<bool> showGscn_ = false;
    uint8_t isNr_ = 0;
    uint8_t channelKind_ = 1;
    std::string csvPrefix_;
    uint32_t sweepCounter_ = 0;
    bool sweepLogged_ = false;
};

TestBase* CreateChScanTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);
