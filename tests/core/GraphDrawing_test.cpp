#include <gtest/gtest.h>

#include <QImage>

#include "core/DisplayState.h"
#include "core/GridLines.h"
#include "tests/core/FramePainter.h"
#include "tests/core/TestModeSupport.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"

namespace {
using G = FrameGeometry;

constexpr QRgb kGrid = qRgb(50, 50, 50);
constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kGreen = qRgb(0, 255, 0);
constexpr QRgb kYellow = qRgb(255, 255, 0);
constexpr QRgb kCyan = qRgb(0, 255, 255);

int Count(const QImage& image, QRgb colour, const CRect& area)
{
    int n = 0;
    for (int y = std::max(0, area.top); y < std::min(image.height(), area.bottom); ++y)
        for (int x = std::max(0, area.left); x < std::min(image.width(), area.right); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

// Text is smoothed: its pixels are counted when they are close to the colour.
int CountNear(const QImage& image, QRgb colour, const CRect& area)
{
    int n = 0;
    for (int y = std::max(0, area.top); y < std::min(image.height(), area.bottom); ++y)
        for (int x = std::max(0, area.left); x < std::min(image.width(), area.right); ++x) {
            const QRgb p = image.pixel(x, y);
            n += std::abs(qRed(p) - qRed(colour)) < 70 && std::abs(qGreen(p) - qGreen(colour)) < 70 &&
                 std::abs(qBlue(p) - qBlue(colour)) < 70;
        }
    return n;
}

// Byte of a level on a 0 .. -100 dB scale.
uint8_t ByteOf(double dB) { return uint8_t(-dB * 255.0 / 100.0 + 0.5); }

class GraphDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        StartFreshRun(2);
        packet.SetSettingsWord(1, 875000);
        mode = std::make_unique<ProbeMode>(&window, &packet, 2, nullptr);
        packet.SetSetting(Settings::kCenterFrequencyKhz, 875000);
        mode->UpdateStartFrequency(875000); // start 850 MHz over a 50 MHz span
        LayOutFrame(*mode);
        mode->SetTraceMode(TestBase::kThreeTraces);
        ASSERT_EQ(mode->AllocTraceBuffers(kPoints, 3, G::kX0, 0), kPoints - 1);

        // Flat traces at -25, -55 and -85 dB with a peak in the middle of the first.
        std::vector<uint8_t> bytes;
        for (double level : {-25.0, -55.0, -85.0})
            for (int j = 0; j < kPoints; ++j)
                bytes.push_back(ByteOf(level == -25.0 && std::abs(j - kPoints / 2) < 20 ? -5.0 : level));
        const auto result = MakeResult(0.0f, -100.0f, bytes);
        ASSERT_EQ(mode->ProcessTrace(result), ResultUse::kDrawn);

        bitmap.CreateCompatibleBitmap(nullptr, G::kWidth, G::kHeight);
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&bitmap);
    }

    QImage Paint()
    {
        PaintFrame(*mode, dc, pens, G::kWidth, G::kHeight);
        dc.SelectObject(static_cast<CBitmap*>(nullptr));
        return bitmap.Image()->convertToFormat(QImage::Format_RGB32);
    }

    static constexpr int kPoints = 1001;
    TempDir dir;
    InWorkingFolder folder{dir.Path()};
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<ProbeMode> mode;
    CBitmap bitmap;
    CDC dc;
    FramePens pens;
};

TEST_F(GraphDrawing, FrameShowsGraticuleLabelsTitleAndThreeTraces)
{
    const QImage image = Paint();
    SavePicture(image, "graph_frame");

    // Graticule: the outline and every division line, between the traces.
    for (int i = 0; i <= 10; ++i) {
        EXPECT_EQ(image.pixel(G::kX0 + i * G::kDivX, G::kY0 + 25), kGrid) << "vertical line " << i;
        EXPECT_EQ(image.pixel(G::kX0 + 30, G::kY0 + i * G::kDivY), kGrid)
            << "horizontal line " << i;
    }
    // No stray diagonal from the serpentine: the inside of a division stays background.
    EXPECT_EQ(Count(image, kGrid, CRect(G::kX0 + 905, G::kY0 + 5, G::kX0 + 995, G::kY0 + 55)), 0);

    // Traces: -25, -55, -85 dB of a 0..-100 dB graph, in the three pens, at the level's row.
    struct Row {
        double dB;
        QRgb colour;
    } rows[] = {{-25, kGreen}, {-55, kYellow}, {-85, kCyan}};
    for (const Row& r : rows) {
        const int y = G::kY0 + int(-r.dB / 100.0 * (G::kGraphHeight - 1) + 0.5);
        EXPECT_GT(Count(image, r.colour, CRect(G::kX0 + 50, y - 1, G::kX0 + 150, y + 2)), 90) << r.dB;
        EXPECT_EQ(Count(image, r.colour, CRect(G::kX0 + 50, y - 8, G::kX0 + 150, y - 2)), 0) << r.dB;
    }
    // The peak of the first trace reaches -5 dB in the middle column.
    const int peakY = G::kY0 + int(0.05 * (G::kGraphHeight - 1) + 0.5);
    EXPECT_GT(Count(image, kGreen, CRect(G::kX0 + 495, peakY - 1, G::kX0 + 505, peakY + 2)), 5);

    // Level labels left of the graph, the middle one highlighted in the first trace colour.
    for (int i = 0; i <= 10; ++i) {
        const int y = G::kY0 + i * G::kDivY - (i == 10 ? 7 : 0);
        const CRect box(0, y - 9, G::kX0 - 4, y + 9);
        const QRgb colour = i == 5 ? kGreen : kWhite;
        EXPECT_GT(CountNear(image, colour, box), 5) << "level label " << i;
        EXPECT_EQ(CountNear(image, i == 5 ? kWhite : kGreen, box), 0) << "level label " << i;
    }
    // Frequency labels under the graph, the middle one highlighted.
    const CRect under(0, G::kY0 + G::kGraphHeight + 3, G::kWidth, G::kY0 + G::kGraphHeight + 40);
    for (int i = 0; i <= 10; ++i) {
        const int x = G::kX0 + i * G::kDivX;
        const CRect box(x - 30, under.top, x + 30, under.bottom);
        EXPECT_GT(CountNear(image, i == 5 ? kGreen : kWhite, box), 5) << "frequency label " << i;
        EXPECT_EQ(CountNear(image, i == 5 ? kWhite : kGreen, box), 0) << "frequency label " << i;
    }
    // The title above the graph, nothing else there.
    EXPECT_GT(CountNear(image, kWhite, CRect(G::kX0, G::kY0 - 30, G::kX0 + G::kGraphWidth, G::kY0 - 2)), 30);
    EXPECT_EQ(CountNear(image, kWhite, CRect(0, 0, G::kWidth, G::kY0 - 32)), 0);
}

TEST_F(GraphDrawing, RefusedResultLeavesThePreviousTracesOnScreen)
{
    const QImage before = Paint();
    dc.SelectObject(&bitmap);
    mode->acceptResults = false;
    EXPECT_EQ(mode->ProcessTrace(MakeResult(0.0f, -100.0f, std::vector<uint8_t>(3 * kPoints, 255))),
              ResultUse::kRefused);
    EXPECT_EQ(Paint(), before);
}

TEST(GridLines, OutlineSerpentineAndCrossingsStayOnTheGrid)
{
    std::vector<POINT> p(GridLinePointCount(10, 10));
    const int n = BuildGridLines(0, 100, 0, 50, p.data(), 10, 10, 10, 5);
    ASSERT_EQ(size_t(n), p.size());
    // Every segment is horizontal or vertical, lies on a grid line and never turns back
    // on the one before it.
    for (int i = 1; i < n; ++i) {
        if (i > 1) {
            const int dx0 = p[i - 1].x - p[i - 2].x, dy0 = p[i - 1].y - p[i - 2].y;
            const int dx1 = p[i].x - p[i - 1].x, dy1 = p[i].y - p[i - 1].y;
            EXPECT_GE(dx0 * dx1 + dy0 * dy1, 0) << "turns back at point " << i;
        }
        const bool vertical = p[i].x == p[i - 1].x;
        const bool horizontal = p[i].y == p[i - 1].y;
        ASSERT_TRUE(vertical || horizontal) << i;
        if (vertical)
            EXPECT_EQ(p[i].x % 10, 0) << i;
        else
            EXPECT_EQ(p[i].y % 5, 0) << i;
    }
    // Nine inner lines each way, every one drawn across the whole graph.
    for (int k = 1; k < 10; ++k) {
        bool column = false, row = false;
        for (int i = 1; i < n; ++i) {
            column |= p[i].x == 10 * k && p[i - 1].x == 10 * k && std::abs(p[i].y - p[i - 1].y) == 50;
            row |= p[i].y == 5 * k && p[i - 1].y == 5 * k && std::abs(p[i].x - p[i - 1].x) == 100;
        }
        EXPECT_TRUE(column) << k;
        EXPECT_TRUE(row) << k;
    }
}
} // namespace

namespace {
// A second graph above the main one gets its own grid in the second pen; the title
// stays above both.
TEST(GraphDrawingSecondGraph, SecondGraphGridAndTitleAboveIt)
{
    TestApp();
    TempDir dir;
    InWorkingFolder folder{dir.Path()};
    StartFreshRun(2);
    DspCommandPacket packet;
    RecordingMainWindow window;
    ProbeMode mode(&window, &packet, 2, nullptr);
    const CRect second(80, 60, 1080, 260);
    const CRect main(80, 300, 1080, 700);
    mode.SetGraphArea(main, second, 100, 40, 60, 240, 400);
    mode.AllocGraticuleBuffers();
    mode.BuildGraticule();
    ASSERT_GE(mode.AllocTraceBuffers(11, 1, 80, 0), 0);
    ASSERT_EQ(mode.ProcessTrace(MakeResult(0, -100, std::vector<uint8_t>(11, ByteOf(-25)))), ResultUse::kDrawn);

    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(nullptr, 1280, 800);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    FramePens pens;
    PaintFrame(mode, dc, pens, 1280, 800);
    dc.SelectObject(static_cast<CBitmap*>(nullptr));
    const QImage image = bitmap.Image()->convertToFormat(QImage::Format_RGB32);
    SavePicture(image, "graph_second");

    const QRgb secondGrid = qRgb(128, 128, 128);
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(image.pixel(80 + 100 * i, 150), secondGrid) << i;
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(image.pixel(130, 60 + 20 * i), secondGrid) << i;
    EXPECT_EQ(image.pixel(130, 300 + 40 * 3), kGrid);
    EXPECT_EQ(image.pixel(80 + 100 * 4, 500), kGrid);
    EXPECT_GT(CountNear(image, kWhite, CRect(80, 30, 1080, 58)), 30);
    // The trace's levels map onto the main graph: -25 dB a quarter of the way down.
    EXPECT_GT(Count(image, kGreen, CRect(100, 399, 1000, 402)), 800);
    EXPECT_EQ(CountNear(image, kWhite, CRect(80, 262, 1080, 298)), 0);
}
} // namespace
