#pragma once
// The adjacent channel power display: the instrument measures the power of 1, 3, 5 or 7
// equally spaced channels, the main one in the middle, and each channel is shown as a bar
// over the spectrum with its power, its power relative to the main channel (ACLR) and its
// occupied bandwidth, with an optional spectral mask. Key 115 sets the spacing, 116 the
// channel bandwidth, 119 the channel count, 117 the kind of measurement (RSSI or
// spectral) and 109 shows the mask, whose levels a click on a channel sets. The span
// follows the channels: a real-time span that holds them all, or a wide span.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/CommonSettingsBlock.h"
#include "modes/spectrum/WSPANA_Test.h"
#include "platform/gui/GdiObjects.h"

class ACP_Test : public WSPANA_Test {
public:
    static constexpr uint8_t kModeId = 6;
    static constexpr int kMaxChannels = 7;
    // Setup fields: word 0 bit 4 the wide-span mode (span index and RBW code as the
    // analysers keep them), word 2 bits 28-31 the channel count, word 3 bits 0-16 the
    // channel bandwidth and word 4 the spacing, both in kHz.
    static constexpr SettingsField kWideSpanMode{0, 4, 1};
    static constexpr SettingsField kChannelCount{2, 28, 4};
    static constexpr SettingsField kBandwidthKhz{3, 0, 17};
    static constexpr SettingsField kSpacingKhz{4, 0, 32};
    static constexpr uint8_t kMeasureKindCommand = 56;
    // What changed before ApplyChannelSettings: the spacing, the count or the bandwidth.
    enum Rule { kSpacingRule = 1, kCountRule = 2, kBandwidthRule = 3 };

    // The channel block at the start of a result: a layout word (bits 0-3 the channel
    // count, 8-19 the spacing and 20-31 the width in trace points), the first channel's
    // start point, the powers (0.01 dBm) and the occupied bandwidths (in units of
    // spacing kHz / (spacing points x 1000) MHz).
    struct ChannelBlock {
        static constexpr int kWords = 9;
        uint32_t layout = 0;
        int32_t start = 0;
        std::array<int16_t, kMaxChannels> power{};
        std::array<uint16_t, kMaxChannels> occupied{};

        // Read from up to kWords words; a block cut short counts no channels.
        static ChannelBlock FromWords(const uint32_t* words, size_t count);
        // The channel count when it is one the instrument measures (1, 3, 5 or 7), else 0.
        int Count() const;
        int SpacingPoints() const { return int((layout >> 8) & 0xFFF); }
        int WidthPoints() const { return int(layout >> 20); }
    };

    // One channel as the overlay shows it: its first and last trace point and its texts.
    struct ShownChannel {
        int first = 0, last = 0;
        int distance = 0; // from the main channel
        int16_t power = 0;
        std::vector<std::string> texts;
    };

    ACP_Test(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);

    void Destroy() override;
    void OnMeasurementStart() override;
    int ApplySettingsEcho(const CommonSettingsBlock& echo) override;
    std::string GetModeName() override;
    void UpdateControlStates() override;
    // A click on a channel while the mask is shown sets that channel's mask level.
    void OnGraphClick(int x, int y) override;
    void DrawOverlay(CDC* dc) override;
    // Key 109: the spectral mask on or off.
    int OnSoftKey3(std::string& caption) override;
    std::string GetSoftKey3Text() override;
    // Key 117: RSSI or spectral measurement, switched by the instrument.
    int OnSoftKey11(std::string& caption) override;
    std::string GetSoftKey11Text() override;
    // Key 119: the channel count.
    int OnSoftKey13(std::string& caption) override;
    std::string GetSoftKey13Text() override;
    // Keys 115 and 116: the channel spacing and bandwidth.
    int OnSoftKey9(std::string& caption) override;
    int OnSoftKey10(std::string& caption) override;
    std::string GetSoftKey9Text() override;
    std::string GetSoftKey10Text() override;
    bool CheckResult(ResultWords result) override;
    std::string GetStatusText() override;
    // The wide spans' ratio in wide-span mode, the real-time analyser's otherwise.
    void UpdateSpanParameters() override;

    // Keeps spacing and bandwidth consistent after `rule`'s change and picks the span,
    // RBW and averaging that show all channels.
    void ApplyChannelSettings(int rule);
    // The channels of the last result as the overlay draws them; empty when the result
    // holds no channel block the trace can show.
    std::vector<ShownChannel> ShownChannels() const;
    bool MaskShown() const { return maskShown_; }
    int MaskLevel(int channel) const;
    uint32_t ChannelCountSetting() const;

private:
    bool RssiMode() const;

    // The block is copied and the mask levels are set anew on the work thread; both are
    // drawn on the GUI's.
    mutable std::mutex blockMutex_;
    ChannelBlock block_;
    std::array<int, kMaxChannels> maskLevel_{}; // dB below the main channel
    // Where the overlay put the channels, for clicks (GUI thread).
    std::array<int, kMaxChannels> clickFirst_{}, clickLast_{};
    int clickChannels_ = 0;
    std::atomic<bool> maskShown_ = false;
    CPen maskPen_;
    CFont textFont_;
};

// Creates the mode in the bright colour scheme (switching to it, and back when the mode
// ends, when the window was dark) with its channels settled.
TestBase* CreateAcpTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);
