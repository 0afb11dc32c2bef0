/*
 * Tests DensityBitmap, which turns traces of levels in hundredths of a dB into an image of 16-bit
 * pixels with a palette, a grid and several display kinds. Init sizes the image and builds the
 * palette, decay and grid. AddTraces accumulates traces and returns true when a new image is
 * ready. Reset changes settings, DrawMarks draws constellation points, and WithPixels hands the
 * pixels and their bitmap header to a drawer. The fixture's DensityDisplayInputs keep being read
 * by a bitmap after construction, as the block and spectrogram tests show. Pixel reads m_pixels
 * directly, with row 0 at the bottom of the picture.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QColor>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/gui/DeviceContext.h"
#include "tests/support/QtTestApp.h"
#include "ui/DensityBitmap.h"

namespace {

constexpr uint16_t kBlack = 0;
// In the 5-5-5 layout unpacked by the palette test, kGreen has only the five green bits set; the
// tests look for it as the trace and peak-line colour.
constexpr uint16_t kGreen = 0x03E0;

class DensityTest : public ::testing::Test {
protected:
    // A reference of 0 dB with 10 divisions of 10 dB makes a graph from 0 down to -100 dB, so a
    // level of -4500 lies 45 % of the way down.
    void SetUp() override
    {
        inputs.background = kBlack;
        inputs.trace = kGreen;
        inputs.referenceLevel = 0;
        inputs.divisions = 10;
        inputs.dbPerDivision = 10;
    }
    // A level in 0.01 dB for each column.
    static std::vector<int16_t> Flat(int columns, int level) { return std::vector<int16_t>(size_t(columns), int16_t(level)); }
    // Pixels are stored row by row with m_columns words per row.
    uint16_t Pixel(const DensityBitmap& b, int row, int column) { return b.m_pixels[size_t(row) * b.m_columns + size_t(column)]; }
    int RowsHolding(const DensityBitmap& b, int column, uint16_t colour)
    {
        int n = 0;
        for (int r = 0; r < b.m_rows; ++r)
            n += Pixel(b, r, column) == colour;
        return n;
    }
    // The image is filled white first so any pixel the DIB leaves out still shows, and abs() is
    // needed because a negative biHeight marks a top-down DIB.
    static QImage Picture(DensityBitmap& b)
    {
        QImage image;
        b.WithPixels([&](const uint16_t* pixels, const BITMAPINFOHEADER& h) {
            image = QImage(h.biWidth, std::abs(h.biHeight), QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            CDC dc(&painter);
            dc.SetDIBitsToDevice(0, 0, h.biWidth, h.biHeight, pixels, h);
        });
        return image;
    }
    DensityDisplayInputs inputs;
};

TEST_F(DensityTest, LevelMapCompressesLogarithmically)
{
    // LevelMapValue maps a hit count to 0..255. Counts up to 32 map to themselves, 33 already
    // lands on the same value, 1000 gives 160, and the map saturates at 255 from 8159. The loop
    // checks that the map never falls as the count rises.
    const std::pair<int, int> table[] = {{0, 0}, {32, 32}, {33, 32}, {1000, 160}, {8159, 255}, {8160, 255}};
    for (const auto& [o, expected] : table)
        EXPECT_EQ(DensityBitmap::LevelMapValue(o), expected) << o;
    for (int o = 1; o <= 8160; ++o)
        EXPECT_GE(DensityBitmap::LevelMapValue(o), DensityBitmap::LevelMapValue(o - 1)) << o;
}

TEST_F(DensityTest, PaletteRunsFromBlueThroughGreenToRed)
{
    // These unpack the 5-5-5 pixel layout: red in bits 10-14, green in bits 5-9 and blue in bits
    // 0-4.
    auto red = [](uint16_t c) { return (c >> 10) & 31; };
    auto green = [](uint16_t c) { return (c >> 5) & 31; };
    auto blue = [](uint16_t c) { return c & 31; };
    // Index 1 is pure full blue and 128 pure full green; 255 is pure red; 64, between them,
    // already carries some green.
    const uint16_t low = DensityBitmap::PaletteEntry(1, 0), middle = DensityBitmap::PaletteEntry(128, 0),
                   high = DensityBitmap::PaletteEntry(255, 0);
    EXPECT_EQ(low, 31);
    EXPECT_EQ(middle, 31 << 5);
    EXPECT_EQ(red(high), 31);
    EXPECT_EQ(green(high), 0);
    EXPECT_EQ(blue(high), 0);
    EXPECT_GT(green(DensityBitmap::PaletteEntry(64, 0)), 0);
    EXPECT_EQ(red(middle) + blue(middle), 0);

    // Palette entry 0 is taken from inputs.background at Init, so a new background changes what
    // empty pixels hold.
    inputs.background = 0x7FFF;
    DensityBitmap bitmap(inputs);
    ASSERT_TRUE(bitmap.Init(100, 80, 5, 5, 0, kDensityPersistence, 0));
    EXPECT_EQ(bitmap.m_palette[0], 0x7FFF) << "entry 0 is the background";
}

TEST_F(DensityTest, DecayFollowsThePersistenceExponent)
{
    // The third argument to Init is the persistence exponent; each expected m_decay must match to
    // within 1, which allows for rounding.
    const std::pair<int, uint32_t> table[] = {{0, 16384}, {5, 62757}, {9, 65358}};
    for (const auto& [exponent, decay] : table) {
        DensityBitmap bitmap(inputs);
        ASSERT_TRUE(bitmap.Init(100, 80, exponent, 5, 0, kDensityPersistence, 0));
        EXPECT_NEAR(double(bitmap.m_decay), double(decay), 1.0) << exponent;
    }
}

// Odd sizes are rounded down to even, so 101 x 81 becomes 100 x 80. The header is a 40-byte
// BITMAPINFOHEADER at 16 bits per pixel with a positive (bottom-up) height. A width of 1 makes
// Init fail.
TEST_F(DensityTest, SizesAreEvenAndTooSmallOnesRefused)
{
    DensityBitmap bitmap(inputs);
    ASSERT_TRUE(bitmap.Init(101, 81, 5, 5, 0, kDensityPersistence, 0));
    EXPECT_EQ(bitmap.m_columns, 100);
    EXPECT_EQ(bitmap.m_rows, 80);
    EXPECT_EQ(bitmap.m_header.biWidth, 100);
    EXPECT_EQ(bitmap.m_header.biHeight, 80);
    EXPECT_EQ(bitmap.m_header.biSize, 40u);
    EXPECT_EQ(bitmap.m_header.biBitCount, 16);
    DensityBitmap tiny(inputs);
    EXPECT_FALSE(tiny.Init(1, 100, 5, 5, 0, kDensityPersistence, 0));
}

// step is the ceiling of rows / 10: for 72 rows it is 8, so lines fall on rows 0, 8 and so on up
// to 64, while i = 9 gives 72 and is skipped. The top row rows - 1 must carry a grid line of its
// own.
TEST_F(DensityTest, GridStaysInsideSmallImages)
{
    // Heights like 72 put the tenth line of ceil(rows / 10) one row past the image.
    for (int rows : {72, 62, 54, 44, 20}) {
        DensityBitmap bitmap(inputs);
        ASSERT_TRUE(bitmap.Init(rows, rows, 5, 5, 0, kDensityPersistence, 0));
        const int step = (rows + 9) / 10;
        for (int i = 0; i < 10; ++i) {
            if (i * step < rows) {
                EXPECT_EQ(Pixel(bitmap, i * step, 1), 0x2108) << rows;
            }
        }
        EXPECT_EQ(Pixel(bitmap, rows - 1, 1), 0x2108) << "top row";
        // m_pixels holds one word more than the image, and the grid must never write to it; the
        // block test uses that word as a marker.
        EXPECT_EQ(bitmap.m_pixels.back(), 0) << "the word after the image is untouched";
    }
}

// Persistence images are counted across calls: the 64th single trace returns true, the count then
// restarts, and one call carrying 64 traces completes an image at once.
TEST_F(DensityTest, PersistenceImageEverySixtyFourTraces)
{
    DensityBitmap bitmap(inputs);
    ASSERT_TRUE(bitmap.Init(100, 80, 5, 5, 0, kDensityPersistence, 0));
    const auto trace = Flat(100, -5000);
    for (int i = 1; i < 64; ++i)
        EXPECT_FALSE(bitmap.AddTraces(trace.data(), 100, 1, 0, 0)) << i;
    EXPECT_TRUE(bitmap.AddTraces(trace.data(), 100, 1, 0, 0));
    EXPECT_FALSE(bitmap.AddTraces(trace.data(), 100, 1, 0, 0)) << "the count starts again";
    const std::vector<int16_t> many(size_t(100 * 64), int16_t(-5000));
    EXPECT_TRUE(bitmap.AddTraces(many.data(), 100, 64, 0, 0)) << "64 traces in one call";
}

// The row is the highest row at column 5 that is neither background nor grid. On the 80 rows,
// -4500 maps to 80 × 0.55 = 44. Levels at or above the reference stop at row 78, and levels far
// below the range stop at row 1.
TEST_F(DensityTest, LevelsLandOnTheirRows)
{
    struct Case {
        int level; // 0.01 dB
        int row;
    } const cases[] = {
        {0, 80 - 2},      // the reference level, clamped below the top
        {-4500, 44},      // 45 % of the range down
        {-20000, 1},      // far below the range
        {3000, 80 - 2},   // above the reference
    };
    for (const auto& c : cases) {
        DensityBitmap bitmap(inputs);
        ASSERT_TRUE(bitmap.Init(100, 80, 5, 5, 0, kDensityPersistence, 0));
        const std::vector<int16_t> traces(size_t(100 * 64), int16_t(c.level));
        ASSERT_TRUE(bitmap.AddTraces(traces.data(), 100, 64, 0, 0));
        // Column 5 lies off the vertical grid lines; the flat trace lights one row there.
        int lit = -1;
        for (int r = 0; r < 80; ++r)
            if (Pixel(bitmap, r, 5) != kBlack && Pixel(bitmap, r, 5) != 0x2108)
                lit = r;
        EXPECT_EQ(lit, c.row) << c.level;
    }
}

TEST_F(DensityTest, PeakLineShowsTheHighestRowPerColumn)
{
    DensityBitmap bitmap(inputs);
    ASSERT_TRUE(bitmap.Init(100, 80, 5, 5, 0, kDensityPersistence, 1));
    // With peak hold on, the first trace at -2000 sets the peak line at 80 × 0.8 = 64, above the
    // -8000 cloud, and the line is drawn in the trace colour.
    std::vector<int16_t> traces(size_t(100 * 64), int16_t(-8000));
    for (int c = 0; c < 100; ++c)
        traces[size_t(c)] = -2000; // the first trace is higher
    ASSERT_TRUE(bitmap.AddTraces(traces.data(), 100, 64, 0, 0));
    EXPECT_EQ(Pixel(bitmap, 64, 5), kGreen);
}

// In block mode an image comes only when the block number changes, so five calls with block 0
// return false. The last word is kDensityEndOfBlock after the call whose last argument is 1, and 0
// after the call whose last argument is 0.
TEST_F(DensityTest, BlockImagesComeWithANewBlockNumber)
{
    DensityBitmap bitmap(inputs);
    ASSERT_TRUE(bitmap.Init(100, 80, 5, 5, 0, kDensityBlock, 0));
    const auto trace = Flat(100, -4500);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(bitmap.AddTraces(trace.data(), 100, 1, 0, 0)) << "unchanged block number";
    EXPECT_TRUE(bitmap.AddTraces(trace.data(), 100, 1, 1, 1));
    EXPECT_EQ(bitmap.m_pixels.back(), kDensityEndOfBlock);
    // A flat trace at -4500 puts every hit on row 44, so that pixel is the densest one and takes
    // the top palette entry.
    EXPECT_EQ(Pixel(bitmap, 44, 5), bitmap.m_palette[255]) << "the densest pixel takes the top colour";
    EXPECT_TRUE(bitmap.AddTraces(trace.data(), 100, 1, 2, 0));
    EXPECT_EQ(bitmap.m_pixels.back(), 0);
}

TEST_F(DensityTest, BlockWithoutHitsGivesTheBackground)
{
    DensityBitmap bitmap(inputs);
    ASSERT_TRUE(bitmap.Init(100, 80, 5, 5, 0, kDensityBlock, 0));
    const auto trace = Flat(100, -4500);
    ASSERT_TRUE(bitmap.AddTraces(trace.data(), 100, 1, 1, 0));
    ASSERT_NE(Pixel(bitmap, 44, 5), kBlack);
    // The next block brings no trace at all.
    EXPECT_TRUE(bitmap.AddTraces(nullptr, 100, 0, 2, 0));
    for (int r = 0; r < 80; ++r) {
        for (int c = 0; c < 100; ++c) {
            // m_gridMask holds one flag per pixel, row by row, marking where the grid is drawn;
            // those pixels are skipped.
            if (!bitmap.m_gridMask[size_t(r * 100 + c)]) {
                ASSERT_EQ(Pixel(bitmap, r, c), kBlack) << r << "," << c;
            }
        }
    }
}

// A block image touches only the pixels along its traces; whatever the blocks before it
// drew (traces, spikes, the peak line), it must equal the image of a fresh bitmap given the
// same traces, also after a reset and with a new background.
TEST_F(DensityTest, BlockImageLeavesNothingOfTheBlocksBefore)
{
    constexpr int kColumns = 120, kRows = 90, kTraces = 3;
    // A fixed seed makes every run draw the same blocks, so a failing block number always points
    // at the same data.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> level(-9900, -100), spike(0, 9);
    auto block = [&] {
        std::vector<int16_t> traces(size_t(kColumns * kTraces));
        const int floor = level(random);
        for (auto& v : traces)
            v = int16_t(spike(random) == 0 ? level(random) : std::clamp(floor + spike(random) * 50, -9999, 0));
        return traces;
    };
    for (int peakHold : {0, 1}) {
        DensityBitmap running(inputs);
        ASSERT_TRUE(running.Init(kColumns, kRows, 5, 5, 0, kDensityBlock, peakHold));
        for (int round = 1; round <= 30; ++round) {
            // The Reset at round 10 and the new background at round 20 check that neither leaves
            // stale pixels from earlier blocks.
            if (round == 10)
                running.Reset(5, 5, 0, 10);
            if (round == 20)
                inputs.background = 0x7FFF; // the other colour scheme
            const std::vector<int16_t> traces = block();
            // Each round passes a new block number, so every call ends a block, while the fresh
            // bitmap ends its only block with number 1.
            ASSERT_TRUE(running.AddTraces(traces.data(), kColumns, kTraces, uint8_t(round), 0));
            DensityBitmap fresh(inputs);
            ASSERT_TRUE(fresh.Init(kColumns, kRows, 5, 5, 0, kDensityBlock, peakHold));
            ASSERT_TRUE(fresh.AddTraces(traces.data(), kColumns, kTraces, 1, 0));
            // Whole pixel vectors are compared, including the trailing word after the image.
            ASSERT_EQ(running.m_pixels, fresh.m_pixels) << "peak hold " << peakHold << ", block " << round;
        }
        // The background is set back so that the second peak-hold pass starts under the same
        // inputs as the first.
        inputs.background = kBlack;
    }
}

// The live trace below the spectrogram is redrawn only along the traces; whatever the
// traces before drew, it must equal a fresh bitmap's live trace for the same traces.
TEST_F(DensityTest, SpectrogramLiveTraceLeavesNothingOfTheTracesBefore)
{
    constexpr int kColumns = 120, kRows = 90, kTraces = 3;
    std::mt19937 random(5);
    std::uniform_int_distribution<int> level(-9900, -100), spike(0, 9);
    DensityBitmap running(inputs);
    ASSERT_TRUE(running.Init(kColumns, kRows, 5, 5, 0, kDensitySpectrogram, 0));
    for (int round = 1; round <= 30; ++round) {
        if (round == 10)
            running.Reset(5, 5, 0, 10);
        if (round == 15)
            inputs.trace = 0x7C00;
        if (round == 20)
            inputs.background = 0x7FFF;
        std::vector<int16_t> traces(size_t(kColumns * kTraces));
        const int floor = level(random);
        for (auto& v : traces)
            v = int16_t(spike(random) == 0 ? level(random) : std::clamp(floor + spike(random) * 50, -9999, 0));
        ASSERT_TRUE(running.AddTraces(traces.data(), kColumns, kTraces, 0, 0));
        DensityBitmap fresh(inputs);
        ASSERT_TRUE(fresh.Init(kColumns, kRows, 5, 5, 0, kDensitySpectrogram, 0));
        ASSERT_TRUE(fresh.AddTraces(traces.data(), kColumns, kTraces, 0, 0));
        // Only the bottom m_traceRows rows, which hold the live trace, are compared; the waterfall
        // above them depends on the history of earlier traces and differs on purpose.
        const size_t live = size_t(running.m_traceRows) * kColumns;
        ASSERT_TRUE(std::equal(running.m_pixels.begin(), running.m_pixels.begin() + long(live), fresh.m_pixels.begin()))
            << "trace " << round;
    }
}

TEST_F(DensityTest, SpectrogramScrollsAboveTheLiveTrace)
{
    DensityBitmap bitmap(inputs);
    ASSERT_TRUE(bitmap.Init(100, 400, 5, 5, 0, kDensitySpectrogram, 0));
    // A 400-row spectrogram keeps 161 rows at the bottom for the live trace; row m_traceRows is
    // therefore the lowest waterfall row, the one that receives the newest trace.
    EXPECT_EQ(bitmap.m_traceRows, 161);
    bitmap.Reset(5, 5, 0, 10); // the spectrogram's own palette
    const int newest = bitmap.m_traceRows;
    const auto low = Flat(100, -9000), high = Flat(100, -1000);
    EXPECT_TRUE(bitmap.AddTraces(low.data(), 100, 1, 0, 0));
    const uint16_t lowColour = Pixel(bitmap, newest, 5);
    EXPECT_TRUE(bitmap.AddTraces(high.data(), 100, 1, 0, 0));
    const uint16_t highColour = Pixel(bitmap, newest, 5);
    EXPECT_NE(lowColour, highColour);
    // Each new trace moves the earlier waterfall rows up by one row.
    EXPECT_EQ(Pixel(bitmap, newest + 1, 5), lowColour) << "the older row moved up";
    // The live trace below: one row in the trace colour at the high level's row.
    EXPECT_EQ(RowsHolding(bitmap, 5, kGreen), 1);
}

TEST_F(DensityTest, ConstellationMarksAndCountsBeyondTheData)
{
    DensityBitmap bitmap(inputs);
    ASSERT_TRUE(bitmap.Init(160, 80, 5, 5, 0, kDensityConstellation, 0));
    // Group 0 claims 1000 points but carries one; group 1 claims one more than there is.
    std::vector<uint8_t> marks = {0xE8, 0x03, 0, 0, 0, 0, 0, 0, 32, uint8_t(-32)};
    bitmap.DrawMarks(marks.data(), marks.size());
    // The column is a group's centre (columns / 8 for group 0) plus its x scaled by columns / 16
    // over 64; the row is the middle row plus y scaled by rows / 4 over 64. For (32, -32) this
    // gives 20 + 10 × 32 / 64 = 25 and 40 - 20 × 32 / 64 = 30.
    const int column = 160 / 8 + (160 >> 4) * 32 / 64; // 25
    const int row = 80 / 2 + (80 >> 2) * -32 / 64;      // 30
    const uint16_t colour = bitmap.m_palette[190];
    EXPECT_EQ(Pixel(bitmap, row, column), colour);
    // A mark is a plus shape, so the pixel to its left and the one above it carry the same group
    // colour.
    EXPECT_EQ(Pixel(bitmap, row, column - 1), colour);
    EXPECT_EQ(Pixel(bitmap, row + 1, column), colour);
    EXPECT_EQ(Pixel(bitmap, 40, 0), 0x2108) << "centre row";
    EXPECT_EQ(Pixel(bitmap, 0, 20 + 40), 0x2108) << "second group's centre column";
    // Each DrawMarks call redraws from scratch, so a buffer too short to hold the point clears the
    // earlier mark back to the background.
    bitmap.DrawMarks(marks.data(), 3); // shorter than the counts
    EXPECT_EQ(Pixel(bitmap, row, column), kBlack);
}

TEST_F(DensityTest, FewerPointsThanColumnsAreResampled)
{
    DensityBitmap bitmap(inputs);
    ASSERT_TRUE(bitmap.Init(100, 80, 5, 5, 0, kDensityPersistence, 0));
    // The traces have 50 points for 100 columns.
    std::vector<int16_t> traces(size_t(50 * 64), int16_t(-5000));
    // No table yet: the trace is stretched, never read past its end.
    EXPECT_TRUE(bitmap.AddTraces(traces.data(), 50, 64, 0, 0));
    ResampleSpec resample;
    resample.step = 49;
    resample.period = 99;
    resample.outputCount = 100;
    resample.inputCount = 50;
    resample.gain = 1.0f / 99;
    bitmap.SetResampleSpec(resample);
    EXPECT_TRUE(bitmap.AddTraces(traces.data(), 50, 64, 0, 0));
    // With the spec set, the -5000 trace still reaches column 95, at row 80 × 0.5 = 40.
    EXPECT_NE(Pixel(bitmap, 40, 95), kBlack);
}

TEST_F(DensityTest, ResampleTraceInterpolates)
{
    const int16_t in[] = {0, 100, 200};
    int16_t out[5] = {};
    // The braces follow ResampleSpec's member order: step, period, outputCount, inputCount, an
    // unnamed field here, and gain.
    ResampleSpec resample{1, 2, 5, 3, 0, 0.5f};
    ResampleTrace(resample, in, out);
    EXPECT_EQ(out[0], 100);
    const ResampleSpec broken{0, 0, 5, 3, 0, 1.0f};
    int16_t untouched[5] = {7, 7, 7, 7, 7};
    ResampleTrace(broken, in, untouched);
    EXPECT_EQ(untouched[0], 7) << "no period, no output";
}

// What the picture of each kind holds (looked at on the screen as well): a carrier at the
// middle column standing 60 dB over a noise floor at -80 dB, on a graph from 0 dB down to
// -100 dB, 400 x 240 pixels, row 0 of the image at the top.
TEST_F(DensityTest, Pictures)
{
    TestApp();
    // A carrier over a noise floor, with some spread from trace to trace.
    auto traces = [](int columns, int count, int seed) {
        std::vector<int16_t> v(size_t(columns * count));
        unsigned x = unsigned(seed);
        for (int t = 0; t < count; ++t)
            for (int c = 0; c < columns; ++c) {
                x = x * 1103515245u + 12345u;
                // Only bits 16 and up of the generator state are used.
                const int noise = int((x >> 16) % 600) - 300;
                const double d = (c - columns / 2) / 6.0;
                const int carrier = int(6000 * std::exp(-d * d));
                v[size_t(t * columns + c)] = int16_t(-8000 + noise + carrier);
            }
        return v;
    };
    // The carrier's column (the middle one is a grid line) and a quiet one.
    constexpr int kColumns = 400, kRows = 240, kCarrier = 201, kQuiet = 60;
    const QRgb background = qRgb(0, 0, 0), traceColour = qRgb(0, 255, 0);
    struct Case {
        int kind;
        const char* name;
    } const cases[] = {{kDensityPersistence, "density_persistence"}, {kDensityBlock, "density_block"},
                       {kDensitySpectrogram, "density_spectrogram"}, {kDensityConstellation, "density_constellation"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DensityBitmap bitmap(inputs);
        // Peak hold is on for every kind except the spectrogram.
        ASSERT_TRUE(bitmap.Init(kColumns, kRows, 5, 5, 0, c.kind, c.kind != kDensitySpectrogram));
        if (c.kind == kDensitySpectrogram) {
            bitmap.Reset(5, 5, 0, 10);
            // The 120 single traces, each with its own seed, fill 120 waterfall rows.
            for (int i = 0; i < 120; ++i) {
                const auto t = traces(kColumns, 1, i);
                bitmap.AddTraces(t.data(), kColumns, 1, 0, 0);
            }
        } else if (c.kind == kDensityConstellation) {
            // The first 8 bytes hold two bytes per group for four groups, with the count 16 in the
            // low byte. The 16 points of each group lie on a 4 x 4 lattice from -60 to 60 in steps
            // of 40.
            std::vector<uint8_t> marks(8);
            for (int g = 0; g < 4; ++g) {
                marks[size_t(2 * g)] = 16;
                for (int p = 0; p < 16; ++p) {
                    marks.push_back(uint8_t(int8_t((p % 4) * 40 - 60)));
                    marks.push_back(uint8_t(int8_t((p / 4) * 40 - 60)));
                }
            }
            bitmap.DrawMarks(marks.data(), marks.size());
        } else {
            const auto t = traces(kColumns, 128, 7);
            // 128 traces in one call are two persistence images' worth, and block number 1 also
            // ends a block.
            bitmap.AddTraces(t.data(), kColumns, 128, 1, 1);
        }
        const QImage picture = Picture(bitmap);
        SavePicture(picture, c.name);
        ASSERT_EQ(picture.width(), kColumns);
        ASSERT_EQ(picture.height(), kRows);
        // The bottom line is a grid line, in the constellation the middle one.
        const QRgb grid = picture.pixel(5, c.kind == kDensityConstellation ? kRows - 1 - kRows / 2 : kRows - 1);
        auto lit = [&](int x, int y) { return picture.pixel(x, y) != background && picture.pixel(x, y) != grid; };
        // This returns the first lit row at or below fromY, counting from the top, or kRows when
        // none is lit.
        auto topLit = [&](int x, int fromY) {
            for (int y = fromY; y < kRows; ++y)
                if (lit(x, y))
                    return y;
            return kRows;
        };
        int litCount = 0, traceCount = 0, columnsLit = 0;
        std::map<QRgb, int> colours;
        for (int x = 0; x < kColumns; ++x) {
            bool any = false;
            for (int y = 0; y < kRows; ++y) {
                if (!lit(x, y))
                    continue;
                any = true;
                ++litCount;
                traceCount += picture.pixel(x, y) == traceColour;
                ++colours[picture.pixel(x, y)];
            }
            columnsLit += any;
        }

        if (c.kind == kDensityConstellation) {
            // Four groups of sixteen pluses of five pixels, one colour a group.
            EXPECT_EQ(litCount, 4 * 16 * 5);
            ASSERT_EQ(colours.size(), 4u);
            for (const auto& [colour, count] : colours)
                EXPECT_EQ(count, 16 * 5) << std::hex << colour;
        } else if (c.kind == kDensitySpectrogram) {
            // Waterfall above (the newest of 120 rows just over the live trace, the rows
            // above them still empty), the live trace below it.
            const int liveTop = kRows - bitmap.m_traceRows;
            for (int x = 0; x < kColumns; ++x)
                EXPECT_FALSE(lit(x, liveTop - 121)) << "an empty waterfall row at column " << x;
            for (int y : {liveTop - 120, liveTop - 60, liveTop - 1}) {
                const QColor carrier(picture.pixel(kCarrier, y)), quiet(picture.pixel(kQuiet, y));
                EXPECT_GT(carrier.red(), 200) << y;
                EXPECT_LT(carrier.blue(), 100) << y;
                EXPECT_GT(quiet.blue(), quiet.red()) << y;
            }
            // Within the live trace, the carrier's first lit row must be more than 20 rows higher
            // than the quiet column's.
            EXPECT_LT(topLit(kCarrier, liveTop), topLit(kQuiet, liveTop) - 20) << "the live carrier stands out";
            EXPECT_GE(traceCount, kColumns - 20) << "the live trace across the graph";
        } else {
            // A cloud along the noise floor in every column, the carrier high above it at
            // the middle, and the peak line in the trace colour.
            EXPECT_GE(columnsLit, kColumns - kColumns / 10 - 1);
            EXPECT_LT(litCount, kColumns * kRows / 5);
            // With 0 dB at the top and -100 dB at the bottom, -80 dB lies at 240 × 8 / 10 = 192
            // and -20 dB at 48, each allowed 12 rows of spread.
            EXPECT_NEAR(topLit(kQuiet, 0), kRows * 8 / 10, 12) << "the floor at -80 dB";
            EXPECT_NEAR(topLit(kCarrier, 0), kRows * 2 / 10, 12) << "the carrier at -20 dB";
            EXPECT_GE(traceCount, kColumns / 2);
        }
    }
}

} // namespace
