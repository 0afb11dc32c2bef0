#pragma once
// A small concrete measurement mode, a main window that records what the mode asks of
// it, and results laid out as the link's result buffer holds them.
#include <bit>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/DefaultSettingsImage.h"
#include "core/DisplayState.h"
#include "core/DspCommandPacket.h"
#include "core/MainWindowKeys.h"
#include "core/TestBase.h"

class RecordingMainWindow : public MainWindowKeys {
public:
    void SetKeyText(int keyId, const std::string& text) override { keyTexts.emplace_back(keyId, text); }
    void EnableKey(int keyId, bool enable) override { enabledKeys.emplace_back(keyId, enable); }
    void SetStatusText(const std::string& text) override { statusTexts.push_back(text); }
    void InvalidateGraph(bool whole) override { invalidations.push_back(whole); }
    void PostWindowMessage(unsigned message) override { messages.push_back(message); }
    CFont* TitleFont() override { return titleFont; }

    std::vector<int> KeysRefreshed() const
    {
        std::vector<int> keys;
        for (const auto& [key, text] : keyTexts)
            keys.push_back(key);
        return keys;
    }

    std::vector<std::pair<int, std::string>> keyTexts;
    std::vector<std::pair<int, bool>> enabledKeys;
    std::vector<std::string> statusTexts;
    std::vector<bool> invalidations;
    std::vector<unsigned> messages;
    CFont* titleFont = nullptr;
};

// A spectrum-like mode: the centre frequency in w1, the start half a span below it.
class ProbeMode : public TestBase {
public:
    using TestBase::TestBase;

    std::string GetModeName() override { return "Probe"; }
    std::string GetStatusText() override { return statusText; }
    uint32_t GetCenterFrequency() override { return OwnSettings().Get(Settings::kCenterFrequencyKhz); }
    bool UpdateStartFrequency(uint32_t centreKhz) override
    {
        const int32_t start = int32_t(centreKhz) - spanKhz_ / 2;
        const bool changed = start != startFrequencyKhz_;
        startFrequencyKhz_ = start;
        return changed;
    }
    bool CheckResult(ResultWords) override { return acceptResults; }
    void UpdateControlStates() override { ++controlStateUpdates; }
    void OnLevelScaleChanged() override { ++levelScaleChanges; }

    void SetTraceMode(uint8_t mode) { traceMode_ = mode; }
    void EnableDrags(bool enable = true) { horizontalDragEnabled_ = verticalDragEnabled_ = enable; }
    void SetSpanKhz(int32_t span) { spanKhz_ = span; }
    int32_t StartFrequencyKhz() const { return startFrequencyKhz_; }
    void SetShownTrace(int trace) { shownTrace_ = trace; }
    void SetLevelUnit(uint8_t state, int8_t antennaFactor)
    {
        levelUnitState_ = state;
        antennaFactor_ = antennaFactor;
    }
    // Level coordinates of one polyline.
    std::vector<int> TraceY(int trace) const
    {
        std::vector<int> y;
        for (int j = 0; j < points_; ++j)
            y.push_back(tracePoints_[size_t(trace) * size_t(points_) + size_t(j)].y);
        return y;
    }

    std::string statusText = "Probe analyser: dBm vs MHz";
    bool acceptResults = true;
    int controlStateUpdates = 0;
    int levelScaleChanges = 0;
};

// A result buffer: `extra` words, the top and bottom level and the trace bytes, packed
// four to a word with the first byte lowest.
inline std::vector<uint32_t> MakeResult(float top, float bottom, const std::vector<uint8_t>& bytes, int extra = 0)
{
    std::vector<uint32_t> words(size_t(extra), 0xA5A5A5A5u);
    words.push_back(std::bit_cast<uint32_t>(top));
    words.push_back(std::bit_cast<uint32_t>(bottom));
    for (size_t i = 0; i < bytes.size(); i += 4) {
        uint32_t w = 0;
        for (size_t b = 0; b < 4 && i + b < bytes.size(); ++b)
            w |= uint32_t(bytes[i + b]) << (8 * b);
        words.push_back(w);
    }
    return words;
}

// The graph of a 1280 x 800 window: ten divisions of 100 px across and 60 px down.
struct FrameGeometry {
    static constexpr int kWidth = 1280, kHeight = 800;
    static constexpr int kX0 = 80, kY0 = 60, kDivX = 100, kDivY = 60;
    static constexpr int kGraphWidth = 10 * kDivX, kGraphHeight = 10 * kDivY;
    static CRect Main() { return CRect(kX0, kY0, kX0 + kGraphWidth, kY0 + kGraphHeight); }
};

inline void LayOutFrame(TestBase& mode)
{
    mode.SetGraphArea(FrameGeometry::Main(), CRect(), FrameGeometry::kDivX, FrameGeometry::kDivY, FrameGeometry::kY0, 0,
                      FrameGeometry::kGraphHeight);
    mode.AllocGraticuleBuffers();
    mode.BuildGraticule();
}

// A run without a settings file: the variant's factory image, not yet prepared for a
// mode, and the shared display values as a new run has them.
inline void StartFreshRun(uint8_t variant)
{
    g_defaultSettings.Clear();
    InitDspSettingsDefaults(variant);
    g_settingsLoaded = 0;
    g_referenceLevel = 0;
    g_levelScale = 10;
    g_redrawRequest = kRedrawAfterSettings;
}

// Runs a test inside a fresh working folder, so that "cfg\..." and "results\..." files
// are its own.
class InWorkingFolder {
public:
    explicit InWorkingFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path())
    {
        std::filesystem::create_directories(folder / "cfg");
        std::filesystem::create_directories(folder / "results");
        std::filesystem::current_path(folder);
    }
    ~InWorkingFolder() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};
