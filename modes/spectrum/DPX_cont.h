#pragma once
// The continuous digital-phosphor spectrum: every received trace is added to a density
// image with persistence, so that a signal present in a few traces only stays visible
// as colour. The keys of the spectrum analyser, plus the colour scale (key 117), the
// peak envelope (key 118) and the persistence (key 119).
//
// The image is filled on the work thread and drawn on the GUI thread. Every reset is a
// request that the next paint carries out, so no reset runs while traces are added; the
// image object itself is replaced only under the lock that the trace path holds.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "modes/spectrum/SPANA_Test.h"
#include "ui/DensityBitmap.h"

class DPX_cont : public SPANA_Test {
public:
    static constexpr uint8_t kModeId = 2;
    static constexpr size_t kSetupSourceOffset = 96; // the mode's stretch of the settings image
    static constexpr size_t kSetupBytes = 20;
    static constexpr uint8_t kEndOfImageCommand = 14;

    DPX_cont(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);
    ~DPX_cont() override;

    void Destroy() override;
    int ApplySettingsEcho(const CommonSettingsBlock& echo) override;
    std::string GetModeName() override;
    bool UsesBitmapDisplay() override;
    void DrawBitmap(CDC* dc) override;
    void UpdateControlStates() override;
    void SetGraphArea(const CRect& main, const CRect& second, int divisionPixelsX, int divisionPixelsY,
                      int levelOffset1, int levelOffset2, int levelDivisor) override;
    void OnGraphClick(int x, int y) override;
    ResultUse ProcessTrace(ResultWords result) override;
    int AllocTraceBuffers(int points, int traces, int x0, int offset) override;
    int OnSoftKey1(std::string& caption) override;
    int OnSoftKey2(std::string& caption) override;
    int OnSoftKey3(std::string& caption) override;
    int OnSoftKey4(std::string& caption) override;
    int OnSoftKey5(std::string& caption) override;
    // Key 117: the colour scale 1..9.
    int OnSoftKey11(std::string& caption) override;
    std::string GetSoftKey11Text() override;
    std::string GetSoftKey12Text() override;
    std::string GetSoftKey13Text() override;
    // Result byte 2 counts resets the instrument asks for.
    bool CheckResult(ResultWords result) override;
    bool UpdateStartFrequency(uint32_t centreKhz) override;
    std::string GetStatusText() override;
    int OnSoftKey9(std::string& caption) override;
    // Key 116: four RBW choices of the fast column; 3 (restart) on a change.
    int OnSoftKey10(std::string& caption) override;
    // Key 118: the peak envelope on or off.
    int OnSoftKey12(std::string& caption) override;
    // Key 119: the persistence exponent 1..9.
    int OnSoftKey13(std::string& caption) override;
    void OnLevelScaleChanged() override;
    void OnGraphWidth(int width) override;

    // The four items of the RBW list; "N/A" where the setup gives no spacing.
    std::vector<std::string> DpxRbwItems() const;
    int ColourScale() const { return colourScale_; }
    int Persistence() const { return persistence_.load(); }
    int PendingResets() const { return resetRequests_.load(); }
    bool PeakHold() const;
    // Runs f(bitmap) under the lock of the trace path; f gets null before the graph is known.
    template <class F>
    void WithBitmap(F f)
    {
        std::lock_guard lock(bitmapMutex_);
        f(bitmap_.get());
    }

protected:
    // The bitmap's kind and peak-hold start for this mode.
    virtual int BitmapKind() const { return kDensityPersistence; }
    virtual bool InitialPeakHold() const { return false; }
    // Draws the image at the graph's corner; true when it held the end-of-block mark,
    // which is cleared. Under the bitmap lock.
    bool BlitImage(CDC* dc);
    void RequestReset() { resetRequests_.fetch_add(1); }
    // The mode resumes with its own last setup once it has one (stored when the mode was
    // left or pushed by the instrument); until then with the continuous display's.
    void ResumeOwnSetup(uint8_t modeId);
    // Copies the shared display values the bitmap scales and colours with.
    void RefreshInputs();
    int DisplayMode() const;
    void RebuildResample();
    bool HasStatusWord(ResultWords result) const;

    DensityDisplayInputs inputs_;
    std::unique_ptr<DensityBitmap> bitmap_;
    mutable std::mutex bitmapMutex_;
    uint8_t colourScale_ = 5;
    std::atomic<uint8_t> persistence_ = 5; // the work thread takes an instrument's setup
    std::atomic<int32_t> resetRequests_ = 0;
};

TestBase* CreateDpxCont(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);
