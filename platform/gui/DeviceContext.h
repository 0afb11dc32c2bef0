#pragma once
// The device context the system's drawing code expects: selected pen, brush and font,
// text colour and background mode, a current position, and the text or anisotropic
// mapping from logical to device coordinates. It draws with a QPainter on a memory
// bitmap (CreateCompatibleDC + SelectObject(CBitmap*)) or on a window while it paints.
// Lines leave out their last pixel, and rectangles cover right and bottom exclusively.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/Colorref.h"
#include "platform/gui/GdiObjects.h"
#include "platform/gui/GuiTypes.h"

class QPainter;
class QImage;
class QPoint;
class QRegion;

// Where drawing operations would paint, in device pixels, kept coarse on purpose: the
// device is cut into columns of a fixed width, and each column keeps the rows from its
// highest to its lowest painted pixel. A few rectangles to restore, not a pixel mask.
class DrawnArea {
public:
    explicit DrawnArea(int columnWidth = 64) : columnWidth_(columnWidth > 0 ? columnWidth : 64) {}
    // Rows from `top` to `bottom` (exclusive), between `left` and `right`, are cut into
    // columns; what lies outside them is kept as its own rectangles, so that a text above
    // a plot does not stretch the plot's columns, and a column at the plot's edge does
    // not reach beyond it.
    void SetColumnRows(int top, int bottom, int left = -(1 << 30), int right = 1 << 30);
    // One more band of rows with columns of its own (a second graph): a trace in one
    // graph and a trace in the other then restore their own rows each, not all between.
    // Bands do not overlap; a band that would is cut to the rows still free.
    void AddColumnRows(int top, int bottom, int left = -(1 << 30), int right = 1 << 30);
    // Right and bottom exclusive; empty rectangles add nothing.
    void Add(const CRect& r);
    void Add(const DrawnArea& other);
    bool IsEmpty() const;
    // The smallest rectangle round everything added.
    CRect Bounds() const;
    // One rectangle per column that holds something.
    std::vector<CRect> Rects() const;
    // Pixels that a picture covers whole (every pixel written, nothing blended): added
    // like any drawing, and the largest such rectangle is kept, so that a painter need
    // not first restore what the picture will cover anyway.
    void AddOpaque(const CRect& r);
    CRect Opaque() const { return opaque_; }
    // The parts of r outside the opaque rectangle (up to four).
    std::vector<CRect> OutsideOpaque(const CRect& r) const;
    // A line of text: texts on the same line (same top and bottom, as a table row's) make
    // one rectangle of their own instead of lifting the columns they cross, so that a
    // table's rows restore as rows, not as the whole table. A text with a key (what it is:
    // string, face, colours, box) is also kept as itself, for TextsInPlace.
    void AddText(const CRect& r, uint64_t key = 0);

    // One text of a paint: where it may paint and what it is.
    struct TextMark {
        CRect rect;
        uint64_t key = 0;
        bool operator<(const TextMark& o) const;
        bool operator==(const TextMark& o) const;
    };
    const std::vector<TextMark>& Texts() const { return texts_; }
    // The text of that key in texts sorted as TextMark sorts them, or null.
    static const TextMark* FindText(const std::vector<TextMark>& sorted, uint64_t key);
    // The rectangles of everything but the texts.
    std::vector<CRect> ShapeRects() const;

    // What a paint over the last one must restore, and the texts it need not draw: those
    // drawn last time and again now, the same text in the same place, that nothing
    // restored or drawn now touches (nor the picture of this paint covers). Their pixels
    // stand on the screen as they are. The last paint must have been drawn whole.
    struct Repaint {
        std::vector<CRect> restore;
        std::vector<TextMark> inPlace; // sorted
    };
    static Repaint Over(const DrawnArea& last, const DrawnArea& now);

private:
    struct Rows {
        int top = 0, bottom = 0;
    };
    struct Band {
        int top = 0, bottom = 0, left = 0, right = 0;
        int firstColumn = 0;
        std::vector<Rows> columns;
    };
    void AddToColumns(Band& band, const CRect& r);
    // Column i of a band as a rectangle, within the band's sides.
    CRect ColumnRect(const Band& band, size_t i) const;
    void AddOutside(const CRect& r);
    bool InAnyBand(const CRect& r) const;
    void CopyBandsOf(const DrawnArea& other);
    int columnWidth_;
    std::vector<Band> bands_{Band{-(1 << 30), 1 << 30, -(1 << 30), 1 << 30, 0, {}}}; // sorted by their rows
    std::vector<CRect> outside_;
    std::vector<CRect> textLines_;
    std::vector<TextMark> texts_;
    bool allTextsKept_ = true; // every text of the lines is in texts_ as well
    CRect opaque_;
};

class CDC {
public:
    CDC();
    // Draws through a painter that someone else owns (a window's paint).
    explicit CDC(QPainter* painter);
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // A memory context; it draws once a bitmap is selected into it.
    bool CreateCompatibleDC(CDC* reference);
    bool DeleteDC();

    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    CFont* GetCurrentFont() const { return font_; }

    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const { return textColour_; }
    COLORREF SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const { return bkColour_; }
    int SetBkMode(int mode);
    int GetBkMode() const { return bkMode_; }
    UINT SetTextAlign(UINT align);

    // Mapping: device = (logical - window origin) x viewport extent / window extent
    // + viewport origin; the extents count only in MM_ANISOTROPIC.
    int SetMapMode(int mode);
    CPoint SetWindowOrg(int x, int y);
    CPoint SetViewportOrg(int x, int y);
    CSize SetWindowExt(int cx, int cy);
    CSize SetViewportExt(int cx, int cy);
    CPoint LogicalToDevice(CPoint logical) const;

    CPoint MoveTo(int x, int y);
    CPoint MoveTo(CPoint p) { return MoveTo(p.x, p.y); }
    BOOL LineTo(int x, int y);
    BOOL LineTo(CPoint p) { return LineTo(p.x, p.y); }
    CPoint GetCurrentPosition() const { return position_; }
    BOOL Polyline(const POINT* points, int count);
    BOOL Rectangle(int left, int top, int right, int bottom);
    BOOL Rectangle(const CRect& r) { return Rectangle(r.left, r.top, r.right, r.bottom); }
    // The ellipse inside the rectangle, filled with the brush and outlined with the pen.
    BOOL Ellipse(int left, int top, int right, int bottom);
    void FillSolidRect(const CRect& r, COLORREF colour);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF colour);
    int FillRect(const CRect& r, CBrush* brush);
    COLORREF SetPixel(int x, int y, COLORREF colour);

    // Text is UTF-8.
    BOOL TextOut(int x, int y, std::string_view text);
    // Returns the height of the text drawn; with DT_CALCRECT only measures into r.
    int DrawText(std::string_view text, CRect* r, UINT format);
    CSize GetTextExtent(std::string_view text) const;
    BOOL GetTextExtentPoint32(std::string_view text, CSize* size) const;

    // Drawing is limited to the rectangle (logical coordinates) as well; SelectClipRgn
    // with no region lifts the limit again. Both return the kind of clip left.
    int IntersectClipRect(const CRect& r);
    int SelectClipRgn(std::nullptr_t);

    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, uint32_t rop);
    // Fills one-pixel-wide vertical runs (device pixels, rows top..bottom inclusive) in
    // one colour: a trace drawn column by column.
    struct VerticalRun {
        int x, top, bottom;
    };
    void FillVerticalRuns(const std::vector<VerticalRun>& runs, COLORREF colour);
    // Copies the pixels under all these rectangles (device coordinates, the same place in
    // both) from the source's bitmap, as many BitBlt calls would; overlaps and neighbours
    // are joined first, so that rows are copied whole rather than piece by piece.
    void CopyAreas(const std::vector<CRect>& rects, CDC* source);
    // Copies pixels of an uncompressed 16-bit (RGB555) or 32-bit bitmap to (x, y); rows
    // are padded to four bytes. Returns the number of lines drawn, 0 on a bad header.
    int SetDIBitsToDevice(int x, int y, int width, int height, const void* bits, const BITMAPINFOHEADER& header,
                          UINT usage = DIB_RGB_COLORS);

    // The painter underneath; null for a memory context without a bitmap.
    QPainter* Painter() const { return painter_; }

    // While a sink is set, drawing operations paint nothing: each folds what it would
    // draw (its device coordinates, texts, pen, brush, font and colours) into *sink, so
    // that two runs of the same drawing code give the same value exactly when they would
    // give the same picture. Measuring (DT_CALCRECT, text extents) works as usual.
    // A window uses it to keep a picture of its unchanging layers until they change.
    void SetFingerprintSink(uint64_t* sink) { fingerprint_ = sink; }
    // While an area is set, drawing operations paint nothing either: each adds the
    // pixels it would paint (within the clip rectangle) to the area.
    void SetDrawnAreaSink(DrawnArea* area) { drawn_ = area; }
    // While painting: texts (sorted, as DrawnArea::Over gives them) whose pixels are on
    // the device already; a text drawn exactly so again is left as it stands.
    void SetTextsInPlace(const std::vector<DrawnArea::TextMark>* texts) { inPlace_ = texts; }
    // While probing: the texts of the last paint (sorted), whose places need not be
    // worked out again for the same texts drawn alike.
    void SetKnownTexts(const std::vector<DrawnArea::TextMark>* texts) { knownTexts_ = texts; }

private:
    void ApplyPen();
    void ApplyFont();
    CRect LogicalToDevice(const CRect& r) const;
    void EndOwnPainter();
    // True when the operation is to be recorded (fingerprint, drawn area) instead of drawn.
    bool Fingerprinting() const { return fingerprint_ != nullptr || drawn_ != nullptr; }
    // Adds device pixels to the drawn area, within the clip rectangle, as a drawing, a
    // picture that writes every pixel of its rectangle, or a line of text (with its key).
    enum class MarkKind { kDrawing, kOpaque, kText };
    void Mark(const CRect& device, MarkKind kind = MarkKind::kDrawing, uint64_t key = 0);
    // Device pixels within the clip rectangle.
    CRect Clipped(const CRect& device) const;
    // The mark of a one-line text as a paint and its probe both make it: where it may
    // paint (within its box unless DT_NOCLIP, within the clip) and what it is.
    uint64_t OneLineTextKey(const CRect& box, UINT format, std::string_view text) const;
    DrawnArea::TextMark OneLineTextMark(const class QFontMetrics& metrics, const CRect& box, int flags, UINT format,
                                        std::string_view text) const;
    // The image under the painter when drawing can write its pixels directly: a raster
    // image of 32-bit pixels, no transform but a whole-pixel shift, no blending; for a
    // copy, a source of this QImage format (-1: any) must land unchanged. Else null.
    QImage* RasterTarget(int sourceFormat) const;
    // Cuts a region (device pixels of that image) to the painter's clip and its paint's.
    void ClipToPainter(QRegion& region, QPoint shift) const;
    // How far a line paints beside its path and round its corners.
    int PenMargin() const;
    void Fold(const void* data, size_t size);
    template <class T>
    void FoldValue(const T& value) { Fold(&value, sizeof value); }
    void FoldText(std::string_view text);
    // The operation's name with the pen, brush and colours it would use, and the font
    // for a text.
    void FoldState(char operation, bool text = false);

    QPainter* painter_ = nullptr;
    std::unique_ptr<QPainter> ownPainter_;
    bool memory_ = false;
    CBitmap* bitmap_ = nullptr;
    CPen* pen_;
    CBrush* brush_;
    CFont* font_;
    COLORREF textColour_ = RGB(0, 0, 0);
    COLORREF bkColour_ = RGB(255, 255, 255);
    int bkMode_ = OPAQUE;
    UINT textAlign_ = TA_LEFT | TA_TOP;
    int mapMode_ = MM_TEXT;
    CPoint windowOrg_, viewportOrg_;
    CSize windowExt_{1, 1}, viewportExt_{1, 1};
    CPoint position_;
    uint64_t* fingerprint_ = nullptr;
    DrawnArea* drawn_ = nullptr;
    const std::vector<DrawnArea::TextMark>* inPlace_ = nullptr;
    const std::vector<DrawnArea::TextMark>* knownTexts_ = nullptr;
    bool clipped_ = false; // the clip rectangle below counts
    CRect clip_;
};

// The context of a window during its paint (see CWnd::OnPaint); the update rectangle
// is what needs drawing.
class CWnd;
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* window);
    CRect UpdateRect() const { return update_; }

private:
    CRect update_;
};
