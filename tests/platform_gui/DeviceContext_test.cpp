/*
 * Checks a device-context API (CDC, CPen, CBrush, CFont, CBitmap) that draws into Qt images:
 * colour values, lines, fills, mapping, copies, text placement, glyph-drawn lines and
 * device-independent bits. Most tests select a bitmap into a CDC, draw, then select null before
 * reading the bitmap's image. The probe tests run one drawing both for real and on a CDC with a
 * sink set. They then check that DrawnArea's rectangles hold every painted pixel, that
 * fingerprints repeat and differ, and that a repaint through DrawnArea::Over matches a whole
 * paint.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QStaticText>

#include "platform/gui/DeviceContext.h"
#include "platform/gui/TextLine.h"
#include "tests/support/QtTestApp.h"

namespace {

// A COLORREF and the QColor it must convert to.
struct NamedColour {
    COLORREF value;
    QColor expected;
};

// Red is the low byte and blue the third, so 0xFF0000 is pure blue and 0x00FFFF is red plus green;
// RGB() packs the same layout, so its entry must convert straight back.
TEST(Colorref, ValuesAreBlueGreenRedFromTheTopByte)
{
    const NamedColour table[] = {
        {0xFF0000, QColor(0, 0, 255)},   // the caption blue
        {0x00FFFF, QColor(255, 255, 0)}, // the face yellow
        {0xFFFF00, QColor(0, 255, 255)}, // the face cyan
        {RGB(0, 60, 100), QColor(0, 60, 100)},
        {0x808080, QColor(128, 128, 128)},
    };
    for (const auto& entry : table)
        EXPECT_EQ(ToQColor(entry.value), entry.expected) << std::hex << entry.value;
}

// A 40 by 30 bitmap in a memory DC, filled white, so any drawing shows as pixels that differ from
// white.
class MemoryDc : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test application is set up before the first bitmap or DC is made.
        TestApp();
        bitmap.CreateCompatibleBitmap(nullptr, 40, 30);
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(CRect(0, 0, 40, 30), RGB(255, 255, 255));
    }
    QImage Picture()
    {
        // Picture leaves the bitmap deselected, so a test that draws after calling it must select
        // the bitmap again first.
        dc.SelectObject(static_cast<CBitmap*>(nullptr)); // finish drawing
        return *bitmap.Image();
    }
    static bool IsBlack(const QImage& image, int x, int y) { return image.pixel(x, y) == qRgb(0, 0, 0); }
    // Counts pixels of one colour in a half-open rectangle: left and top included, right and
    // bottom excluded.
    int CountColour(const QImage& image, QRgb colour, const CRect& area)
    {
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                n += image.pixel(x, y) == colour;
        return n;
    }
    // A second memory picture to copy from.
    struct Source {
        CBitmap bitmap;
        CDC dc;
    };
    std::unique_ptr<Source> MakeSource(int width, int height)
    {
        // Returned through a pointer, so the Source is never moved once its bitmap is selected
        // into its DC.
        auto source = std::make_unique<Source>();
        source->bitmap.CreateCompatibleBitmap(nullptr, width, height);
        source->dc.CreateCompatibleDC(&dc);
        source->dc.SelectObject(&source->bitmap);
        return source;
    }
    CBitmap bitmap;
    CDC dc;
};

TEST_F(MemoryDc, LinesLeaveOutTheirLastPixel)
{
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    dc.SelectObject(&pen);
    dc.MoveTo(2, 2);
    dc.LineTo(10, 2);
    dc.MoveTo(2, 5);
    dc.LineTo(2, 9);
    const POINT corner[] = {{20, 2}, {25, 2}, {25, 6}};
    dc.Polyline(corner, 3);
    const QImage image = Picture();
    // Each LineTo stops one pixel short. From (2,2) to (10,2) paints x 2 to 9, and from (2,5) to
    // (2,9) paints rows 5 to 8. The polyline's last segment, from (25,2) to (25,6), ends at row 5.
    EXPECT_TRUE(IsBlack(image, 2, 2));
    EXPECT_TRUE(IsBlack(image, 9, 2));
    EXPECT_FALSE(IsBlack(image, 10, 2));
    EXPECT_TRUE(IsBlack(image, 2, 8));
    EXPECT_FALSE(IsBlack(image, 2, 9));
    EXPECT_TRUE(IsBlack(image, 25, 5));
    EXPECT_FALSE(IsBlack(image, 25, 6));
    // Polyline leaves the current position where the last LineTo put it.
    EXPECT_EQ(dc.GetCurrentPosition(), CPoint(2, 9));
}

TEST_F(MemoryDc, RectanglesCoverRightAndBottomExclusively)
{
    dc.FillSolidRect(CRect(5, 5, 15, 10), RGB(255, 0, 0));
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    CBrush brush(RGB(0, 255, 0));
    dc.SelectObject(&pen);
    dc.SelectObject(&brush);
    dc.Rectangle(20, 5, 30, 10);
    const QImage image = Picture();
    // The red fill covers columns 5 to 14 and rows 5 to 9, so 10 * 5 = 50 pixels.
    // Rectangle(20,5,30,10) puts a one-pixel pen outline around a 10 by 5 box, which leaves 8 by 3
    // pixels of brush inside.
    EXPECT_EQ(CountColour(image, qRgb(255, 0, 0), CRect(0, 0, 40, 30)), 50);
    EXPECT_EQ(image.pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(15, 5), qRgb(255, 255, 255));
    EXPECT_TRUE(IsBlack(image, 29, 9));
    EXPECT_EQ(image.pixel(30, 9), qRgb(255, 255, 255));
    EXPECT_EQ(CountColour(image, qRgb(0, 255, 0), CRect(0, 0, 40, 30)), 8 * 3);
}

TEST_F(MemoryDc, EllipsesFillWithTheBrushInsideTheirRectangle)
{
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    CBrush brush(RGB(0, 255, 0));
    dc.SelectObject(&pen);
    dc.SelectObject(&brush);
    dc.Ellipse(10, 5, 30, 25);
    const QImage image = Picture();
    EXPECT_EQ(image.pixel(20, 15), qRgb(0, 255, 0)) << "filled";
    EXPECT_TRUE(IsBlack(image, 20, 5)) << "outlined at the top";
    EXPECT_TRUE(IsBlack(image, 10, 15)) << "and at the left";
    // (11,6) lies inside the bounding rectangle but outside the curve, so the ellipse must not
    // touch it.
    EXPECT_EQ(image.pixel(11, 6), qRgb(255, 255, 255)) << "the corners stay";
    EXPECT_EQ(CountColour(image, qRgb(0, 0, 0), CRect(30, 0, 40, 30)), 0) << "nothing right of the rectangle";
    EXPECT_EQ(CountColour(image, qRgb(0, 0, 0), CRect(0, 25, 40, 30)), 0) << "nor below it";
}

TEST_F(MemoryDc, AnisotropicMappingScalesAndShiftsLogicalCoordinates)
{
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowOrg(100, 0);
    dc.SetWindowExt(1000, 100);
    dc.SetViewportOrg(5, 2);
    dc.SetViewportExt(20, 20);
    // Device = (logical - window origin) * viewport ext / window ext + viewport origin. For
    // (600,50): x = (600 - 100) * 20 / 1000 + 5 = 15, and y = 50 * 20 / 100 + 2 = 12.
    EXPECT_EQ(dc.LogicalToDevice(CPoint(100, 0)), CPoint(5, 2));
    EXPECT_EQ(dc.LogicalToDevice(CPoint(1100, 100)), CPoint(25, 22));
    EXPECT_EQ(dc.LogicalToDevice(CPoint(600, 50)), CPoint(15, 12));
    dc.FillSolidRect(CRect(100, 0, 600, 50), RGB(0, 0, 0));
    const QImage image = Picture();
    // The logical fill 100..600 by 0..50 becomes device 5..15 by 2..12, which is 10 by 10 = 100
    // pixels, ending at (14,11).
    EXPECT_EQ(CountColour(image, qRgb(0, 0, 0), CRect(0, 0, 40, 30)), 10 * 10);
    EXPECT_TRUE(IsBlack(image, 5, 2));
    EXPECT_TRUE(IsBlack(image, 14, 11));
}

TEST_F(MemoryDc, WindowOriginShiftsInTextMode)
{
    // No map mode is set, so units stay one to one; a window origin of (-10,-5) moves logical
    // (0,0) to device (10,5), and the 2 by 2 fill covers (10..11, 5..6).
    dc.SetWindowOrg(-10, -5);
    dc.FillSolidRect(CRect(0, 0, 2, 2), RGB(0, 0, 0));
    const QImage image = Picture();
    EXPECT_TRUE(IsBlack(image, 10, 5));
    EXPECT_TRUE(IsBlack(image, 11, 6));
    EXPECT_FALSE(IsBlack(image, 0, 0));
}

TEST_F(MemoryDc, BitBltCopiesFromAnotherMemoryContext)
{
    const auto made = MakeSource(10, 10);
    CDC& source = made->dc;
    // The source is filled white first, so the black square is the only black that can be copied.
    source.FillSolidRect(CRect(0, 0, 10, 10), RGB(255, 255, 255));
    source.FillSolidRect(CRect(2, 2, 4, 4), RGB(0, 0, 0));
    // A 5 by 5 block from source (1,1) goes to (20,10), so the square at source (2..3, 2..3) lands
    // at (21..22, 11..12), four pixels.
    EXPECT_TRUE(dc.BitBlt(20, 10, 5, 5, &source, 1, 1, SRCCOPY));
    const QImage image = Picture();
    EXPECT_EQ(CountColour(image, qRgb(0, 0, 0), CRect(0, 0, 40, 30)), 4);
    EXPECT_TRUE(IsBlack(image, 21, 11));
    EXPECT_TRUE(IsBlack(image, 22, 12));
}

TEST_F(MemoryDc, VerticalRunsFillTheirColumnsWithinTheClip)
{
    dc.IntersectClipRect(CRect(0, 0, 40, 20));
    // Each run is column, first row and last row, with both rows included: {3,2,6} paints 5 pixels
    // and {4,5,5} one. The clip ends at row 20, so {5,15,29} keeps rows 15 to 19 and {39,0,29}
    // keeps rows 0 to 19.
    dc.FillVerticalRuns({{3, 2, 6}, {4, 5, 5}, {5, 15, 29}, {39, 0, 29}}, RGB(0, 0, 0));
    // Removing the clip here keeps it from cutting anything drawn later.
    dc.SelectClipRgn(nullptr);
    const QImage image = Picture();
    EXPECT_EQ(CountColour(image, qRgb(0, 0, 0), CRect(3, 0, 4, 30)), 5) << "rows 2 to 6";
    EXPECT_EQ(CountColour(image, qRgb(0, 0, 0), CRect(4, 0, 5, 30)), 1);
    EXPECT_EQ(CountColour(image, qRgb(0, 0, 0), CRect(5, 0, 6, 30)), 5) << "cut by the clip at row 20";
    EXPECT_EQ(CountColour(image, qRgb(0, 0, 0), CRect(0, 0, 40, 30)), 5 + 1 + 5 + 20);
}

// A copy lands only where the painter would paint: inside the clip rectangle, inside the
// target, and no further than the source's own edges reach.
TEST_F(MemoryDc, BitBltKeepsToTheClipAndTheEdgesOfBothPictures)
{
    const auto made = MakeSource(10, 10);
    CDC& source = made->dc;
    source.FillSolidRect(CRect(0, 0, 10, 10), RGB(0, 0, 0));
    dc.IntersectClipRect(CRect(0, 0, 23, 30));
    EXPECT_TRUE(dc.BitBlt(20, 5, 8, 8, &source, 0, 0, SRCCOPY)); // cut by the clip at x 23
    dc.SelectClipRgn(nullptr);
    EXPECT_TRUE(dc.BitBlt(5, 20, 8, 8, &source, 6, 6, SRCCOPY)); // the source ends after 4
    EXPECT_TRUE(dc.BitBlt(36, 26, 8, 8, &source, 0, 0, SRCCOPY)); // the target ends after 4
    const QImage image = Picture();
    // The clip ends at x 23, leaving 3 of 8 columns. A source corner at (6,6) in a 10 by 10
    // picture leaves 4 by 4. A target corner at (36,26) in 40 by 30 also leaves 4 by 4.
    EXPECT_EQ(CountColour(image, qRgb(0, 0, 0), CRect(20, 5, 28, 13)), 3 * 8);
    EXPECT_EQ(CountColour(image, qRgb(0, 0, 0), CRect(5, 20, 13, 28)), 4 * 4);
    EXPECT_EQ(CountColour(image, qRgb(0, 0, 0), CRect(36, 26, 40, 30)), 4 * 4);
    EXPECT_EQ(CountColour(image, qRgb(0, 0, 0), CRect(0, 0, 40, 30)), 3 * 8 + 16 + 16);
}

// Restored parts of a kept picture may overlap, abut and cross the clip: each pixel under
// them and inside the clip is the source's, every other pixel is left as it was.
TEST_F(MemoryDc, CopyAreasCopiesUnderEveryPartWithinTheClipAndNothingElse)
{
    const auto made = MakeSource(40, 30);
    CDC& source = made->dc;
    // Each source pixel gets a colour from its own position, so a pixel copied from the wrong
    // place shows as wrong.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            source.FillSolidRect(CRect(x, y, x + 1, y + 1), RGB(x * 6, y * 8, 7));
    // Parts two and four are equal, the third abuts the second at x 15, and {25,20,40,30} and the
    // column at x 30 both cross the clip. {8,8,8,20} has zero width, and {0,28,3,29} lies wholly
    // below the clip's bottom at row 25.
    const std::vector<CRect> parts = {{2, 2, 10, 10},  {5, 5, 15, 12},  {15, 5, 20, 12}, {5, 5, 15, 12},
                                      {25, 20, 40, 30}, {30, 0, 31, 30}, {8, 8, 8, 20},   {0, 28, 3, 29}};
    const CRect clip(0, 0, 33, 25);
    dc.IntersectClipRect(clip);
    dc.CopyAreas(parts, &source);
    dc.SelectClipRgn(nullptr);
    const QImage image = Picture();
    const QImage from = *made->bitmap.Image();
    int wrong = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            // A pixel must be the source's exactly when it is inside the clip and inside some
            // part; PtInRect excludes right and bottom, as the parts do.
            const bool under = clip.PtInRect(CPoint(x, y)) && std::any_of(parts.begin(), parts.end(), [&](const CRect& r) {
                                   return r.PtInRect(CPoint(x, y));
                               });
            wrong += image.pixel(x, y) != (under ? from.pixel(x, y) : qRgb(255, 255, 255));
        }
    EXPECT_EQ(wrong, 0);
}

// The box of the pixels that differ from white.
CRect InkBox(const QImage& image)
{
    // Starts inverted (left at the width, right at -1) so the first non-white pixel sets every
    // side; an all-white image keeps the inverted box, whose Width is negative, and the ASSERT
    // below catches that.
    CRect box(image.width(), image.height(), -1, -1);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

TEST(DeviceContextText, DrawTextFlagsPlaceTheLine)
{
    TestApp();
    CFont font;
    font.CreateFont(16, 0, FW_NORMAL, "Times New Roman");
    struct Case {
        UINT flags;
        const char* what;
    } cases[] = {
        {DT_SINGLELINE | DT_VCENTER | DT_CENTER, "centred"},
        {DT_SINGLELINE | DT_VCENTER | DT_LEFT, "left"},
        {DT_SINGLELINE | DT_VCENTER | DT_RIGHT, "right"},
        {DT_SINGLELINE | DT_TOP | DT_CENTER, "top"},
        {DT_SINGLELINE | DT_BOTTOM | DT_CENTER, "bottom"},
    };
    CRect boxes[5];
    // Each set of flags draws into its own fresh bitmap, so each ink box measures that placement
    // alone.
    for (int i = 0; i < 5; ++i) {
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(nullptr, 120, 60);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(CRect(0, 0, 120, 60), RGB(255, 255, 255));
        dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(0, 0, 0));
        CRect r(0, 0, 120, 60);
        dc.DrawText("Ok", &r, cases[i].flags);
        dc.SelectObject(static_cast<CBitmap*>(nullptr));
        boxes[i] = InkBox(*bitmap.Image());
        ASSERT_GT(boxes[i].Width(), 0) << cases[i].what;
    }
    const CRect centred = boxes[0], left = boxes[1], right = boxes[2], top = boxes[3], bottom = boxes[4];
    // The ink box covers glyph pixels, not the text cell, so each bound leaves a few pixels of
    // slack.
    EXPECT_LT(left.left, 3);
    EXPECT_GT(right.right, 116);
    EXPECT_NEAR((centred.left + centred.right) / 2, 60, 3);
    EXPECT_NEAR((centred.top + centred.bottom) / 2, 30, 4);
    EXPECT_LT(top.top, 8);
    EXPECT_GT(bottom.bottom, 52);
}

TEST(DeviceContextText, OpaqueModeFillsBehindTheTextTransparentDoesNot)
{
    TestApp();
    CFont font;
    font.CreateFont(16, 0, FW_NORMAL, "Times New Roman");
    for (int mode : {OPAQUE, TRANSPARENT}) {
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(nullptr, 80, 30);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(CRect(0, 0, 80, 30), RGB(255, 255, 255));
        dc.SelectObject(&font);
        dc.SetBkMode(mode);
        dc.SetBkColor(RGB(0, 0, 255));
        dc.SetTextColor(RGB(0, 0, 0));
        dc.TextOut(5, 5, "Wide");
        dc.SelectObject(static_cast<CBitmap*>(nullptr));
        // TextOut starts the text at (5,5), and in opaque mode that pixel must hold the background
        // colour; in transparent mode it must not.
        const QRgb nearOrigin = bitmap.Image()->pixel(5, 5);
        if (mode == OPAQUE)
            EXPECT_EQ(nearOrigin, qRgb(0, 0, 255)) << "the cell behind the text is filled";
        else
            EXPECT_NE(nearOrigin, qRgb(0, 0, 255));
    }
}

TEST(DeviceContextText, EndEllipsisShortensALineThatDoesNotFit)
{
    TestApp();
    CFont font;
    font.CreateFont(16, 0, FW_NORMAL, "Times New Roman");
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(nullptr, 200, 30);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    dc.SelectObject(&font);
    const std::string longText = "A caption far too long for its key";
    const int full = dc.GetTextExtent(longText).cx;
    CRect measured(0, 0, 60, 30);
    // With DT_CALCRECT the rectangle comes back holding the size of the shortened line, which must
    // fit the 60 wide box even though the whole line is wider.
    dc.DrawText(longText, &measured, DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
    EXPECT_LE(measured.Width(), 60);
    EXPECT_GT(full, 60);
}

// A line of ASCII is drawn from its glyphs without a layout: it must look and measure as
// the laid-out line does, in the faces the system draws with (stretched or not). Other
// texts (Chinese, a character the face lacks) go through the layout.
TEST(Fonts, LinesOfAsciiDrawnFromTheirGlyphsLookAsLaidOut)
{
    TestApp();
    struct Face {
        int height, width, weight;
        const char* name;
    } const faces[] = {{17, 7, 1200, "Times New Roman"}, {25, 8, 1200, "Times New Roman"},
                       {16, 0, FW_NORMAL, "Times New Roman"}, {23, 9, 700, "Times New Roman"}};
    const char* const texts[] = {"-79.0", "13.7 dB", "SFN (df_Hz)", "875.0000 MHz", "M1: -20.0dBm @ 5.000MHz",
                                 "RSSI_SSB1=-55.1 dBm. MIB Decode: CD-SSB; PDCCH_SIB1cfg=36;", "161, 20", "x"};
    for (const Face& f : faces) {
        CFont font;
        font.CreateFont(f.height, f.width, f.weight, f.name);
        for (const char* t : texts) {
            SCOPED_TRACE(std::string(f.name) + " " + std::to_string(f.height) + "/" + std::to_string(f.width) + ": " + t);
            const QString text = QString::fromLatin1(t);
            const TextLine line = font.Line(text);
            // Every text here is ASCII, so each must be built from glyphs and not from a layout.
            EXPECT_TRUE(line.FromGlyphs());
            QStaticText laidOut(text);
            laidOut.setTextFormat(Qt::PlainText);
            laidOut.prepare(QTransform(), font.Font());
            // Widths may differ by at most half a pixel; heights must be equal.
            EXPECT_NEAR(line.Size().width(), laidOut.size().width(), 0.5);
            EXPECT_EQ(line.Size().height(), laidOut.size().height());
            // Both lines are drawn white on black at the same fractional origin, so any difference
            // in sub-pixel placement shows in the pixels.
            QImage a(560, 50, QImage::Format_RGB32), b(560, 50, QImage::Format_RGB32);
            a.fill(Qt::black);
            b.fill(Qt::black);
            {
                QPainter p(&a);
                p.setPen(Qt::white);
                line.Draw(p, QPointF(3.5, 6));
            }
            {
                QPainter p(&b);
                p.setPen(Qt::white);
                p.setFont(font.Font());
                p.drawStaticText(QPointF(3.5, 6), laidOut);
            }
            int differing = 0, lit = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) {
                    differing += a.pixel(x, y) != b.pixel(x, y);
                    lit += a.pixel(x, y) != qRgb(0, 0, 0);
                }
            EXPECT_GT(lit, 5);
            // The lit count shows that something was drawn, and not one pixel may differ.
            EXPECT_EQ(differing, 0);
        }
    }
    CFont latin, chinese;
    latin.CreateFont(25, 8, 1200, "Times New Roman");
    chinese.CreateFont(25, 8, 1200, "SimSun");
    // A Chinese text and a Latin text with a character outside ASCII must both go through the
    // layout.
    EXPECT_FALSE(chinese.Line(QString::fromUtf8("检波模式")).FromGlyphs());
    EXPECT_FALSE(latin.Line(QString::fromUtf8("5 \u00b5s")).FromGlyphs());
    EXPECT_GT(chinese.Line(QString::fromUtf8("检波模式")).Size().width(), 20);
    // An empty text measures nothing and draws nothing.
    EXPECT_EQ(latin.Line(QString()).Size().width(), 0);
}

TEST(Fonts, ChineseFaceHasGlyphsForChineseText)
{
    TestApp();
    CFont latin, chinese;
    latin.CreateFont(25, 8, 1200, "Times New Roman");
    chinese.CreateFont(25, 8, 1200, "SimSun");
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(nullptr, 100, 40);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    dc.SelectObject(&chinese);
    // Two Chinese characters in the selected Chinese face must measure over 30 pixels wide.
    const CSize size = dc.GetTextExtent("中文");
    EXPECT_GT(size.cx, 30);
    EXPECT_LE(size.cy, 25) << "a positive height is the whole cell";
}

} // namespace

namespace {

TEST_F(MemoryDc, DeviceIndependentBitsAreBottomUpWithPaddedRows)
{
    // Three RGB555 pixels per row, padded to eight bytes; the bottom line comes first.
    const uint16_t red = 31 << 10, blue = 31, green = 31 << 5;
    // With a positive height the first memory row is the bottom line. Red therefore fills row 7,
    // and blue, green, blue fill row 6. The negative height below puts red on row 6 and green at
    // (11,7). Each 0xFFFF is row padding and is never drawn.
    const uint16_t bits[] = {red, red, red, 0xFFFF, blue, green, blue, 0xFFFF};
    BITMAPINFOHEADER header;
    header.biWidth = 3;
    header.biHeight = 2;
    // The return value is the number of lines set; with 8 bits per pixel it is 0 and nothing is
    // drawn.
    EXPECT_EQ(dc.SetDIBitsToDevice(4, 6, 3, 2, bits, header), 2);
    header.biHeight = -2; // top-down
    dc.SetDIBitsToDevice(10, 6, 3, 2, bits, header);
    header.biBitCount = 8;
    EXPECT_EQ(dc.SetDIBitsToDevice(20, 6, 3, 2, bits, header), 0) << "only 16 and 32 bits";
    const QImage image = Picture();
    EXPECT_EQ(image.pixel(4, 7), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(5, 6), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(6, 6), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(7, 6), qRgb(255, 255, 255)) << "nothing beyond the width";
    EXPECT_EQ(image.pixel(10, 6), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(11, 7), qRgb(0, 255, 0));

    // Five bits widen to eight by repeating the top bits; a clip rectangle holds.
    const uint16_t grey = 16 << 10 | 16 << 5 | 16; // 132 on each channel
    const uint16_t greys[] = {grey, grey, grey, 0, grey, grey, grey, 0};
    header.biBitCount = 16;
    header.biHeight = 2;
    // Picture deselected the bitmap, so it is selected again before the second half draws.
    dc.SelectObject(&bitmap);
    // The clip keeps columns 30 and 31 of the three-pixel rows, so column 32 stays white.
    dc.IntersectClipRect(CRect(30, 0, 32, 40));
    dc.SetDIBitsToDevice(30, 10, 3, 2, greys, header);
    dc.SelectClipRgn(nullptr);
    const QImage clipped = Picture();
    EXPECT_EQ(clipped.pixel(31, 11), qRgb(132, 132, 132));
    EXPECT_EQ(clipped.pixel(32, 11), qRgb(255, 255, 255)) << "outside the clip";
}

TEST_F(MemoryDc, EveryRgb555ColourWidensByRepeatingItsTopBits)
{
    // All 32768 colours (and the unused top bit set on half of them) in rows whose width
    // is no multiple of eight, so that both the eight-at-a-time and the single path run.
    constexpr int kWidth = 131, kRows = 501;
    // Each row holds 131 values and one padding word, 264 bytes. 131 * 501 = 65631 values, so
    // every 16-bit pattern appears at least once, with the top bit both clear and set.
    std::vector<uint16_t> bits(size_t(kWidth + 1) * kRows); // rows padded to four bytes
    for (int row = 0; row < kRows; ++row)
        for (int c = 0; c < kWidth; ++c)
            bits[size_t(row) * (kWidth + 1) + size_t(c)] = uint16_t(row * kWidth + c);
    CBitmap target;
    target.CreateCompatibleBitmap(nullptr, kWidth, kRows);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&target);
    BITMAPINFOHEADER header;
    header.biWidth = kWidth;
    header.biHeight = -kRows; // top line first
    header.biBitCount = 16;
    ASSERT_EQ(dc.SetDIBitsToDevice(0, 0, kWidth, kRows, bits.data(), header), kRows);
    dc.SelectObject(static_cast<CBitmap*>(nullptr));
    const QImage image = *target.Image();
    // Shift up three and repeat the top three bits underneath: 31 gives 248 | 7 = 255, and 0 gives
    // 0.
    auto widen = [](int five) { return five << 3 | five >> 2; };
    int wrong = 0;
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // The mask copies the uint16_t wrap that values past 65535 took when the bits were
            // filled.
            const int p = (y * kWidth + x) & 0xFFFF;
            wrong += image.pixel(x, y) != qRgb(widen(p >> 10 & 31), widen(p >> 5 & 31), widen(p & 31));
        }
    EXPECT_EQ(wrong, 0);
}

} // namespace

namespace {
// A drawing as a window's paint would run it, three times over: painted, folded into a
// fingerprint, and probed for the area it paints.
struct Drawing {
    const char* name;
    std::function<void(CDC&)> draw;
};

// The lambdas capture the font and pens by reference, so these must outlive every call. Each
// drawing runs on a fresh CDC, so any pen, brush, mode or clip it needs is set inside the lambda.
std::vector<Drawing> Drawings(CFont& font, CPen& thin, CPen& wide)
{
    return {
        {"polyline", [&](CDC& dc) {
             dc.SelectObject(&thin);
             const POINT p[] = {{5, 70}, {40, 10}, {41, 75}, {120, 60}, {150, 5}};
             dc.Polyline(p, 5);
         }},
        {"wide polyline", [&](CDC& dc) {
             dc.SelectObject(&wide);
             const POINT p[] = {{5, 70}, {40, 10}, {41, 75}, {120, 60}, {150, 5}};
             dc.Polyline(p, 5);
         }},
        {"mapped polyline", [&](CDC& dc) {
             dc.SelectObject(&thin);
             // A 1000 by 100 logical window on 150 by 70 pixels: (500,99) lands near (75,69).
             dc.SetMapMode(MM_ANISOTROPIC);
             dc.SetWindowExt(1000, 100);
             dc.SetViewportExt(150, 70);
             const POINT p[] = {{0, 0}, {500, 99}, {999, 40}};
             dc.Polyline(p, 3);
         }},
        {"clipped text", [&](CDC& dc) {
             dc.SelectObject(&font);
             dc.SetTextColor(RGB(255, 255, 0));
             dc.SetBkMode(TRANSPARENT);
             CRect r(10, 20, 150, 50);
             dc.DrawText("M1: 875.000 MHz -35.0 dBm", &r, DT_SINGLELINE | DT_VCENTER);
         }},
        {"text beyond its box", [&](CDC& dc) {
             dc.SelectObject(&font);
             dc.SetTextColor(RGB(255, 255, 255));
             CRect r(60, 30, 70, 40);
             // DT_NOCLIP lets the right-aligned text spill left out of its 10-pixel box.
             dc.DrawText("-100", &r, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
         }},
        {"text out", [&](CDC& dc) {
             dc.SelectObject(&font);
             dc.SetTextColor(RGB(0, 255, 0));
             dc.SetTextAlign(TA_RIGHT | TA_BOTTOM);
             dc.TextOut(100, 60, "grid 12");
         }},
        {"filled rectangle", [&](CDC& dc) { dc.FillSolidRect(CRect(30, 30, 60, 45), RGB(255, 0, 0)); }},
        {"vertical runs", [&](CDC& dc) {
             // Runs include both ends, so {11,40,41} is two rows; column 150 runs the full height.
             dc.FillVerticalRuns({{10, 5, 70}, {11, 40, 41}, {12, 41, 60}, {150, 0, 79}}, RGB(0, 255, 0));
         }},
        {"ellipse", [&](CDC& dc) {
             // Static, so the brush still exists after the lambda returns while the CDC that
             // selected it lives on.
             static CBrush brush(RGB(0, 0, 255));
             dc.SelectObject(&wide);
             dc.SelectObject(&brush);
             dc.Ellipse(20, 10, 140, 70);
         }},
        {"clip limits a line", [&](CDC& dc) {
             dc.SelectObject(&thin);
             // The clip is set and removed within the drawing, so the line alone is cut by it.
             dc.IntersectClipRect(CRect(20, 20, 80, 60));
             dc.MoveTo(0, 0);
             dc.LineTo(150, 78);
             dc.SelectClipRgn(nullptr);
         }},
    };
}
} // namespace

TEST(DeviceContextProbes, DrawnAreaHoldsEveryPaintedPixelAndFingerprintsTellDrawingsApart)
{
    TestApp();
    CFont font;
    font.CreateFont(17, 7, 1200, "Times New Roman");
    // Width 0 gives the thin pen; the wide pen is 3 pixels, so its strokes spread beyond the line
    // between the points.
    CPen thin(PS_SOLID, 0, RGB(0, 255, 0)), wide(PS_SOLID, 3, RGB(128, 128, 128));
    const std::vector<Drawing> drawings = Drawings(font, thin, wide);
    std::vector<uint64_t> fingerprints;
    for (const Drawing& d : drawings) {
        SCOPED_TRACE(d.name);
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(nullptr, 160, 80);
        {
            CDC dc;
            dc.CreateCompatibleDC(nullptr);
            dc.SelectObject(&bitmap);
            d.draw(dc);
            dc.SelectObject(static_cast<CBitmap*>(nullptr));
        }
        // One band of columns, and two (two graphs, one above the other).
        DrawnArea area(16), twoBands(16);
        // The bands cover rows 15..80, or 15..40 and 40..80, yet the drawings also paint above row
        // 15, and those pixels must be covered too.
        area.SetColumnRows(15, 80);
        twoBands.SetColumnRows(15, 40);
        twoBands.AddColumnRows(40, 80);
        // All three slots start from the same value, so equal drawings must end with equal
        // fingerprints.
        uint64_t fingerprint[3] = {1469598103934665603ull, 1469598103934665603ull, 1469598103934665603ull};
        // Run 0 probes with one band, run 1 with two bands, and run 2 fingerprints only; equal
        // results show that collecting an area leaves the fingerprint unchanged.
        for (int run = 0; run < 3; ++run) {
            CDC probe;
            probe.SetFingerprintSink(&fingerprint[run]);
            if (run < 2)
                probe.SetDrawnAreaSink(run == 0 ? &area : &twoBands);
            d.draw(probe);
        }
        EXPECT_EQ(fingerprint[0], fingerprint[2]);
        EXPECT_EQ(fingerprint[0], fingerprint[1]) << "the same drawing, the same fingerprint";
        fingerprints.push_back(fingerprint[0]);

        const QImage picture = *bitmap.Image();
        for (const DrawnArea* probed : {&area, &twoBands}) {
            const std::vector<CRect> rects = probed->Rects();
            int painted = 0, outside = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x) {
                    // A pixel counts as painted when it is not black, and each painted pixel must
                    // fall in some probed rectangle.
                    if (picture.pixel(x, y) == qRgb(0, 0, 0))
                        continue;
                    ++painted;
                    const bool inside = std::any_of(rects.begin(), rects.end(), [&](const CRect& r) {
                        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                    });
                    outside += !inside;
                }
            EXPECT_GT(painted, 0);
            EXPECT_EQ(outside, 0) << "painted pixels outside the probed area" << (probed == &area ? "" : " (two bands)");
        }
    }
    // Sorting puts equal fingerprints side by side, so if adjacent_find finds no pair, all ten
    // drawings differ.
    std::sort(fingerprints.begin(), fingerprints.end());
    EXPECT_EQ(std::adjacent_find(fingerprints.begin(), fingerprints.end()), fingerprints.end());

    // A text that changes in one character, or moves by one pixel, is another drawing.
    auto label = [&](const char* text, int x) {
        // This probe has no area sink, so it only fingerprints the text.
        uint64_t fingerprint = 1469598103934665603ull;
        CDC probe;
        probe.SetFingerprintSink(&fingerprint);
        probe.SelectObject(&font);
        CRect r(x, 0, x + 60, 20);
        probe.DrawText(text, &r, DT_SINGLELINE | DT_CENTER);
        return fingerprint;
    };
    EXPECT_EQ(label("-10", 5), label("-10", 5));
    EXPECT_NE(label("-10", 5), label("-20", 5));
    EXPECT_NE(label("-10", 5), label("-10", 6));
}

// Two graphs one above the other: a column holds the rows drawn in its own graph, not all
// rows between a trace above and a trace below; a rectangle across both (or beyond them)
// is cut where they meet, and nothing of it is lost.
TEST(DeviceContextProbes, EachBandOfColumnsKeepsItsOwnRows)
{
    auto covered = [](const std::vector<CRect>& rects, int x, int y) {
        return std::any_of(rects.begin(), rects.end(),
                           [&](const CRect& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; });
    };
    DrawnArea area(16);
    area.SetColumnRows(10, 100);
    area.AddColumnRows(100, 200);
    area.AddColumnRows(150, 250); // overlaps the second: only 200..250 is new
    area.Add(CRect(0, 20, 4, 22));   // a trace point in the upper graph
    area.Add(CRect(2, 180, 6, 182)); // and one in the lower, in the same column
    const std::vector<CRect> rects = area.Rects();
    EXPECT_TRUE(covered(rects, 3, 21));
    EXPECT_TRUE(covered(rects, 3, 181));
    // Row 100 lies between the two traces in column 3 and must stay uncovered.
    EXPECT_FALSE(covered(rects, 3, 100)) << "rows between the two traces are not restored";
    // The traces end by x 6, yet the bounds reach 16, so coverage widens to a whole column, while
    // top and bottom come from the traces.
    EXPECT_EQ(area.Bounds(), CRect(0, 20, 16, 182));

    // Across both bands, above the first and below the last.
    DrawnArea across(16);
    across.SetColumnRows(10, 100);
    across.AddColumnRows(100, 200);
    across.AddColumnRows(150, 250);
    // The rectangle starts above the first band's row 10 and ends below the last band's row 250.
    across.Add(CRect(40, 0, 50, 260));
    const std::vector<CRect> parts = across.Rects();
    for (int y = 0; y < 260; ++y)
        EXPECT_TRUE(covered(parts, 45, y)) << "row " << y;
    // The loop above shows rows 0 to 259 are all covered, so a height sum of exactly 260 leaves no
    // room for overlap.
    int area260 = 0;
    for (const CRect& r : parts)
        area260 += r.Height();
    EXPECT_EQ(area260, 260) << "parts do not overlap";
    // A band with sides: a column at its edge ends there, and what lies beside the band
    // is kept as it is.
    DrawnArea sides(16);
    // The four-argument form also gives the band sides at x 20 and 70.
    sides.SetColumnRows(10, 100, 20, 70);
    sides.Add(CRect(60, 30, 80, 32));
    const std::vector<CRect> edge = sides.Rects();
    for (int x = 60; x < 80; ++x)
        EXPECT_TRUE(covered(edge, x, 31)) << "x " << x;
    for (const CRect& r : edge)
        EXPECT_TRUE(r.right <= 70 || r.left >= 70) << "a column reaches across the band's side";
    DrawnArea inside(16);
    inside.SetColumnRows(10, 100, 20, 70);
    inside.Add(CRect(60, 30, 68, 32));
    inside.Add(CRect(21, 50, 23, 60));
    // The marks widen to whole columns but stop at the sides, giving left 20 and right 70, while
    // top 30 and bottom 60 come from the marks.
    EXPECT_EQ(inside.Bounds(), CRect(20, 30, 70, 60)) << "columns end at the band's sides";
    // Added to another area, the parts keep their rows.
    DrawnArea sum(16);
    sum.SetColumnRows(10, 100);
    sum.AddColumnRows(100, 250);
    // The added parts keep their own rows, so row 100 in column 3 stays uncovered in the sum as
    // well.
    sum.Add(area);
    EXPECT_FALSE(covered(sum.Rects(), 3, 100));
}

// A repaint over the last paint, as a window makes it: the kept picture restored where
// DrawnArea::Over says, then everything drawn but the texts it leaves in place. The
// result must be what a whole paint on the kept picture gives.
TEST(DeviceContextProbes, TextsLeftInPlaceGiveTheSamePictureAsAWholePaint)
{
    TestApp();
    CFont font;
    font.CreateFont(17, 7, 1200, "Times New Roman");
    CPen pen(PS_SOLID, 0, RGB(0, 255, 0));
    struct Frame {
        std::vector<std::string> cells; // four cells in a row
        int lineY;                       // a line across the row's height at x 100..110, or -1
        // One text colour for every cell of the frame.
        COLORREF colour;
    };
    auto draw = [&](CDC& dc, const Frame& f) {
        dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(f.colour);
        for (size_t i = 0; i < f.cells.size(); ++i) {
            CRect box(int(i) * 40, 10, int(i) * 40 + 40, 30);
            dc.DrawText(f.cells[i], &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
        }
        if (f.lineY >= 0) {
            dc.SelectObject(&pen);
            dc.MoveTo(100, f.lineY);
            dc.LineTo(110, f.lineY + 20);
        }
    };
    // The probe of a frame after another, as a window makes it, knows the last frame's
    // texts: alike ones take their places from there.
    auto probe = [&](const Frame& f, const DrawnArea* last = nullptr) {
        // The probe paints nothing: it records the area and the text marks, looking alike texts up
        // in the last frame's marks, which are sorted before the DC gets them.
        DrawnArea area(16);
        area.SetColumnRows(0, 60);
        std::vector<DrawnArea::TextMark> known = last ? last->Texts() : std::vector<DrawnArea::TextMark>();
        std::sort(known.begin(), known.end());
        CDC dc;
        dc.SetDrawnAreaSink(&area);
        dc.SetKnownTexts(&known);
        draw(dc, f);
        return area;
    };
    // The kept picture is plain black, and each paint starts from it.
    CBitmap kept;
    kept.CreateCompatibleBitmap(nullptr, 160, 60);
    {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&kept);
        dc.FillSolidRect(CRect(0, 0, 160, 60), RGB(0, 0, 0));
        dc.SelectObject(static_cast<CBitmap*>(nullptr));
    }
    // Without a repaint the whole kept picture is copied and everything drawn. With one, only its
    // restore rectangles are copied and the DC is given the texts left in place. That list is
    // cleared before the DCs are deselected.
    auto paintOn = [&](CBitmap& screen, const Frame& f, const DrawnArea::Repaint* over) {
        CDC dc, layers;
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&screen);
        layers.CreateCompatibleDC(nullptr);
        layers.SelectObject(&kept);
        const std::vector<CRect> whole = {CRect(0, 0, 160, 60)};
        for (const CRect& r : over ? over->restore : whole)
            dc.BitBlt(r.left, r.top, r.Width(), r.Height(), &layers, r.left, r.top, SRCCOPY);
        if (over)
            dc.SetTextsInPlace(&over->inPlace);
        draw(dc, f);
        dc.SetTextsInPlace(nullptr);
        layers.SelectObject(static_cast<CBitmap*>(nullptr));
        dc.SelectObject(static_cast<CBitmap*>(nullptr));
    };
    const Frame first{{"Cell", "-77.0", "11.3 dB", "708"}, -1, RGB(255, 255, 255)};
    struct Case {
        const char* what;
        Frame next;
        size_t inPlace;
    } cases[] = {
        {"all alike", first, 4},
        {"one value changes", {{"Cell", "-81.5", "11.3 dB", "708"}, -1, RGB(255, 255, 255)}, 3},
        {"a line crosses a cell", {{"Cell", "-77.0", "11.3 dB", "708"}, 5, RGB(255, 255, 255)}, 3},
        {"another colour", {{"Cell", "-77.0", "11.3 dB", "708"}, -1, RGB(255, 255, 0)}, 0},
        {"a cell fewer", {{"Cell", "-77.0", "11.3 dB"}, -1, RGB(255, 255, 255)}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBitmap screen, whole;
        screen.CreateCompatibleBitmap(nullptr, 160, 60);
        whole.CreateCompatibleBitmap(nullptr, 160, 60);
        // Each case first paints the first frame on the screen, so the repaint starts from what
        // that paint left.
        paintOn(screen, first, nullptr);
        const DrawnArea last = probe(first);
        const DrawnArea next = probe(c.next, &last);
        const DrawnArea::Repaint repaint = DrawnArea::Over(last, next);
        // "one value changes" keeps three texts. "a line crosses a cell" keeps three, because the
        // line at x 100..110 runs through the third cell, x 80..120. "another colour" keeps none,
        // and "a cell fewer" keeps the three still drawn.
        EXPECT_EQ(repaint.inPlace.size(), c.inPlace);
        // Known or worked out again, a text's place is the same.
        const DrawnArea fresh = probe(c.next);
        EXPECT_TRUE(next.Texts() == fresh.Texts());
        paintOn(screen, c.next, &repaint);
        paintOn(whole, c.next, nullptr);
        // The repaint must equal a whole paint on the kept picture, pixel for pixel.
        EXPECT_TRUE(*screen.Image() == *whole.Image());
    }
}
