#pragma once
// The real-time spectrum analyser: the first mode of the RF analyser and the base of the
// spectrum family. Its setup (packet bytes 24..43) holds the span index, the point count
// and the RBW choice; with the instrument's span and RBW tables they give the span and
// the kHz per trace point, which the captions, markers and masks read.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/RecordReplaySource.h"
#include "core/TestBase.h"
#include "modes/spectrum/ColumnPolyline.h"

class SPANA_Test : public TestBase, public RecordReplaySource {
public:
    SPANA_Test(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);

    void OnMeasurementStart() override;
    int ApplySettingsEcho(const CommonSettingsBlock& echo) override;
    std::string GetModeName() override;
    void UpdateControlStates() override;
    void OnStopRestart() override;
    bool UpdateStartFrequency(uint32_t centreKhz) override;
    std::string GetStatusText() override;
    // Key 115: the span list with the span-mode, wide-band and narrow-band choices.
    int OnSoftKey9(std::string& caption) override;
    // Key 116: the RBW list; 3 (restart) when the operator chose another RBW.
    int OnSoftKey10(std::string& caption) override;
    std::string GetSoftKey9Text() override;
    std::string GetSoftKey10Text() override;
    uint32_t GetCenterFrequency() override;
    // Span and kHz per point from the setup and the instrument's tables.
    virtual void UpdateSpanParameters();

    // Markers: frequency and level of a trace point, and the difference of two.
    std::string GetMarkerText(int marker, int point) override;
    std::string GetDeltaMarkerText(int first, int second) override;
    // A click on the graph moves the sync trigger, or restarts the averaging.
    void OnGraphClick(int x, int y) override;
    // The detected signal types of the last result, over the result text.
    std::string GetResultText() override;
    int ResultTextLines() const override;
    bool CheckResult(ResultWords result) override;
    // Key 117: the trace mode; key 118: saved trace and mask; key 119: sync trigger and
    // demodulation detection.
    int OnSoftKey11(std::string& caption) override;
    int OnSoftKey12(std::string& caption) override;
    int OnSoftKey13(std::string& caption) override;
    std::string GetSoftKey11Text() override;
    std::string GetSoftKey12Text() override;
    std::string GetSoftKey13Text() override;
    void LogTrace(const int16_t* values, int count) override;
    // With a mask loaded, lays it into trace 1 below the peak of the trace's centre.
    void OnTraceDecoded(int16_t* values) override;

    // Lets the operator pick a "*.msk" file and builds the mask from it; the number of
    // mask points, 0 when none was loaded.
    int LoadMaskFile();
    void UndoTraceRecall();
    // The sync-trigger period keypad: 0..30 ms, 0 for off.
    void EnterSyncTriggerPeriod();
    // Appends every 256th trace to the file from now on.
    void StartTraceLog(std::string fileName);
    int MaskPointCount() const { return maskPointCount_.load(); }
    // The record/replay state of the last result (0 none), its replay index and trace
    // count, for the main window's status line.
    uint32_t RecordState() const override { return lastWord0_.load() & 3u; }
    uint32_t RecordIndex() const override { return RecordState() ? lastWord0_.load() >> 8 : 0u; }
    uint32_t RecordTraceCount() const override { return recordWord1_.load(); }

    // The kHz per trace point as a reduced fraction.
    uint32_t RatioNumerator() const { return ratioNumerator_; }
    uint32_t RatioDenominator() const { return ratioDenominator_; }
    int32_t SpanKhz() const { return spanKhz_; }
    int32_t StartFrequencyKhz() const { return startFrequencyKhz_; }
    // The ten items of the RBW list: the even ones the table rows, the odd ones the fast
    // column; "N/A" where the setup gives no spacing.
    std::vector<std::string> RbwItems() const;

    // A trace of many more points than pixel columns (a wide sweep) is drawn as one
    // vertical run per column: the polyline's picture for a fraction of the cost.
    void DrawTraces(CDC* dc, CPen* const* pens, int colourIndex) override;

protected:
    // What every restart clears of the analyser's own state: the sync trigger, the trace
    // mode and the detection read-out. The detection bit of setup word 3 is left to the
    // modes whose setup has it.
    void ClearRunState();

    uint32_t ratioNumerator_ = 50;
    uint32_t ratioDenominator_ = 1;
    // The last result carried a valid detection read-out.
    std::atomic<bool> detectionValid_ = false;
    // The detection words of the last result that had a detection result (word 1 high).
    std::atomic<uint64_t> detectionWords_ = 0;
    // Word 0 of the last result, and its word 1 while a record/replay state is set.
    std::atomic<uint32_t> lastWord0_ = 0, recordWord1_ = 0;
    // Graph clicks so far, shown with the sync-trigger move or averaging reset.
    uint32_t clickCount_ = 0;
    // The mask per trace point (hundredths of a dB, MaskFile.h), or null. The key handler
    // replaces it while the work thread lays it over the trace, so it is swapped whole.
    std::atomic<std::shared_ptr<const std::vector<int32_t>>> mask_;
    std::atomic<int> maskPointCount_ = 0;
    uint32_t traceLogCounter_ = 0;
    std::string traceLogFile_;
    // Text shown below the detection read-out.
    std::string resultText_;

    // The title by display and level unit, without the sync trigger's.
    std::string LevelStatusText();
    // A tap's averaging restart (command 7 with the count), in the single-trace mode.
    void RestartAveraging();

    // One trace of at least as many points as the graph has columns, drawn column by
    // column in the pen's colour (the picture of its polyline, to within a pixel across).
    void DrawColumnTrace(CDC* dc, const POINT* points, int count, COLORREF colour);

private:
    std::vector<ColumnRun> columnRuns_; // kept between paints
};

// The first mode of the RF analyser's mode menu, as the main window starts it.
TestBase* CreateSpanaTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);
