#pragma once
// Turns a stream of spectrum traces into a 16-bit RGB555 image: a hit histogram with
// exponential persistence (kind 0), a scrolling spectrogram with the live trace below
// it (kind 1), a normalised density image per acquisition block (kind 2), or a
// four-group constellation plot (kind 3). Pixel row 0 is the bottom line.
//
// Traces are fed on the work thread and the image is reset and drawn on the GUI
// thread; a lock inside keeps each operation whole.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/gui/GuiTypes.h"
#include "ui/ResampleTrace.h"

// What the display shares with the bitmap; the owner keeps it up to date.
struct DensityDisplayInputs {
    std::atomic<uint16_t> background{0}; // RGB555
    std::atomic<uint16_t> trace{0x03E0}; // RGB555
    std::atomic<int8_t> referenceLevel{0}; // dB, the top of the graph
    std::atomic<int8_t> divisions{10};     // vertical divisions
    std::atomic<uint8_t> dbPerDivision{10};
};

enum DensityKind : uint8_t {
    kDensityPersistence = 0,
    kDensitySpectrogram = 1,
    kDensityBlock = 2,
    kDensityConstellation = 3,
};

constexpr uint16_t kDensityEndOfBlock = 0x1234;
constexpr int kDensityLevelMapSize = 8161;

class DensityBitmap {
public:
    explicit DensityBitmap(const DensityDisplayInputs& inputs);
    ~DensityBitmap();
    DensityBitmap(const DensityBitmap&) = delete;
    DensityBitmap& operator=(const DensityBitmap&) = delete;

    // Sizes are rounded down to even numbers; false when they leave nothing to draw.
    bool Init(int columns, int rows, int persistenceExponent, int colourScale, int referenceMode, int kind,
              int peakHold);
    void Reset(int persistenceExponent, int colourScale, int referenceMode, int dbPerDivision);
    // traceCount traces of pointsPerTrace levels (0.01 dB) each; true when a new image
    // is ready.
    bool AddTraces(const int16_t* values, int pointsPerTrace, int traceCount, uint8_t blockNumber, uint8_t endFlag);
    // Constellation: four u16 point counts, then the groups' (x, y) signed-byte pairs;
    // counts that reach beyond the given length are cut to it.
    void DrawMarks(const uint8_t* groups, size_t length);
    void Free();

    // The resampling table for traces with fewer points than columns; owned here.
    void SetResampleSpec(const ResampleSpec& resample);

    // Runs f(pixels, header) with the image held still, for drawing it.
    template <class F>
    void WithPixels(F f)
    {
        std::lock_guard lock(mutex_);
        f(static_cast<const uint16_t*>(m_pixels.data()), m_header);
    }

    // As WithPixels, and takes the end-of-block mark of the image drawn: true when the
    // image ended a block (the mark is cleared, so each end is seen once).
    template <class F>
    bool WithPixelsTakingMark(F f)
    {
        std::lock_guard lock(mutex_);
        f(static_cast<const uint16_t*>(m_pixels.data()), m_header);
        if (m_pixels.empty())
            return false;
        const bool end = m_pixels.back() == kDensityEndOfBlock;
        m_pixels.back() = 0;
        return end;
    }

    static uint8_t LevelMapValue(int o);
    static uint16_t PaletteEntry(int i, int offset);

    // Fields, in this order, as the owner and the tests read them.
    int32_t m_peakHold = 0;
    uint32_t m_decay = 0; // 16.16 fixed point
    uint16_t m_columns = 0;
    uint16_t m_rows = 0;
    int32_t m_pixelCount = 0;
    uint16_t m_gridColour = 0x2108;
    uint16_t m_traceRows = 0;
    std::vector<uint16_t> m_accumulators;
    std::vector<uint16_t> m_pixels; // one extra word after the image: the end-of-block mark
    std::vector<uint8_t> m_gridMask;
    std::vector<uint16_t> m_hits;
    uint16_t m_palette[256] = {};
    int32_t m_tracesCounted = 0;
    uint8_t m_intensityShift = 0;
    uint8_t m_kind = 0;
    std::vector<uint8_t> m_levelMap;
    std::vector<int16_t> m_columnMaxima;
    std::vector<int16_t> m_scratch;
    float m_densityScale = 0, m_densityOffset = 0, m_traceScale = 0, m_traceOffset = 0;
    uint8_t m_lastBlock = 0;
    ResampleSpec* m_resample = nullptr;
    BITMAPINFOHEADER m_header;

private:
    void BuildPalette(int offset);
    void DrawGrid();
    void ScaleTrace(const int16_t* levels);
    void Rasterise(const int16_t* rowOfColumn);
    void DrawPeakLine();
    void ResetLocked(int persistenceExponent, int colourScale, int referenceMode, int dbPerDivision);
    void PersistenceImage();
    void BlockImage(uint8_t endFlag);
    void SpectrogramImage(const int16_t* levels);
    void Count(int row, int column);
    // Widens each column's range in `low`/`high` to the rows a StepTrace of rowOfColumn
    // marks there (between its own row and its neighbours').
    void WidenRanges(const int16_t* rowOfColumn, std::vector<int16_t>& low, std::vector<int16_t>& high) const;
    void ClearRanges(std::vector<int16_t>& low, std::vector<int16_t>& high) const;

    const DensityDisplayInputs& inputs_;
    std::vector<int16_t> rows_; // the current trace as rows, per column
    std::vector<uint16_t> blockColours_; // a block's colour per hit count
    std::vector<uint16_t> blockBase_;    // a block image without hits: background and grid
    uint16_t blockBaseBackground_ = 0;
    // A block image, and the spectrogram's live trace, touch only the pixels along their
    // traces: per column, the rows that may hold hits, and the rows where the image shown
    // differs from its base (background and grid). Only those are restored, coloured and
    // cleared, unless the image must be made whole (nothing on the base yet, a reset, a
    // new background or trace colour).
    std::vector<int16_t> hitLow_, hitHigh_;
    std::vector<int16_t> drawnLow_, drawnHigh_;
    bool imageOnBase_ = false;
    uint16_t liveBackground_ = 0, liveTrace_ = 0; // the spectrogram's live area was drawn in these
    uint16_t largestHits_ = 0; // the most hits any pixel has had since they were cleared
    std::mutex mutex_;
};
