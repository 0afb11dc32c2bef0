#pragma once
// The phase-noise mode. The DSP measures the noise around a principal tone at
// logarithmically spaced offsets, from 10^s Hz over a few decades, and returns one level
// in dBc/Hz per decade point with a trace over the whole offset range. The mode draws the
// trace on a logarithmic offset axis and lists the decade values in a two-row table that
// takes the top of the graph area (the second graph).
//
// Its setup (packet bytes 24..55) holds the start decade s in setup byte 2 and the stop
// decade e in setup byte 3. A span the mode cannot show (no decade, more than six, or a
// first offset that the DSP's 16-bit field cannot carry) is replaced before use.
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "core/TestBase.h"

class PHNS_test : public TestBase {
public:
    static constexpr uint8_t kModeId = 7;
    static constexpr int kTableRows = 2;
    static constexpr int kMaxDecades = 6;
    // The first offset travels as a 16-bit count of Hz: 10^4 Hz at most.
    static constexpr uint8_t kMaxStartDecade = 4;
    // Packet bytes of the span: setup bytes 2 and 3.
    static constexpr size_t kStartDecadeOffset = 26, kStopDecadeOffset = 27;

    PHNS_test(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);
    // Gives the shared display values back to the spectrum modes (reference level -20).
    ~PHNS_test() override;

    std::string GetModeName() override;
    int GetSecondGraphShare() override;
    void OnStopRestart() override;
    void UpdateControlStates() override;
    // Fills the table from the result's record: the first offset, the row count and one
    // level per decade point. Always accepts the result's trace.
    bool CheckResult(ResultWords result) override;
    std::string GetStatusText() override;
    void BuildGraticule() override;
    void AllocGraticuleBuffers() override;
    // The trace's x extent is the graph's width: the points stand at pixel positions.
    int AllocTraceBuffers(int points, int traces, int x0, int offset) override;
    void FillTraceX(int traces, int points, int x0, int offset) override;
    void ResetDisplayState() override;
    void DrawFrequencyAxis(CDC* dc, int colourIndex) override;
    // The table: each cell's text centred in its cell.
    void DrawGridTexts(CDC* dc) override;
    std::string GetSoftKey1Text() override;
    std::string GetSoftKey8Text() override;
    std::string GetSoftKey9Text() override;
    std::string GetSoftKey10Text() override;
    // Key 115: switches between the two spans of four decades (1 Hz - 10 kHz and
    // 10 Hz - 100 kHz) and restarts the measurement.
    int OnSoftKey9(std::string& caption) override;
    // A click on the graph restarts the averaging.
    void OnGraphClick(int x, int y) override;

    // 10^exponent Hz as "%u Hz" below 1 kHz, "%u kHz" below 1 MHz, else "%u MHz".
    static std::string FormatOffsetText(unsigned exponent);
    // An offset in Hz as the table and the span caption show it (the unit's whole part).
    static std::string FormatOffsetHz(uint64_t hz);

    struct AxisLabel {
        int x;
        std::string text;
    };
    // The offset axis' labels: 1, 2, 3 and 4 times each decade's value with the unit on
    // the first, and the end of the last decade.
    std::vector<AxisLabel> OffsetAxisLabels() const;

    int Decades() const { return decades_; }
    int StartDecade() const { return startDecade_; }
    int TableColumns() const { return tableColumns_; }
    // Pixel x of each decade point 1..9 x 10^d and of the last decade's end.
    const std::vector<int32_t>& OffsetX() const { return offsetX_; }
    // The table's texts as they stand: cell c lies in column c / 2, row c % 2, and column
    // 0 holds the headers.
    std::vector<std::string> Cells() const;
    const std::vector<CRect>& CellRects() const { return cellRects_; }
    uint32_t RbwHz() const { return rbwHz_; }

private:
    // Decades and table columns from the setup's span, after replacing a span that cannot
    // be shown.
    void TakeSpanFromSetup();

    uint8_t startDecade_ = 1;
    int decades_ = 4;
    int tableColumns_ = 6;
    std::vector<int32_t> offsetX_;
    // The work thread writes the cells as results come; whoever shows them reads a copy.
    mutable std::mutex tableMutex_;
    std::vector<std::string> cells_;
    std::vector<CRect> cellRects_;
    uint32_t rbwHz_ = 100;
    uint32_t averagingResets_ = 0;
};

// The phase-noise mode as the RF analyser's factory creates it.
TestBase* CreatePhnsTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);
