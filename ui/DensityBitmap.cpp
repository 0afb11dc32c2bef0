/*
 * Turns traces of 16-bit levels into an image of 16-bit palette colours, whose built entries pack
 * 5-bit red, green and blue. It has three kinds: a persistence image summing per-pixel hit counts
 * with decay, a block image coloured by each pixel's share of the largest count, and a waterfall
 * of colour-coded rows beside a live trace area. Init sizes every buffer and must come first;
 * Reset recomputes the scaling; AddTraces scales each trace to rows, counts hits along it, then
 * builds the image. Each public call holds mutex_, and colours and levels are read from inputs_ at
 * each call.
 */
#include "ui/DensityBitmap.h"

#include <algorithm>
#include <cstring>
#include <bit>
#include <cmath>

namespace {

int Ramp(int x)
{
    // A trapezoid 192 wide: rises from 0 to 31 over 0 to 62, holds 31 up to 128, falls back to 0
    // by 191 (129 gives 31, 191 gives 0).
    if (x < 0 || x >= 192)
        return 0;
    if (x <= 62)
        return (x + 1) / 2;
    if (x <= 128)
        return 31;
    return 95 - x / 2;
}

int CeilDiv10(int n) { return (n + 9) / 10; }

const uint8_t kGroupColours[4] = {190, 250, 70, 130};

} // namespace

DensityBitmap::DensityBitmap(const DensityDisplayInputs& inputs) : inputs_(inputs) {}

DensityBitmap::~DensityBitmap() { Free(); }

uint8_t DensityBitmap::LevelMapValue(int o)
{
    if (o <= 32)
        return uint8_t(std::max(o, 0));
    if (o >= 8160)
        return 255;
    // Above 32 the map is logarithmic: the exponent n - 5 goes in the top three bits, the five
    // bits below the leading one of o + 32 below it. o = 100 gives s 132, n 7, (4 >> 2) | 64 = 65;
    // 33 gives 32 and 8159 gives 255, so the map joins its ends.
    const unsigned s = unsigned(o + 32);
    const int n = std::bit_width(s) - 1;
    return uint8_t(((s - (1u << n)) >> (n - 5)) | unsigned((n - 5) << 5));
}

uint16_t DensityBitmap::PaletteEntry(int i, int offset)
{
    // The red, green and blue ramps are shifted along the index, blue lowest and red highest;
    // offset 0 and i 64 give red 0, green 16, blue 31.
    const int r = Ramp(i - (offset + 128));
    const int g = Ramp(i - (offset + 32));
    const int b = Ramp(i - (offset - 64));
    return uint16_t(r << 10 | g << 5 | b);
}

void DensityBitmap::BuildPalette(int offset)
{
    // Index 0 is kept for the background.
    m_palette[0] = inputs_.background.load(std::memory_order_relaxed);
    for (int i = 1; i < 256; ++i)
        m_palette[i] = PaletteEntry(i, offset);
}

bool DensityBitmap::Init(int columns, int rows, int persistenceExponent, int colourScale, int referenceMode,
                         int kind, int peakHold)
{
    std::lock_guard lock(mutex_);
    // Sizes are rounded down to even; a rejected size leaves the old buffers as they were.
    columns &= ~1;
    rows &= ~1;
    if (columns < 2 || rows < 2 || columns > 0xFFFE || rows > 0xFFFE)
        return false;
    m_columns = uint16_t(columns);
    m_rows = uint16_t(rows);
    m_pixelCount = columns * rows;
    m_kind = uint8_t(kind);
    m_peakHold = peakHold;
    const size_t count = size_t(m_pixelCount);
    m_accumulators.assign(count, 0);
    // One extra pixel past the image carries the end-of-block flag BlockImage writes.
    m_pixels.assign(count + 1, 0);
    m_gridMask.assign(count, 0);
    m_hits.assign(count, 0);
    m_columnMaxima.assign(size_t(columns), 0);
    m_scratch.assign(size_t(columns), 0);
    rows_.assign(size_t(columns), 0);
    blockBase_.clear(); // its grid was that of the old size
    ClearRanges(hitLow_, hitHigh_);
    ClearRanges(drawnLow_, drawnHigh_);
    imageOnBase_ = false;
    m_header = BITMAPINFOHEADER{};
    m_header.biWidth = columns;
    m_header.biHeight = rows;
    m_levelMap.resize(kDensityLevelMapSize);
    for (int o = 0; o < kDensityLevelMapSize; ++o)
        m_levelMap[size_t(o)] = LevelMapValue(o);
    // The grid is drawn only for kinds up to kDensityBlock.
    ResetLocked(persistenceExponent, colourScale, referenceMode, inputs_.dbPerDivision.load(std::memory_order_relaxed));
    BuildPalette(0);
    if (m_kind <= kDensityBlock)
        DrawGrid();
    return true;
}

void DensityBitmap::Free()
{
    std::lock_guard lock(mutex_);
    // With m_pixelCount 0 afterwards, Reset, AddTraces and DrawMarks do nothing until the next
    // Init.
    m_accumulators = {};
    m_pixels = {};
    m_gridMask = {};
    m_hits = {};
    m_levelMap = {};
    m_columnMaxima = {};
    m_scratch = {};
    rows_ = {};
    delete m_resample;
    m_resample = nullptr;
    m_columns = m_rows = 0;
    m_pixelCount = 0;
}

void DensityBitmap::SetResampleSpec(const ResampleSpec& resample)
{
    std::lock_guard lock(mutex_);
    // The spec is owned here: the old copy is deleted and a new copy made.
    delete m_resample;
    m_resample = new ResampleSpec(resample);
}

// Lines that would fall on or beyond the image's last row or column are left out.
void DensityBitmap::DrawGrid()
{
    const int columns = m_columns, rows = m_rows;
    auto mark = [&](int row, int column) {
        const size_t p = size_t(row) * size_t(columns) + size_t(column);
        m_pixels[p] = m_gridColour;
        m_gridMask[p] = 1;
    };
    // Ten rows a tenth of the height apart, rounded up, and the last row: 100 rows give 0, 10,
    // ..., 90 and 99. The mask keeps these pixels from being overwritten later.
    const int rowStep = CeilDiv10(rows);
    for (int i = 0; i < 10; ++i) {
        const int row = i * rowStep;
        if (row < rows)
            for (int c = 0; c < columns; ++c)
                mark(row, c);
    }
    for (int c = 0; c < columns; ++c)
        mark(rows - 1, c);
    const int columnStep = CeilDiv10(columns);
    for (int k = 0; k < 10; ++k) {
        const int column = k * columnStep;
        if (column < columns)
            for (int r = 0; r < rows; ++r)
                mark(r, column);
    }
}

void DensityBitmap::Reset(int persistenceExponent, int colourScale, int referenceMode, int dbPerDivision)
{
    std::lock_guard lock(mutex_);
    ResetLocked(persistenceExponent, colourScale, referenceMode, dbPerDivision);
}

void DensityBitmap::ResetLocked(int persistenceExponent, int colourScale, int referenceMode, int dbPerDivision)
{
    if (m_pixelCount == 0)
        return;
    const uint16_t background = inputs_.background.load(std::memory_order_relaxed);
    m_tracesCounted = 0;
    // A colour scale below 1 would make a negative shift.
    m_intensityShift = uint8_t(std::clamp(colourScale - 1, 0, 15));
    float fullScale;
    if (m_kind == kDensitySpectrogram) {
        // The live area takes about four tenths of the rows plus one: 100 rows give 41.
        m_traceRows = uint16_t((m_rows * 4 + 9) / 10 + 1);
        std::fill(m_pixels.begin(), m_pixels.begin() + m_pixelCount, background);
        // The palette slides with the colour scale: scale 2 gives offset 90.
        BuildPalette(int16_t(150 - 30 * colourScale));
        fullScale = 255.0f;
    } else {
        m_traceRows = m_rows;
        // A 16.16 factor that falls to a quarter after 2^e images: e 0 gives 16384, e 2 gives
        // 0.7071 x 65536 = 46340.
        m_decay = uint32_t(std::pow(0.25f, 1.0f / std::ldexp(1.0f, std::clamp(persistenceExponent, 0, 30))) * 65536.0f);
        std::fill(m_accumulators.begin(), m_accumulators.end(), 0);
        for (int p = 0; p < m_pixelCount; ++p)
            if (!m_gridMask[size_t(p)])
                m_pixels[size_t(p)] = background;
        fullScale = float(m_rows);
        std::fill(m_columnMaxima.begin(), m_columnMaxima.end(), 0);
    }
    const int range = int(inputs_.divisions.load(std::memory_order_relaxed)) * dbPerDivision;
    // A range of 0 gives scale 0, so every level lands on the offset.
    const float g = range != 0 ? 1.0f / float(range) : 0.0f;
    const float reference = float(inputs_.referenceLevel.load(std::memory_order_relaxed));
    if (referenceMode == 0) {
        // Mode 0 puts the reference level at full scale. With 10 divisions of 10, reference 0 and
        // 200 trace rows, offset is 200 and scale 0.02, so level -5000 lands on row 100.
        m_densityOffset = fullScale * (1.0f - reference * g);
        m_traceOffset = float(m_traceRows) * (1.0f - reference * g);
    } else if (referenceMode == 1) {
        m_densityOffset = m_traceOffset = 0.0f;
    } else {
        m_densityOffset = m_traceOffset = 128.0f;
    }
    m_densityScale = fullScale * 0.01f * g;
    m_traceScale = float(m_traceRows) * 0.01f * g;
    // Counts and hit ranges start empty, and imageOnBase_ false makes the next image redraw its
    // whole area.
    std::fill(m_hits.begin(), m_hits.end(), 0);
    largestHits_ = 0;
    m_lastBlock = 0;
    ClearRanges(hitLow_, hitHigh_);
    imageOnBase_ = false;
}

void DensityBitmap::ClearRanges(std::vector<int16_t>& low, std::vector<int16_t>& high) const
{
    // Low above high makes every row loop over the column's range skip it.
    low.assign(m_columns, INT16_MAX);
    high.assign(m_columns, INT16_MIN);
}

void DensityBitmap::WidenRanges(const int16_t* rowOfColumn, std::vector<int16_t>& low,
                                std::vector<int16_t>& high) const
{
    const int columns = m_columns;
    for (int c = 0; c < columns; ++c) {
        // A column's range covers its neighbours' rows too, because StepTrace marks the rows
        // between two neighbours in either column.
        int16_t lo = rowOfColumn[c], hi = rowOfColumn[c];
        for (int n : {c - 1, c + 1}) {
            if (n >= 0 && n < columns) {
                lo = std::min(lo, rowOfColumn[n]);
                hi = std::max(hi, rowOfColumn[n]);
            }
        }
        low[size_t(c)] = std::min(low[size_t(c)], lo);
        high[size_t(c)] = std::max(high[size_t(c)], hi);
    }
}

void DensityBitmap::ScaleTrace(const int16_t* levels)
{
    // Rows are kept within 1 to traceRows - 2, and at least 1: 200 rows give 1 to 198.
    const int highest = std::max(int(m_traceRows) - 2, 1);
    for (int c = 0; c < m_columns; ++c) {
        const int row = int(float(levels[c]) * m_traceScale + m_traceOffset);
        rows_[size_t(c)] = int16_t(std::clamp(row, 1, highest));
    }
}

void DensityBitmap::Count(int row, int column)
{
    uint16_t& h = m_hits[size_t(row) * m_columns + size_t(column)];
    if (h != 0xFFFF)
        largestHits_ = std::max(largestHits_, ++h);
}

// One hit per pixel along the trace: each step from column c - 1 to c is split at the
// midpoint, the first half counted in column c - 1 and the second in column c.
template <class Mark>
static void StepTrace(const int16_t* rowOfColumn, int columns, Mark mark)
{
    for (int c = 1; c < columns; ++c) {
        const int a = rowOfColumn[c - 1];
        const int v = rowOfColumn[c];
        if (a == v) {
            mark(a, c - 1);
            continue;
        }
        // From row 2 to 7, m is 5: rows 2 to 4 go to c - 1 and 5 to 6 to c. From 7 to 2, m is 5:
        // rows 7 to 6 go to c - 1 and 5 to 3 to c. Row v itself is counted when column c starts
        // the next step.
        const int m = (a + v + 1) >> 1;
        if (a < v) {
            for (int r = a; r < m; ++r)
                mark(r, c - 1);
            for (int r = m; r < v; ++r)
                mark(r, c);
        } else {
            for (int r = a; r > m; --r)
                mark(r, c - 1);
            for (int r = m; r > v; --r)
                mark(r, c);
        }
    }
}

void DensityBitmap::Rasterise(const int16_t* rowOfColumn)
{
    StepTrace(rowOfColumn, m_columns, [this](int r, int c) { Count(r, c); });
}

void DensityBitmap::DrawPeakLine()
{
    const uint16_t colour = inputs_.trace.load(std::memory_order_relaxed);
    StepTrace(m_columnMaxima.data(), m_columns,
              [&](int r, int c) { m_pixels[size_t(r) * m_columns + size_t(c)] = colour; });
}

bool DensityBitmap::AddTraces(const int16_t* values, int pointsPerTrace, int traceCount, uint8_t blockNumber,
                              uint8_t endFlag)
{
    std::lock_guard lock(mutex_);
    if (m_pixelCount == 0)
        return false;
    // The background is refreshed on each call, even one with no traces.
    m_palette[0] = inputs_.background.load(std::memory_order_relaxed);
    if (m_kind > kDensityBlock)
        return false;
    // A null array or empty traces still run the image step below, with no new hits.
    if (!values || pointsPerTrace <= 0)
        traceCount = 0;
    traceCount = std::max(traceCount, 0);

    const int columns = m_columns;
    const int16_t* levels = nullptr;
    for (int t = 0; t < traceCount; ++t) {
        const int16_t* trace = values + size_t(t) * size_t(pointsPerTrace);
        levels = trace;
        // Traces with fewer points than columns are stretched; longer ones are read for their
        // first columns points. Stretching 100 points over 400 columns reads point c / 4.
        if (pointsPerTrace < columns) {
            if (m_resample) {
                ResampleSpec resample = *m_resample;
                // Counts are clamped so ResampleTrace writes no more than the columns and reads no
                // more than the trace holds.
                resample.outputCount = std::min<uint32_t>(resample.outputCount, uint32_t(columns));
                resample.inputCount = std::min(resample.inputCount, pointsPerTrace);
                ResampleTrace(resample, trace, m_scratch.data());
            } else {
                // No table yet: stretch by the nearest point instead of reading past the trace.
                for (int c = 0; c < columns; ++c)
                    m_scratch[size_t(c)] = trace[size_t(c) * size_t(pointsPerTrace) / size_t(columns)];
            }
            levels = m_scratch.data();
        }
        ScaleTrace(levels);
        // Peak hold keeps each column's highest row across traces until Reset or a block image
        // clears it.
        if (m_peakHold)
            for (int c = 0; c < columns; ++c)
                m_columnMaxima[size_t(c)] = std::max(m_columnMaxima[size_t(c)], rows_[size_t(c)]);
        Rasterise(rows_.data());
        // Only these kinds need the ranges: the persistence image rewrites every pixel.
        if (m_kind == kDensityBlock || m_kind == kDensitySpectrogram)
            WidenRanges(rows_.data(), hitLow_, hitHigh_);
    }

    switch (m_kind) {
    case kDensityPersistence:
        m_tracesCounted += traceCount;
        // A persistence image is made once 64 traces are counted; true reports that a new image
        // was built.
        if (m_tracesCounted < 64)
            return false;
        m_tracesCounted = 0;
        PersistenceImage();
        return true;
    case kDensityBlock:
        // A block image is built when the block number changes, from all hits counted since the
        // last one, this call's included.
        if (blockNumber == m_lastBlock)
            return false;
        m_lastBlock = blockNumber;
        BlockImage(endFlag);
        return true;
    default:
        // Other kinds draw from the call's last trace and need at least one.
        if (!levels)
            return false;
        SpectrogramImage(levels);
        return true;
    }
}

void DensityBitmap::PersistenceImage()
{
    for (int p = 0; p < m_pixelCount; ++p) {
        const size_t i = size_t(p);
        // Worked: accumulator 1000, decay 16384, 3 hits and shift 1 give 250 + 6 = 256, capped at
        // 0xFFFF; the level map index is capped at 8160.
        const uint32_t decayed = uint32_t((uint64_t(m_accumulators[i]) * m_decay) >> 16);
        const uint32_t acc = std::min<uint32_t>(0xFFFF, (uint32_t(m_hits[i]) << m_intensityShift) + decayed);
        m_accumulators[i] = uint16_t(acc);
        m_hits[i] = 0;
        m_pixels[i] = m_gridMask[i] ? m_gridColour : m_palette[m_levelMap[std::min<uint32_t>(acc, 8160)]];
    }
    if (m_peakHold)
        DrawPeakLine();
}

void DensityBitmap::BlockImage(uint8_t endFlag)
{
    constexpr uint64_t kFull = 0x1FE00000; // 8160 in 16.16
    const uint16_t largest = largestHits_; // counted with the hits
    // A block without hits gives the background, not a division by zero.
    const uint64_t perHit = largest ? kFull / largest : 0;
    // Every pixel's colour depends on its hit count alone: one colour per count.
    blockColours_.resize(size_t(largest) + 1);
    for (uint32_t h = 0; h <= largest; ++h) {
        // Count h maps to h / largest of 8160: largest 4 gives 2040 for one hit and 8160 (level
        // 255) for four; count 0 gives palette entry 0, the background.
        const uint64_t e = h * perHit;
        blockColours_[h] = m_palette[m_levelMap[e >= kFull ? 8160 : uint32_t(e >> 16)]];
    }
    // The base holds the background with the grid. The image shown is the base except
    // along the previous block's traces (and peak line): those pixels are put back, then
    // this block's hit pixels are coloured and their counts cleared, column by column over
    // the rows its traces reached. Most of a block's pixels are never hit and never touched.
    const uint16_t background = blockColours_[0];
    const size_t count = size_t(m_pixelCount);
    const size_t columns = m_columns;
    // The base is rebuilt when the size or background changed, which forces a full copy.
    if (blockBase_.size() != count || blockBaseBackground_ != background) {
        blockBase_.resize(count);
        for (size_t i = 0; i < count; ++i)
            blockBase_[i] = m_gridMask[i] ? m_gridColour : background;
        blockBaseBackground_ = background;
        imageOnBase_ = false;
    }
    if (!imageOnBase_) {
        std::copy(blockBase_.begin(), blockBase_.end(), m_pixels.begin());
    } else {
        // Only the previous block's drawn rows are put back, not the whole image.
        for (size_t c = 0; c < columns; ++c)
            for (int r = std::max<int>(drawnLow_[c], 0); r <= std::min<int>(drawnHigh_[c], m_rows - 1); ++r) {
                const size_t p = size_t(r) * columns + c;
                m_pixels[p] = blockBase_[p];
            }
    }
    for (size_t c = 0; c < columns; ++c)
        for (int r = std::max<int>(hitLow_[c], 0); r <= std::min<int>(hitHigh_[c], m_rows - 1); ++r) {
            const size_t p = size_t(r) * columns + c;
            if (m_hits[p] != 0 && !m_gridMask[p])
                m_pixels[p] = blockColours_[m_hits[p]];
            m_hits[p] = 0;
        }
    // This block's hit ranges become the drawn ranges the next block restores, and the peak line's
    // rows are added to them.
    std::swap(drawnLow_, hitLow_);
    std::swap(drawnHigh_, hitHigh_);
    ClearRanges(hitLow_, hitHigh_);
    imageOnBase_ = true;
    largestHits_ = 0;
    if (m_peakHold) {
        DrawPeakLine();
        WidenRanges(m_columnMaxima.data(), drawnLow_, drawnHigh_);
    }
    std::fill(m_columnMaxima.begin(), m_columnMaxima.end(), 0);
    // The flag goes in the extra pixel past the image.
    m_pixels[size_t(m_pixelCount)] = endFlag ? kDensityEndOfBlock : 0;
}

void DensityBitmap::SpectrogramImage(const int16_t* levels)
{
    const size_t columns = m_columns;
    const int traceRows = m_traceRows;
    const int rows = m_rows;
    // The waterfall moves up one row; the oldest row drops off the top.
    if (traceRows < rows - 1)
        std::copy_backward(m_pixels.begin() + ptrdiff_t(size_t(traceRows) * columns),
                           m_pixels.begin() + ptrdiff_t(size_t(rows - 1) * columns),
                           m_pixels.begin() + ptrdiff_t(size_t(rows) * columns));
    // Row traceRows takes the newest colour-coded row, its index being level times scale plus
    // offset, rounded and clamped to 0 to 255; grid pixels keep the grid colour.
    if (traceRows < rows) {
        for (size_t c = 0; c < columns; ++c) {
            const size_t p = size_t(traceRows) * columns + c;
            if (m_gridMask[p]) {
                m_pixels[p] = m_gridColour;
            } else {
                const long index = std::lround(float(levels[c]) * m_densityScale + m_densityOffset);
                m_pixels[p] = m_palette[std::clamp(index, 0L, 255L)];
            }
        }
    }
    // The live trace below: the previous trace's pixels go back to the background or
    // the grid, this one's hit pixels take the trace colour; the whole area only when
    // it is not on its base yet or its colours changed.
    const uint16_t background = inputs_.background.load(std::memory_order_relaxed);
    const uint16_t trace = inputs_.trace.load(std::memory_order_relaxed);
    // Rows below traceRows form the live trace area.
    const int liveRows = std::min(traceRows, rows);
    if (!imageOnBase_ || liveBackground_ != background || liveTrace_ != trace) {
        const size_t live = size_t(liveRows) * columns;
        for (size_t i = 0; i < live; ++i) {
            m_pixels[i] = m_hits[i] ? trace : m_gridMask[i] ? m_gridColour : background;
            m_hits[i] = 0;
        }
        liveBackground_ = background;
        liveTrace_ = trace;
        imageOnBase_ = true;
    } else {
        for (size_t c = 0; c < columns; ++c)
            for (int r = std::max<int>(drawnLow_[c], 0); r <= std::min<int>(drawnHigh_[c], liveRows - 1); ++r) {
                const size_t p = size_t(r) * columns + c;
                m_pixels[p] = m_gridMask[p] ? m_gridColour : background;
            }
        for (size_t c = 0; c < columns; ++c)
            for (int r = std::max<int>(hitLow_[c], 0); r <= std::min<int>(hitHigh_[c], liveRows - 1); ++r) {
                const size_t p = size_t(r) * columns + c;
                if (m_hits[p] != 0)
                    m_pixels[p] = trace;
                m_hits[p] = 0;
            }
    }
    // The hit ranges just drawn become those cleared next time.
    std::swap(drawnLow_, hitLow_);
    std::swap(drawnHigh_, hitHigh_);
    ClearRanges(hitLow_, hitHigh_);
}

void DensityBitmap::DrawMarks(const uint8_t* groups, size_t length)
{
    std::lock_guard lock(mutex_);
    if (m_pixelCount == 0)
        return;
    const int columns = m_columns, rows = m_rows;
    const uint16_t background = inputs_.background.load(std::memory_order_relaxed);
    // Every call starts from a blank image, so marks from earlier calls are gone.
    std::fill(m_pixels.begin(), m_pixels.begin() + m_pixelCount, background);
    auto put = [&](int row, int column, uint16_t colour) {
        if (row >= 0 && row < rows && column >= 0 && column < columns)
            m_pixels[size_t(row) * size_t(columns) + size_t(column)] = colour;
    };
    for (int c = 0; c < columns; ++c)
        put(rows / 2, c, m_gridColour);
    // Four vertical lines at the centre of each quarter: 800 columns give 100, 300, 500 and 700.
    for (int k = 0; k < 4; ++k)
        for (int r = 0; r < rows; ++r)
            put(r, columns / 8 + k * columns / 4, m_gridColour);
    // The first 8 bytes are four little-endian 16-bit point counts; without them only the axes are
    // drawn.
    if (!groups || length < 8)
        return;
    size_t offset = 8;
    for (int j = 0; j < 4; ++j) {
        const size_t claimed = size_t(groups[2 * j] | groups[2 * j + 1] << 8);
        const size_t available = (length - offset) / 2;
        // A count is cut to the pairs left in the buffer, so reading never passes length.
        const size_t count = std::min(claimed, available);
        const int centreColumn = columns / 8 + j * columns / 4;
        const uint16_t colour = m_palette[kGroupColours[j]];
        for (size_t n = 0; n < count; ++n) {
            const int x = int8_t(groups[offset + 2 * n]);
            const int y = int8_t(groups[offset + 2 * n + 1]);
            // x and y are signed bytes scaled so that 64 moves a sixteenth of the width or a
            // quarter of the height: 800 columns and x 64 give 50 columns right.
            const int column = centreColumn + (columns >> 4) * x / 64;
            const int row = rows / 2 + (rows >> 2) * y / 64;
            // Each point is a five-pixel cross; put drops pixels outside the image.
            put(row, column, colour);
            put(row, column - 1, colour);
            put(row, column + 1, colour);
            put(row - 1, column, colour);
            put(row + 1, column, colour);
        }
        offset += count * 2;
    }
}
