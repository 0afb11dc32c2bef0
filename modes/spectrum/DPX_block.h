#pragma once
// The block density display: the instrument acquires the spectrum in blocks of a chosen
// length and each block is shown as a density image of its own, normalised, with the
// peak envelope on. Every finished block is captured from the screen; key 117 can also
// have the instrument capture automatically, the screen or IQ data and the screen, at a
// fixed interval. Key 119 chooses the block length.
#include <atomic>
#include <mutex>
#include <string>

#include "core/DspCommandPacket.h"
#include "modes/spectrum/DPX_cont.h"

class DPX_block : public DPX_cont {
public:
    static constexpr uint8_t kModeId = 3;
    // Setup word 2 bits 8-17: the block length in 10 ms units.
    static constexpr SettingsField kBlockLength{2, 8, 10};
    // Setup bytes: the longest block length allowed (u16, 10 ms units), then the
    // automatic capture's interval in seconds and its kind as the instrument runs them.
    static constexpr size_t kLongestBlockOffset = DspCommandPacket::kSetupOffset + 16;
    static constexpr size_t kAutoIntervalOffset = DspCommandPacket::kSetupOffset + 18;
    static constexpr size_t kAutoKindOffset = DspCommandPacket::kSetupOffset + 19;
    static constexpr uint8_t kTakeSettingsCommand = 5;
    enum AutoCapture : uint8_t { kAutoOff = 0, kAutoScreen = 1, kAutoIqAndScreen = 2 };

    DPX_block(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);

    void OnMeasurementStart() override;
    // A display the echo switches (dB or linear) takes effect in the image at once: the
    // paint here resets nothing, so the image is reset with the new display here.
    int ApplySettingsEcho(const CommonSettingsBlock& echo) override;
    std::string GetModeName() override;
    void DrawBitmap(CDC* dc) override;
    void OnStopRestart() override;
    // Key 117: the automatic capture.
    int OnSoftKey11(std::string& caption) override;
    std::string GetSoftKey11Text() override;
    std::string GetSoftKey13Text() override;
    std::string GetStatusText() override;
    // Key 119: the block length.
    int OnSoftKey13(std::string& caption) override;
    void OnLevelScaleChanged() override;
    // The folder the operator's IQ captures go to, while an IQ capture run is on.
    std::string CaptureFolder() override;
    // The captures left of an IQ run, while one is on.
    uint32_t AutomaticIqCaptures() override;

    // The items of the block-length list for the longest length allowed (10 ms units).
    static std::vector<std::string> BlockLengthItems(uint32_t longest);
    static std::vector<std::string> AutoCaptureItems();
    uint8_t AutoKind() const { return autoKind_; }
    uint8_t AutoInterval() const { return autoInterval_; }
    int32_t RemainingCaptures() const { return remainingCaptures_.load(); }

protected:
    int BitmapKind() const override { return kDensityBlock; }
    bool InitialPeakHold() const override { return true; }

private:
    void EndAutoCapture();

    std::atomic<uint8_t> autoKind_{kAutoOff};
    uint8_t autoInterval_ = 0;
    bool blockLengthChanged_ = false;
    std::atomic<int32_t> remainingCaptures_{0}; // counted down on the GUI thread, read by the work thread
    // Chosen on the GUI thread with the IQ run, read by the work thread.
    std::mutex folderMutex_;
    std::string iqFolder_;
};

TestBase* CreateDpxBlock(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);
