/*
 * Checks how the owner-drawn colour key renders by hosting it in a one-control modal dialog and
 * grabbing its widget as images. DrawKey sets colours, font, style and caption inside the modal
 * responder, then grabs the key released, held down and disabled, in that order, so that only the
 * last picture is disabled. InkBox and CountInk reduce the pictures to the bounding box or the
 * number of pixels in one exact ink colour. The tests compare those across states, line counts,
 * fonts and key heights. DrawInto calls the key's DrawItem directly, so a key can be drawn at
 * sizes other than its window's.
 */
#include "tests/ui/UiTestSupport.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

#include <functional>
#include <string>

namespace {

constexpr int kKeyId = 500;
constexpr int kWidth = 120, kHeight = 70;

// The only control is a visible key with BS_MULTILINE set; DrawKey can clear that style through
// removeStyle to test captions that stay on one line.
const ControlTemplate kControls[] = {
    {kKeyId, ControlKind::Button, 10, 10, kWidth, kHeight, WS_VISIBLE | BS_MULTILINE, "Key"},
};
const DialogTemplate kTemplate{901, 140, 90, "Key test", kControls};

// Binds the template's button to a CColorButton, so the tests reach the key as dialog.key once
// DoModal has created the controls.
class KeyDialog : public CDialog {
public:
    KeyDialog() : CDialog(&kTemplate, nullptr) {}
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, kKeyId, key); }
    CColorButton key;
};

// The three grabs of one key, each covering the whole key widget.
struct Pictures {
    QImage released, pressed, disabled;
};

// Draws the key in its three states with the standard colouring and this caption.
Pictures DrawKey(const std::string& caption, COLORREF face = kKeyFaceYellow, uint32_t removeStyle = 0)
{
    Pictures pictures;
    KeyDialog dialog;
    // All drawing and grabbing happens inside the responder because it runs while DoModal shows
    // the dialog; the lambda captures the local pictures by reference and fills them in.
    ScopedModalResponder responder([&](CDialog&) {
        ApplyStandardKeyColours(dialog.key, face);
        dialog.key.SetFont(&g_uiFonts[0]);
        // ModifyStyle(removeStyle, 0) only removes bits: with the default 0 the template's style
        // stays, and passing BS_MULTILINE keeps a newline from splitting the caption.
        dialog.key.ModifyStyle(removeStyle, 0);
        dialog.key.SetWindowText(caption);
        auto* button = static_cast<QAbstractButton*>(dialog.key.Widget());
        pictures.released = GrabImage(button);
        // setDown gives the pressed look without a mouse press; it is undone before disabling so
        // the disabled picture is of a released key.
        button->setDown(true);
        pictures.pressed = GrabImage(button);
        button->setDown(false);
        dialog.key.EnableWindow(false);
        pictures.disabled = GrabImage(button);
        return 0;
    });
    dialog.DoModal();
    return pictures;
}

// Returns the box of every pixel exactly equal to ink, with right and bottom exclusive, skipping a
// two-pixel border so the frame lines never count. When nothing matches, the box stays at (width,
// height, -1, -1), so Width() is -width-1, and the disabled test relies on that value to show
// there is no blue ink.
CRect InkBox(const QImage& image, QRgb ink)
{
    CRect box(image.width(), image.height(), -1, -1);
    for (int y = 2; y < image.height() - 2; ++y)
        for (int x = 2; x < image.width() - 2; ++x)
            if (image.pixel(x, y) == ink) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                // The +1 makes the edges exclusive: a single matching pixel at x = 5 gives left 5,
                // right 6 and width 1.
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

// The tests find an enabled caption by exact kBlue pixels and a disabled one by kGrey pixels, so
// antialiased edges in other shades are never counted.
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kGrey = qRgb(128, 128, 128);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);

class ColorButtonTest : public UiTest {};

TEST_F(ColorButtonTest, StandardColouringFacesAndFramesByState)
{
    const Pictures p = DrawKey("Key");
    SavePicture(p.released, "key_released");
    SavePicture(p.pressed, "key_pressed");
    SavePicture(p.disabled, "key_disabled");
    // r and b are the last column and row, where the outer bottom-right frame lines lie.
    const int r = kWidth - 1, b = kHeight - 1;
    struct Pixel {
        const QImage* image;
        int x, y;
        QRgb expected;
        const char* what;
    } table[] = {
        {&p.released, 5, 5, qRgb(255, 255, 0), "released face yellow"},
        {&p.released, 0, 0, kBlack, "outer top-left line in the highlight colour 0"},
        {&p.released, 1, 1, kWhite, "inner top-left line in the 3-D light colour"},
        {&p.released, 1, b - 1, kBlack, "inner bottom line in the shadow colour"},
        {&p.released, r, b, kBlack, "outer bottom-right in the dark shadow"},
        {&p.released, 2, 2, qRgb(255, 255, 0), "face inside the frame"},
        {&p.pressed, 0, 0, kBlack, "pressed outer rectangle"},
        {&p.pressed, 1, 1, kBlack, "pressed inner rectangle, no white"},
        {&p.pressed, r - 1, 1, kBlack, "pressed inner rectangle right"},
        {&p.pressed, 2, 2, qRgb(255, 255, 0), "pressed face"},
        {&p.disabled, 5, 5, qRgb(232, 232, 232), "disabled face"},
        {&p.disabled, 1, 1, kWhite, "disabled keys keep the raised frame"},
    };
    for (const auto& t : table)
        EXPECT_EQ(t.image->pixel(t.x, t.y), t.expected) << t.what;
}

// For one, two and three lines, the pressed caption's box must be the released one moved by
// exactly (1, 1) with the same size, so pressing shifts the text without clipping it.
TEST_F(ColorButtonTest, PressedCaptionSinksOnePixelDownAndRight)
{
    for (const char* caption : {"Key", "Two\nlines", "A\nB\nC"}) {
        const Pictures p = DrawKey(caption);
        const CRect up = InkBox(p.released, kBlue);
        const CRect down = InkBox(p.pressed, kBlue);
        // This stops the case when the released caption left no blue ink, before the box
        // comparisons run.
        ASSERT_GT(up.Width(), 0) << caption;
        EXPECT_EQ(down.left, up.left + 1) << caption;
        EXPECT_EQ(down.top, up.top + 1) << caption;
        EXPECT_EQ(down.Width(), up.Width()) << caption;
        EXPECT_EQ(down.Height(), up.Height()) << caption;
    }
}

// The grey box reaches one pixel above and to the left of the pressed caption, but its right and
// bottom edges match it, so grey ink lies both at the released position and one pixel down and
// right.
TEST_F(ColorButtonTest, DisabledCaptionIsGreyAndDoubled)
{
    const Pictures p = DrawKey("Key");
    const CRect pressed = InkBox(p.pressed, kBlue); // drawn once, at R
    const CRect grey = InkBox(p.disabled, kGrey);
    EXPECT_EQ(InkBox(p.disabled, kBlue).Width(), -p.disabled.width() - 1) << "no blue caption";
    EXPECT_EQ(grey.left, pressed.left - 1);
    EXPECT_EQ(grey.top, pressed.top - 1);
    EXPECT_EQ(grey.right, pressed.right);
    EXPECT_EQ(grey.bottom, pressed.bottom);
}

TEST_F(ColorButtonTest, MultiLineCaptionsAreRaisedByTheirLineCount)
{
    // The line height of the first interface font, as the key measures it.
    CBitmap bitmap;
    // The DC measures with the same first font that DrawKey gives the key; only the height h of
    // the extent is used below.
    bitmap.CreateCompatibleBitmap(nullptr, 10, 10);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    dc.SelectObject(&g_uiFonts[0]);
    const int h = dc.GetTextExtent("X").cy;

    // Released keys draw in the rectangle inside the frame moved up and left by one.
    const int top = 2 - 1, bottom = kHeight - 2 - 1;
    // firstLineTop centres lines of height h between top and bottom and then lifts them by 1 +
    // raise; with h = 17, one line gives 1 + (67 - 17 - 1) / 2 - 1 = 24, and two lines with raise
    // 2 give 1 + (67 - 34 - 1) / 2 - 3 = 14.
    auto firstLineTop = [&](int lines, int raise) { return top + (bottom - h * lines - top) / 2 - 1 - raise; };
    // Only differences from this single-line top are compared, so any blank space above the glyph
    // cancels out.
    const int one = InkBox(DrawKey("X").released, kBlue).top;
    struct Case {
        const char* caption;
        int lines, raise;
    } cases[] = {{"X\nX", 2, 2}, {"X\nX\nX", 3, 5}};
    for (const auto& c : cases) {
        const int inkTop = InkBox(DrawKey(c.caption).released, kBlue).top;
        EXPECT_EQ(inkTop - one, firstLineTop(c.lines, c.raise) - firstLineTop(1, 0)) << c.caption;
    }
    // Without the multi-line style the newline does not split the caption.
    const CRect single = InkBox(DrawKey("X\nX", kKeyFaceYellow, BS_MULTILINE).released, kBlue);
    // With BS_MULTILINE removed, "X\nX" stays one line at the single X's height and comes out
    // wider than X alone.
    EXPECT_EQ(single.top, one);
    EXPECT_GT(single.Width(), InkBox(DrawKey("X").released, kBlue).Width());
}

// The ink on the lower half of the key (the second line) must be within 3 pixels of the width that
// g_uiFonts[1] measures for the same text, which shows that this line is drawn in the second font.
TEST_F(ColorButtonTest, ChineseLinesUseTheSecondFont)
{
    const Pictures p = DrawKey("English\n中文");
    SavePicture(p.released, "key_chinese");
    // The Chinese line's ink is as wide as the Chinese face draws it.
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(nullptr, 10, 10);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    dc.SelectObject(&g_uiFonts[1]);
    const int chineseWidth = dc.GetTextExtent("中文").cx;
    // The lower half of the released picture holds only the second line; InkBox then skips a
    // two-pixel border of this cropped image as well.
    QImage lower = p.released.copy(0, kHeight / 2, kWidth, kHeight / 2);
    const CRect ink = InkBox(lower, kBlue);
    EXPECT_NEAR(ink.Width(), chineseWidth, 3);
}

// The key drawn by its own drawing code into a picture of this size, in this state.
QImage DrawInto(CColorButton& key, int width, int height, UINT state)
{
    // The painter and DC live in an inner scope so that painting ends before the image is
    // returned.
    QImage image(width, height, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        CDC dc(&painter);
        dc.SelectObject(key.GetFont());
        DRAWITEMSTRUCT item;
        // The fields here are the ones DrawItem is given: the key itself, the DC to paint on, the
        // full rectangle, and a state that selects the released, pressed (ODS_SELECTED) or focus
        // look.
        item.hwndItem = &key;
        item.hDC = &dc;
        item.rcItem = CRect(0, 0, width, height);
        item.itemState = state;
        key.DrawItem(&item);
    }
    return image;
}

// Unlike InkBox, this counts every pixel, border included.
int CountInk(const QImage& image, QRgb ink)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == ink;
    return count;
}

// For three font sizes, each caption and three states, a key exactly as high as
// KeyHeightForCaption returns must show as many caption pixels inside its frame as a 620-wide key
// three times as high, so the height rule never clips ascents, accents or descenders.
TEST_F(ColorButtonTest, KeyAsHighAsItsCaptionNeedsShowsItWholeInEveryState)
{
    // Latin lines with accents above and tails below, and Chinese lines, in each of the
    // main window's three fonts: a key as high as the rule says shows as much of the
    // caption as a key three times as high (and wider) does.
    const char* captions[] = {"Ågy|\nÅgy|\nÅgy|", "Ågy|\nÅgy|", "软件升级\n文件导出\nGNSS+系统信息", "保存/调用\n迹线"};
    KeyDialog dialog;
    ScopedModalResponder responder([&](CDialog&) {
        ApplyStandardKeyColours(dialog.key, kKeyFaceYellow);
        // Each pair is the (height, width) passed to CreateUiFonts, which rebuilds the shared
        // g_uiFonts.
        for (auto [h, w] : {std::pair{17, 7}, {25, 8}, {28, 11}}) {
            CreateUiFonts(h, w);
            for (const char* caption : captions) {
                const std::string text = caption;
                dialog.key.SetWindowText(text);
                // Captions holding the byte \xE6 take the second font and all others the first.
                dialog.key.SetFont(&g_uiFonts[text.find("\xE6") != std::string::npos ? 1 : 0]);
                // lines is one more than the newline count; "Ågy|\nÅgy|" gives 2.
                const int lines = 1 + int(std::count(text.begin(), text.end(), '\n'));
                const int height = KeyHeightForCaption(h, lines, dialog.key.GetStyle());
                for (UINT state : {0u, UINT(ODS_SELECTED), UINT(ODS_FOCUS)}) {
                    const QImage key = DrawInto(dialog.key, 220, height, state);
                    const QImage roomy = DrawInto(dialog.key, 620, 3 * height, state);
                    // A focused key is cropped by three pixels instead of two, so a third frame
                    // line is not counted as caption ink.
                    const int frame = state == ODS_FOCUS ? 3 : 2; // inside the frame's lines
                    const QImage inside = key.copy(frame, frame, key.width() - 2 * frame, key.height() - 2 * frame);
                    const int shown = CountInk(inside, kBlue);
                    EXPECT_GT(shown, 0);
                    EXPECT_EQ(shown, CountInk(roomy, kBlue))
                        << h << "-pixel font, state " << state << ", key " << height << " high: " << caption;
                }
            }
        }
        return 0;
    });
    dialog.DoModal();
    // CreateUiFonts changes global fonts that later tests share, so the fonts are set back to the
    // 17 x 7 pair used elsewhere as the default.
    CreateUiFonts(17, 7);
}

} // namespace
