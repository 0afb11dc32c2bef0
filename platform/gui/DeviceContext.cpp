#include "platform/gui/DeviceContext.h"

#include "platform/gui/TextLine.h"
#include "platform/gui/Window.h"

#include <QFontMetrics>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <tuple>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

CPen& StockPen()
{
    static CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    return pen;
}

CBrush& StockBrush()
{
    static CBrush brush(RGB(255, 255, 255));
    return brush;
}

CFont& StockFont()
{
    static CFont font; // not created: the application's default face
    return font;
}

QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

long long Scale(long long value, int numerator, int denominator)
{
    if (denominator == 0)
        return value;
    const long long p = value * numerator;
    // Round half away from zero, as the mapping of the system's platform does.
    return p >= 0 ? (p + std::abs(denominator) / 2) / denominator : -((-p + std::abs(denominator) / 2) / denominator);
}

// Where one line of text paints in its box, placed as the painter's own text drawing
// aligns it: its laid-out line (kept by the face, and drawn from there too) gives its size.
QRect SingleLineReach(const CFont& font, const QFontMetrics& metrics, const QRect& box, int flags, std::string_view text)
{
    const QSizeF size = font.Line(text).Size();
    const qreal width = size.width();
    const qreal height = std::max<qreal>(size.height(), metrics.height());
    qreal x = box.left(), y = box.top();
    if (flags & Qt::AlignHCenter)
        x += (box.width() - width) / 2;
    else if (flags & Qt::AlignRight)
        x += box.width() - width;
    if (flags & Qt::AlignVCenter)
        y += (box.height() - height) / 2;
    else if (flags & Qt::AlignBottom)
        y += box.height() - height;
    const int left = int(std::floor(x)), top = int(std::floor(y));
    return QRect(left, top, int(std::ceil(x + width)) - left, int(std::ceil(y + height)) - top);
}

} // namespace

void DrawnArea::SetColumnRows(int top, int bottom, int left, int right)
{
    bands_.clear();
    AddColumnRows(top, bottom, left, right);
}

void DrawnArea::AddColumnRows(int top, int bottom, int left, int right)
{
    for (const Band& b : bands_) {
        if (top >= b.top && top < b.bottom)
            top = b.bottom;
        if (bottom > b.top && bottom <= b.bottom)
            bottom = b.top;
    }
    if (top >= bottom || left >= right)
        return;
    Band band{top, bottom, left, right, 0, {}};
    bands_.insert(std::upper_bound(bands_.begin(), bands_.end(), band,
                                   [](const Band& a, const Band& b) { return a.top < b.top; }),
                  band);
}

void DrawnArea::Add(const CRect& r)
{
    if (r.left >= r.right || r.top >= r.bottom)
        return;
    // Each band takes the part of r it holds; rows between or beyond the bands, and what
    // lies beside a band, are kept as rectangles of their own.
    int from = r.top;
    for (Band& band : bands_) {
        if (band.bottom <= from)
            continue;
        if (band.top >= r.bottom)
            break;
        if (band.top > from)
            AddOutside(CRect(r.left, from, r.right, band.top));
        const int top = std::max(from, band.top), bottom = std::min(r.bottom, band.bottom);
        const int left = std::max(r.left, band.left), right = std::min(r.right, band.right);
        if (left < right) {
            AddToColumns(band, CRect(left, top, right, bottom));
            if (r.left < left)
                AddOutside(CRect(r.left, top, left, bottom));
            if (r.right > right)
                AddOutside(CRect(right, top, r.right, bottom));
        } else {
            AddOutside(CRect(r.left, top, r.right, bottom));
        }
        from = bottom;
        if (from >= r.bottom)
            return;
    }
    AddOutside(CRect(r.left, from, r.right, r.bottom));
}

void DrawnArea::AddOutside(const CRect& r)
{
    for (const CRect& o : outside_)
        if (o.left <= r.left && o.top <= r.top && o.right >= r.right && o.bottom >= r.bottom)
            return;
    outside_.push_back(r);
}

bool DrawnArea::InAnyBand(const CRect& r) const
{
    return std::any_of(bands_.begin(), bands_.end(),
                       [&](const Band& b) { return r.top < b.bottom && r.bottom > b.top; });
}

void DrawnArea::CopyBandsOf(const DrawnArea& other)
{
    bands_.clear();
    for (const Band& b : other.bands_)
        bands_.push_back(Band{b.top, b.bottom, b.left, b.right, 0, {}});
}

CRect DrawnArea::ColumnRect(const Band& band, size_t i) const
{
    const Rows& rows = band.columns[i];
    const int left = (band.firstColumn + int(i)) * columnWidth_;
    return CRect(std::max(left, band.left), rows.top, std::min(left + columnWidth_, band.right), rows.bottom);
}

void DrawnArea::AddToColumns(Band& band, const CRect& r)
{
    auto columnOf = [this](int x) { return x >= 0 ? x / columnWidth_ : -((-x + columnWidth_ - 1) / columnWidth_); };
    const int first = columnOf(r.left), last = columnOf(r.right - 1);
    std::vector<Rows>& columns = band.columns;
    if (columns.empty()) {
        band.firstColumn = first;
    } else if (first < band.firstColumn) {
        columns.insert(columns.begin(), size_t(band.firstColumn - first), Rows{});
        band.firstColumn = first;
    }
    if (size_t(last - band.firstColumn + 1) > columns.size())
        columns.resize(size_t(last - band.firstColumn + 1));
    for (int c = first; c <= last; ++c) {
        Rows& rows = columns[size_t(c - band.firstColumn)];
        if (rows.top >= rows.bottom) {
            rows = {r.top, r.bottom};
        } else {
            rows.top = std::min(rows.top, r.top);
            rows.bottom = std::max(rows.bottom, r.bottom);
        }
    }
}

void DrawnArea::AddOpaque(const CRect& r)
{
    if (r.left >= r.right || r.top >= r.bottom)
        return;
    Add(r);
    const auto area = [](const CRect& a) { return int64_t(a.Width()) * a.Height(); };
    if (opaque_.IsRectEmpty() || area(r) > area(opaque_))
        opaque_ = r;
}

std::vector<CRect> DrawnArea::OutsideOpaque(const CRect& r) const
{
    const CRect& o = opaque_;
    if (o.IsRectEmpty() || o.left >= r.right || o.right <= r.left || o.top >= r.bottom || o.bottom <= r.top)
        return {r};
    std::vector<CRect> parts;
    auto add = [&](int left, int top, int right, int bottom) {
        if (left < right && top < bottom)
            parts.emplace_back(left, top, right, bottom);
    };
    const int top = std::max(r.top, o.top), bottom = std::min(r.bottom, o.bottom);
    add(r.left, r.top, r.right, top);                             // above
    add(r.left, bottom, r.right, r.bottom);                       // below
    add(r.left, top, std::max(r.left, o.left), bottom);           // left of it
    add(std::min(r.right, o.right), top, r.right, bottom);        // right of it
    return parts;
}

bool DrawnArea::TextMark::operator<(const TextMark& o) const
{
    return std::tie(key, rect.left, rect.top, rect.right, rect.bottom) <
           std::tie(o.key, o.rect.left, o.rect.top, o.rect.right, o.rect.bottom);
}

const DrawnArea::TextMark* DrawnArea::FindText(const std::vector<TextMark>& sorted, uint64_t key)
{
    const auto it =
        std::lower_bound(sorted.begin(), sorted.end(), key, [](const TextMark& t, uint64_t k) { return t.key < k; });
    return it != sorted.end() && it->key == key ? &*it : nullptr;
}

bool DrawnArea::TextMark::operator==(const TextMark& o) const
{
    return key == o.key && rect.left == o.rect.left && rect.top == o.rect.top && rect.right == o.rect.right &&
           rect.bottom == o.rect.bottom;
}

std::vector<CRect> DrawnArea::ShapeRects() const
{
    DrawnArea shapes = *this;
    shapes.textLines_.clear();
    return shapes.Rects();
}

DrawnArea::Repaint DrawnArea::Over(const DrawnArea& last, const DrawnArea& now)
{
    auto sorted = [](std::vector<TextMark> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    const std::vector<TextMark> before = sorted(last.texts_), after = sorted(now.texts_);
    Repaint repaint;
    std::set_intersection(before.begin(), before.end(), after.begin(), after.end(),
                          std::back_inserter(repaint.inPlace));
    // Texts drawn twice alike in one paint are not told apart: none of them stays.
    repaint.inPlace.erase(std::unique(repaint.inPlace.begin(), repaint.inPlace.end()), repaint.inPlace.end());
    auto kept = [&](const TextMark& t) { return std::binary_search(repaint.inPlace.begin(), repaint.inPlace.end(), t); };

    // Shapes restore by their columns; texts each by itself, so that one changed value
    // does not take its neighbours on the line with it.
    DrawnArea shapes(now.columnWidth_);
    shapes.CopyBandsOf(now);
    std::vector<CRect> texts;
    for (const DrawnArea* area : {&last, &now}) {
        for (const CRect& r : area->ShapeRects())
            shapes.Add(r);
        if (area->allTextsKept_) {
            for (const TextMark& t : area->texts_)
                if (!kept(t))
                    texts.push_back(t.rect);
        } else {
            // Some texts are in the lines only: all lines are restored.
            texts.insert(texts.end(), area->textLines_.begin(), area->textLines_.end());
        }
    }
    repaint.restore = shapes.Rects();
    repaint.restore.insert(repaint.restore.end(), texts.begin(), texts.end());
    // A kept text that anything restored touches, or this paint's picture covers, is
    // drawn again; what it then restores may touch another.
    auto touches = [](const CRect& a, const CRect& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    for (bool changed = true; changed;) {
        changed = false;
        for (auto it = repaint.inPlace.begin(); it != repaint.inPlace.end();) {
            const CRect r = it->rect;
            const bool hit = touches(r, now.opaque_) || std::any_of(repaint.restore.begin(), repaint.restore.end(),
                                                                  [&](const CRect& q) { return touches(r, q); });
            if (hit) {
                it = repaint.inPlace.erase(it);
                repaint.restore.push_back(r);
                changed = true;
            } else {
                ++it;
            }
        }
    }
    return repaint;
}

void DrawnArea::AddText(const CRect& r, uint64_t key)
{
    constexpr size_t kMaxTextLines = 64; // beyond that, texts lift columns like drawings
    constexpr size_t kMaxTexts = 1024;   // beyond that, texts are not kept as themselves
    if (r.left >= r.right || r.top >= r.bottom)
        return;
    if (key != 0 && texts_.size() < kMaxTexts)
        texts_.push_back({r, key});
    else
        allTextsKept_ = false;
    if (!InAnyBand(r)) {
        Add(r);
        return;
    }
    for (CRect& line : textLines_)
        if (line.top == r.top && line.bottom == r.bottom) {
            line.left = std::min(line.left, r.left);
            line.right = std::max(line.right, r.right);
            return;
        }
    if (textLines_.size() >= kMaxTextLines) {
        Add(r);
        return;
    }
    textLines_.push_back(r);
}

void DrawnArea::Add(const DrawnArea& other)
{
    for (const Band& band : other.bands_)
        for (size_t i = 0; i < band.columns.size(); ++i)
            if (band.columns[i].top < band.columns[i].bottom)
                Add(other.ColumnRect(band, i));
    for (const CRect& r : other.outside_)
        Add(r);
    for (const CRect& r : other.textLines_)
        AddText(r);
    // Areas added together (a paint and the one before) keep no texts as themselves.
}

bool DrawnArea::IsEmpty() const
{
    return outside_.empty() && textLines_.empty() &&
           std::all_of(bands_.begin(), bands_.end(), [](const Band& band) {
               return std::all_of(band.columns.begin(), band.columns.end(),
                                  [](const Rows& r) { return r.top >= r.bottom; });
           });
}

CRect DrawnArea::Bounds() const
{
    CRect bounds;
    bool any = false;
    for (const CRect& r : Rects()) {
        if (!any)
            bounds = r;
        bounds.left = std::min(bounds.left, r.left);
        bounds.top = std::min(bounds.top, r.top);
        bounds.right = std::max(bounds.right, r.right);
        bounds.bottom = std::max(bounds.bottom, r.bottom);
        any = true;
    }
    return bounds;
}

std::vector<CRect> DrawnArea::Rects() const
{
    std::vector<CRect> rects;
    for (const Band& band : bands_) {
        const size_t firstOfBand = rects.size();
        for (size_t i = 0; i < band.columns.size(); ++i) {
            if (band.columns[i].top >= band.columns[i].bottom)
                continue;
            const CRect column = ColumnRect(band, i);
            // Neighbouring columns with the same rows make one rectangle.
            if (rects.size() > firstOfBand && rects.back().right == column.left && rects.back().top == column.top &&
                rects.back().bottom == column.bottom)
                rects.back().right = column.right;
            else
                rects.push_back(column);
        }
    }
    rects.insert(rects.end(), outside_.begin(), outside_.end());
    rects.insert(rects.end(), textLines_.begin(), textLines_.end());
    return rects;
}

CRect CDC::Clipped(const CRect& device) const
{
    CRect r = device;
    if (clipped_) {
        r.left = std::max(r.left, clip_.left);
        r.top = std::max(r.top, clip_.top);
        r.right = std::min(r.right, clip_.right);
        r.bottom = std::min(r.bottom, clip_.bottom);
    }
    return r;
}

void CDC::Mark(const CRect& device, MarkKind kind, uint64_t key)
{
    if (!drawn_)
        return;
    const CRect r = Clipped(device);
    if (kind == MarkKind::kOpaque)
        drawn_->AddOpaque(r);
    else if (kind == MarkKind::kText)
        drawn_->AddText(r, key);
    else
        drawn_->Add(r);
}

int CDC::PenMargin() const
{
    // A cosmetic pen paints one pixel; a wide one's mitred corner reaches out to twice
    // its width (the painter's miter limit) from the corner point.
    return pen_->Width() <= 1 ? 1 : 2 * pen_->Width() + 1;
}

void CDC::Fold(const void* data, size_t size)
{
    if (!fingerprint_)
        return;
    // FNV-1a over the bytes.
    uint64_t h = *fingerprint_;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        h ^= bytes[i];
        h *= 0x100000001b3ull;
    }
    *fingerprint_ = h;
}

void CDC::FoldText(std::string_view text)
{
    FoldValue(text.size());
    Fold(text.data(), text.size());
}

void CDC::FoldState(char operation, bool text)
{
    if (!fingerprint_)
        return;
    FoldValue(operation);
    if (text) {
        FoldValue(textColour_);
        FoldValue(bkMode_);
        FoldValue(textAlign_);
        FoldValue(font_->DescriptionHash());
    } else {
        FoldValue(pen_->Style());
        FoldValue(pen_->Width());
        FoldValue(pen_->Colour());
        FoldValue(brush_->Colour());
    }
    FoldValue(bkColour_);
}

CDC::CDC() : pen_(&StockPen()), brush_(&StockBrush()), font_(&StockFont()) {}

CDC::CDC(QPainter* painter) : CDC()
{
    painter_ = painter;
    if (painter_) {
        painter_->setRenderHint(QPainter::Antialiasing, false);
        ApplyPen();
        ApplyFont();
    }
}

CDC::~CDC() { EndOwnPainter(); }

void CDC::EndOwnPainter()
{
    if (ownPainter_) {
        ownPainter_->end();
        ownPainter_.reset();
        painter_ = nullptr;
    }
}

bool CDC::CreateCompatibleDC(CDC*)
{
    memory_ = true;
    return true;
}

bool CDC::DeleteDC()
{
    EndOwnPainter();
    bitmap_ = nullptr;
    memory_ = false;
    return true;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap)
{
    CBitmap* previous = bitmap_;
    EndOwnPainter();
    bitmap_ = bitmap;
    if (bitmap_ && bitmap_->Image()) {
        ownPainter_ = std::make_unique<QPainter>(bitmap_->Image());
        painter_ = ownPainter_.get();
        painter_->setRenderHint(QPainter::Antialiasing, false);
        ApplyPen();
        ApplyFont();
    }
    return previous;
}

CPen* CDC::SelectObject(CPen* pen)
{
    CPen* previous = pen_;
    pen_ = pen ? pen : &StockPen();
    ApplyPen();
    return previous;
}

CBrush* CDC::SelectObject(CBrush* brush)
{
    CBrush* previous = brush_;
    brush_ = brush ? brush : &StockBrush();
    return previous;
}

CFont* CDC::SelectObject(CFont* font)
{
    CFont* previous = font_;
    font_ = font ? font : &StockFont();
    ApplyFont();
    return previous;
}

void CDC::ApplyPen()
{
    if (!painter_)
        return;
    if (pen_->Style() == PS_NULL) {
        painter_->setPen(Qt::NoPen);
        return;
    }
    QPen pen(ToQColor(pen_->Colour()));
    pen.setCapStyle(Qt::FlatCap); // the last pixel of a line is left out
    pen.setJoinStyle(Qt::MiterJoin);
    if (pen_->Width() <= 1) {
        pen.setWidth(0);
        pen.setCosmetic(true);
    } else {
        pen.setWidth(pen_->Width());
    }
    if (pen_->Style() == PS_DASH)
        pen.setStyle(Qt::DashLine);
    else if (pen_->Style() == PS_DOT)
        pen.setStyle(Qt::DotLine);
    painter_->setPen(pen);
}

void CDC::ApplyFont()
{
    if (painter_)
        painter_->setFont(font_->Font());
}

COLORREF CDC::SetTextColor(COLORREF colour)
{
    const COLORREF previous = textColour_;
    textColour_ = colour;
    return previous;
}

COLORREF CDC::SetBkColor(COLORREF colour)
{
    const COLORREF previous = bkColour_;
    bkColour_ = colour;
    return previous;
}

int CDC::SetBkMode(int mode)
{
    const int previous = bkMode_;
    bkMode_ = mode;
    return previous;
}

UINT CDC::SetTextAlign(UINT align)
{
    const UINT previous = textAlign_;
    textAlign_ = align;
    return previous;
}

int CDC::SetMapMode(int mode)
{
    const int previous = mapMode_;
    mapMode_ = mode;
    return previous;
}

CPoint CDC::SetWindowOrg(int x, int y)
{
    const CPoint previous = windowOrg_;
    windowOrg_ = {x, y};
    return previous;
}

CPoint CDC::SetViewportOrg(int x, int y)
{
    const CPoint previous = viewportOrg_;
    viewportOrg_ = {x, y};
    return previous;
}

CSize CDC::SetWindowExt(int cx, int cy)
{
    const CSize previous = windowExt_;
    if (cx != 0 && cy != 0)
        windowExt_ = {cx, cy};
    return previous;
}

CSize CDC::SetViewportExt(int cx, int cy)
{
    const CSize previous = viewportExt_;
    if (cx != 0 && cy != 0)
        viewportExt_ = {cx, cy};
    return previous;
}

CPoint CDC::LogicalToDevice(CPoint p) const
{
    long long x = p.x - windowOrg_.x;
    long long y = p.y - windowOrg_.y;
    if (mapMode_ == MM_ANISOTROPIC) {
        x = Scale(x, viewportExt_.cx, windowExt_.cx);
        y = Scale(y, viewportExt_.cy, windowExt_.cy);
    }
    return {int(x + viewportOrg_.x), int(y + viewportOrg_.y)};
}

CRect CDC::LogicalToDevice(const CRect& r) const
{
    const CPoint a = LogicalToDevice(CPoint(r.left, r.top));
    const CPoint b = LogicalToDevice(CPoint(r.right, r.bottom));
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

CPoint CDC::MoveTo(int x, int y)
{
    const CPoint previous = position_;
    position_ = {x, y};
    return previous;
}

BOOL CDC::LineTo(int x, int y)
{
    const CPoint from = LogicalToDevice(position_);
    const CPoint to = LogicalToDevice(CPoint(x, y));
    position_ = {x, y};
    if (Fingerprinting()) {
        FoldState('L');
        FoldValue(from);
        FoldValue(to);
        const int m = PenMargin();
        Mark(CRect(std::min(from.x, to.x) - m, std::min(from.y, to.y) - m, std::max(from.x, to.x) + m + 1,
                   std::max(from.y, to.y) + m + 1));
        return true;
    }
    if (!painter_)
        return false;
    painter_->drawLine(from.x, from.y, to.x, to.y);
    return true;
}

BOOL CDC::Polyline(const POINT* points, int count)
{
    if ((!painter_ && !Fingerprinting()) || !points || count < 2)
        return false;
    if (Fingerprinting()) {
        FoldState('P');
        FoldValue(count);
        const int m = PenMargin();
        CPoint previous = LogicalToDevice(points[0]);
        FoldValue(previous);
        for (int i = 1; i < count; ++i) {
            const CPoint p = LogicalToDevice(points[i]);
            FoldValue(p);
            Mark(CRect(std::min(previous.x, p.x) - m, std::min(previous.y, p.y) - m, std::max(previous.x, p.x) + m + 1,
                       std::max(previous.y, p.y) + m + 1));
            previous = p;
        }
        return true;
    }
    std::vector<QPoint> device(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const CPoint d = LogicalToDevice(points[i]);
        device[size_t(i)] = QPoint(d.x, d.y);
    }
    painter_->drawPolyline(device.data(), count);
    return true;
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom)
{
    const CRect d = LogicalToDevice(CRect(left, top, right, bottom));
    if (Fingerprinting()) {
        FoldState('B');
        FoldValue(d);
        Mark(d);
        return true;
    }
    if (!painter_)
        return false;
    if (d.IsRectEmpty())
        return true;
    painter_->fillRect(QRect(d.left, d.top, d.Width(), d.Height()), ToQColor(brush_->Colour()));
    // The outline lies inside the rectangle.
    painter_->setBrush(Qt::NoBrush);
    painter_->drawRect(QRect(d.left, d.top, d.Width() - 1, d.Height() - 1));
    return true;
}

BOOL CDC::Ellipse(int left, int top, int right, int bottom)
{
    const CRect d = LogicalToDevice(CRect(left, top, right, bottom));
    if (Fingerprinting()) {
        FoldState('E');
        FoldValue(d);
        const int m = PenMargin();
        Mark(CRect(d.left - m, d.top - m, d.right + m, d.bottom + m));
        return true;
    }
    if (!painter_)
        return false;
    if (d.IsRectEmpty())
        return true;
    painter_->setBrush(QBrush(ToQColor(brush_->Colour())));
    painter_->drawEllipse(QRect(d.left, d.top, d.Width() - 1, d.Height() - 1));
    painter_->setBrush(Qt::NoBrush);
    return true;
}

void CDC::FillSolidRect(const CRect& r, COLORREF colour)
{
    const CRect d = LogicalToDevice(r);
    if (Fingerprinting()) {
        FoldValue('F');
        FoldValue(d);
        FoldValue(colour);
        // A solid fill writes every pixel it covers: nothing under it needs restoring.
        Mark(d, MarkKind::kOpaque);
    } else if (painter_) {
        painter_->fillRect(QRect(d.left, d.top, d.Width(), d.Height()), ToQColor(colour));
    } else {
        return;
    }
    bkColour_ = colour; // as the system's platform does
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF colour)
{
    FillSolidRect(CRect(x, y, x + cx, y + cy), colour);
}

int CDC::FillRect(const CRect& r, CBrush* brush)
{
    if ((!painter_ && !Fingerprinting()) || !brush)
        return 0;
    const CRect d = LogicalToDevice(r);
    if (Fingerprinting()) {
        FoldValue('R');
        FoldValue(d);
        FoldValue(brush->Colour());
        Mark(d);
        return 1;
    }
    painter_->fillRect(QRect(d.left, d.top, d.Width(), d.Height()), ToQColor(brush->Colour()));
    return 1;
}

COLORREF CDC::SetPixel(int x, int y, COLORREF colour)
{
    const CPoint d = LogicalToDevice(CPoint(x, y));
    if (Fingerprinting()) {
        FoldValue('S');
        FoldValue(d);
        FoldValue(colour);
        Mark(CRect(d.x, d.y, d.x + 1, d.y + 1));
        return colour;
    }
    if (!painter_)
        return COLORREF(-1);
    painter_->fillRect(QRect(d.x, d.y, 1, 1), ToQColor(colour));
    return colour;
}

CSize CDC::GetTextExtent(std::string_view text) const { return font_->TextExtent(text); }

BOOL CDC::GetTextExtentPoint32(std::string_view text, CSize* size) const
{
    if (!size)
        return false;
    *size = GetTextExtent(text);
    return true;
}

BOOL CDC::TextOut(int x, int y, std::string_view text)
{
    if (Fingerprinting()) {
        FoldState('T', true);
        const CPoint d = LogicalToDevice(CPoint(x, y));
        FoldValue(d);
        FoldText(text);
        if (drawn_) {
            // Wherever the alignment puts it, the text lies within its width and height
            // of the reference point.
            const QFontMetrics metrics(font_->Font());
            const int width = metrics.horizontalAdvance(ToQString(text)) + 2;
            const int height = metrics.height() + 2;
            Mark(CRect(d.x - width, d.y - height, d.x + width, d.y + height));
        }
        return true;
    }
    if (!painter_)
        return false;
    const QString s = ToQString(text);
    const QFontMetrics metrics(font_->Font());
    const CPoint d = LogicalToDevice(CPoint(x, y));
    const int width = metrics.horizontalAdvance(s);
    int left = d.x;
    if ((textAlign_ & TA_CENTER) == TA_CENTER)
        left -= width / 2;
    else if (textAlign_ & TA_RIGHT)
        left -= width;
    int top = d.y;
    if ((textAlign_ & TA_BASELINE) == TA_BASELINE)
        top -= metrics.ascent();
    else if (textAlign_ & TA_BOTTOM)
        top -= metrics.height();
    if (bkMode_ == OPAQUE)
        painter_->fillRect(QRect(left, top, width, metrics.height()), ToQColor(bkColour_));
    painter_->setPen(ToQColor(textColour_));
    painter_->drawText(QPoint(left, top + metrics.ascent()), s);
    ApplyPen();
    return true;
}

uint64_t CDC::OneLineTextKey(const CRect& d, UINT format, std::string_view text) const
{
    // What it is: its string, face, colours, box, alignment and the clip it is drawn in.
    uint64_t h = 0xcbf29ce484222325ull;
    auto fold = [&h](const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            h ^= p[i];
            h *= 0x100000001b3ull;
        }
    };
    fold(text.data(), text.size());
    const uint64_t face = font_->DescriptionHash();
    fold(&face, sizeof face);
    fold(&textColour_, sizeof textColour_);
    fold(&bkColour_, sizeof bkColour_);
    fold(&bkMode_, sizeof bkMode_);
    fold(&format, sizeof format);
    fold(&d, sizeof d);
    if (clipped_)
        fold(&clip_, sizeof clip_);
    return h | 1; // never 0, which means no key
}

DrawnArea::TextMark CDC::OneLineTextMark(const QFontMetrics& metrics, const CRect& d, int flags, UINT format,
                                         std::string_view text) const
{
    const uint64_t key = OneLineTextKey(d, format, text);
    // The same text drawn alike last time lies where it lay then.
    if (knownTexts_)
        if (const DrawnArea::TextMark* known = DrawnArea::FindText(*knownTexts_, key))
            return *known;
    // Where its glyphs may land (a little more for their overhang), within its box unless
    // the box does not clip.
    const QRect box(d.left, d.top, d.Width(), d.Height());
    const QRect reach = SingleLineReach(*font_, metrics, box, flags, text);
    CRect r(reach.left() - 2, reach.top() - 2, reach.right() + 3, reach.bottom() + 3);
    if (!(format & DT_NOCLIP))
        r = CRect(std::max(r.left, d.left), std::max(r.top, d.top), std::min(r.right, d.right),
                  std::min(r.bottom, d.bottom));
    return {Clipped(r), key};
}

int CDC::DrawText(std::string_view text, CRect* r, UINT format)
{
    if (!r)
        return 0;
    const QFontMetrics metrics(font_->Font());
    const CRect d = LogicalToDevice(*r);
    const QRect box(d.left, d.top, d.Width(), d.Height());

    QString joined = ToQString(text);
    // The line as it is drawn, in UTF-8: what the face keeps its lines under.
    std::string_view key = text;
    std::string changed;
    if ((format & DT_SINGLELINE) && text.find('\n') != std::string_view::npos) {
        joined.replace(QLatin1Char('\n'), QLatin1Char(' '));
        changed = joined.toStdString();
        key = changed;
    }
    if (format & DT_END_ELLIPSIS) {
        QStringList lines = joined.split(QLatin1Char('\n'));
        // A line that fits with room to spare stands as it is (eliding lays it out).
        for (QString& line : lines)
            if (font_->Line(line).Size().width() + 1 >= box.width())
                line = metrics.elidedText(line, Qt::ElideRight, std::max(0, box.width()));
        const QString elided = lines.join(QLatin1Char('\n'));
        if (elided != joined) {
            joined = elided;
            changed = joined.toStdString();
            key = changed;
        }
    }

    int flags = 0;
    if (format & DT_CENTER)
        flags |= Qt::AlignHCenter;
    else if (format & DT_RIGHT)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    // Vertical placement counts only for a single line.
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER))
        flags |= Qt::AlignVCenter;
    else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM))
        flags |= Qt::AlignBottom;
    else
        flags |= Qt::AlignTop;
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE))
        flags |= Qt::TextWordWrap;

    // One line is one line high: folding it, finding where it may paint and drawing it
    // without its background need no layout before the painter's own. Laying text out
    // (shaping it) is what texts cost most, and a table's are many.
    const bool oneLine = !(format & DT_CALCRECT) &&
                         ((format & DT_SINGLELINE) || (!(format & DT_WORDBREAK) && !joined.contains(QLatin1Char('\n'))));
    if (oneLine && Fingerprinting()) {
        FoldState('D', true);
        FoldValue(d);
        FoldValue(format);
        FoldText(text);
        if (drawn_) {
            const DrawnArea::TextMark mark = OneLineTextMark(metrics, d, flags, format, key);
            drawn_->AddText(mark.rect, mark.key);
        }
        return metrics.height();
    }
    if (oneLine && painter_ && bkMode_ != OPAQUE) {
        // Drawn so last time, and nothing has touched it since: it stands as it is. (Its key
        // says all that places it.)
        if (inPlace_ && DrawnArea::FindText(*inPlace_, OneLineTextKey(d, format, key)))
            return metrics.height();
        // Laid out once per face and text, placed in its box as the painter's own text
        // drawing aligns it.
        const TextLine laidOut = font_->Line(key);
        const QSizeF size = laidOut.Size();
        qreal x = box.left(), y = box.top();
        if (flags & Qt::AlignHCenter)
            x += (box.width() - size.width()) / 2;
        else if (flags & Qt::AlignRight)
            x += box.width() - size.width();
        if (flags & Qt::AlignVCenter)
            y += (box.height() - size.height()) / 2;
        else if (flags & Qt::AlignBottom)
            y += box.height() - size.height();
        painter_->save();
        if (!(format & DT_NOCLIP))
            painter_->setClipRect(box, Qt::IntersectClip);
        painter_->setPen(ToQColor(textColour_));
        laidOut.Draw(*painter_, QPointF(x, y));
        painter_->restore();
        return metrics.height();
    }
    const QRect needed = metrics.boundingRect(box, flags, joined);
    if (format & DT_CALCRECT) {
        r->right = r->left + needed.width();
        r->bottom = r->top + needed.height();
        return needed.height();
    }
    if (Fingerprinting()) {
        FoldState('D', true);
        FoldValue(d);
        FoldValue(format);
        FoldText(text);
        if (format & DT_NOCLIP) {
            Mark(CRect(needed.left() - 2, needed.top() - 2, needed.right() + 3, needed.bottom() + 3));
            Mark(d);
        } else {
            Mark(d);
        }
        return needed.height();
    }
    if (!painter_)
        return 0;
    painter_->save();
    if (!(format & DT_NOCLIP))
        painter_->setClipRect(box, Qt::IntersectClip);
    if (bkMode_ == OPAQUE)
        painter_->fillRect(needed, ToQColor(bkColour_));
    painter_->setPen(ToQColor(textColour_));
    painter_->drawText(box, flags, joined);
    painter_->restore();
    return needed.height();
}

int CDC::IntersectClipRect(const CRect& r)
{
    const CRect d = LogicalToDevice(r);
    if (clipped_) {
        clip_ = CRect(std::max(clip_.left, d.left), std::max(clip_.top, d.top), std::min(clip_.right, d.right),
                      std::min(clip_.bottom, d.bottom));
    } else {
        clip_ = d;
        clipped_ = true;
    }
    if (Fingerprinting()) {
        FoldValue('C');
        FoldValue(d);
    } else if (painter_) {
        painter_->setClipRect(QRect(d.left, d.top, d.Width(), d.Height()), Qt::IntersectClip);
    }
    return d.IsRectEmpty() ? NULLREGION : SIMPLEREGION;
}

int CDC::SelectClipRgn(std::nullptr_t)
{
    clipped_ = false;
    if (Fingerprinting())
        FoldValue('c');
    else if (painter_)
        painter_->setClipping(false);
    return SIMPLEREGION;
}

namespace {
// Copies the 32-bit pixels of every rectangle of the region (target pixels) from the same
// rectangle moved by `fromOffset` in the source, row by row.
void CopyRows(QImage& target, const QImage& from, const QRegion& region, QPoint fromOffset)
{
    if (region.isEmpty())
        return;
    uchar* const to = target.bits();
    const uchar* const source = from.constBits();
    const qsizetype toStride = target.bytesPerLine(), fromStride = from.bytesPerLine();
    // A region holds bands of rows, each with its rectangles side by side: copied row by
    // row across the band, so that the memory is walked in order, not a narrow column at
    // a time.
    const QRect* const end = region.end();
    for (const QRect* band = region.begin(); band != end;) {
        const QRect* bandEnd = band + 1;
        while (bandEnd != end && bandEnd->top() == band->top() && bandEnd->bottom() == band->bottom())
            ++bandEnd;
        for (int y = band->top(); y <= band->bottom(); ++y) {
            uchar* const toRow = to + qsizetype(y) * toStride;
            const uchar* const fromRow = source + qsizetype(y + fromOffset.y()) * fromStride;
            for (const QRect* r = band; r != bandEnd; ++r)
                std::memcpy(toRow + 4 * qsizetype(r->left()), fromRow + 4 * qsizetype(r->left() + fromOffset.x()),
                            4 * size_t(r->width()));
        }
        band = bandEnd;
    }
}

// The same for rectangles that may overlap or abut (target pixels): the rows are cut at
// every rectangle's top and bottom, and within each slab of rows the rectangles crossing
// it are joined into spans, so that every pixel is copied once and rows are walked in
// order. `parts` is reordered.
void CopyRows(QImage& target, const QImage& from, std::vector<QRect>& parts, QPoint fromOffset)
{
    if (parts.empty())
        return;
    std::vector<int> edges;
    edges.reserve(2 * parts.size());
    for (const QRect& p : parts) {
        edges.push_back(p.top());
        edges.push_back(p.bottom() + 1);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::sort(parts.begin(), parts.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
    uchar* const to = target.bits();
    const uchar* const source = from.constBits();
    const qsizetype toStride = target.bytesPerLine(), fromStride = from.bytesPerLine();
    std::vector<std::pair<int, int>> spans; // [left, right) in target pixels
    for (size_t e = 0; e + 1 < edges.size(); ++e) {
        const int top = edges[e], end = edges[e + 1];
        spans.clear();
        for (const QRect& p : parts) {
            // No rectangle starts or ends inside a slab: one that holds its first row
            // holds all of it.
            if (p.top() > top || p.bottom() < top)
                continue;
            const int left = p.left(), right = p.right() + 1;
            if (!spans.empty() && left <= spans.back().second)
                spans.back().second = std::max(spans.back().second, right);
            else
                spans.emplace_back(left, right);
        }
        for (int y = top; y < end; ++y) {
            uchar* const toRow = to + qsizetype(y) * toStride;
            const uchar* const fromRow = source + qsizetype(y + fromOffset.y()) * fromStride;
            for (const auto& [left, right] : spans)
                std::memcpy(toRow + 4 * qsizetype(left), fromRow + 4 * qsizetype(left + fromOffset.x()),
                            4 * size_t(right - left));
        }
    }
}
} // namespace

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, uint32_t rop)
{
    if ((!painter_ && !Fingerprinting()) || !source || rop != SRCCOPY || !source->bitmap_ ||
        !source->bitmap_->Image())
        return false;
    const CRect dst = LogicalToDevice(CRect(x, y, x + width, y + height));
    const CRect src = source->LogicalToDevice(CRect(sx, sy, sx + width, sy + height));
    if (Fingerprinting()) {
        // The source picture's key changes whenever its pixels may have.
        FoldValue('K');
        FoldValue(dst);
        FoldValue(src);
        FoldValue(source->bitmap_->Image()->cacheKey());
        Mark(dst);
        return true;
    }
    const QImage& from = *source->bitmap_->Image();
    if (dst.Width() == src.Width() && dst.Height() == src.Height()) {
        // A window restoring parts of a kept picture does so many times a second: rows are
        // copied straight into the image the painter paints on when the painter would do
        // no more than copy them.
        if (QImage* target = RasterTarget(from.format()); target && target != &from) {
            const QPoint shift(int(painter_->deviceTransform().dx()), int(painter_->deviceTransform().dy()));
            const QRect placed = QRect(dst.left, dst.top, dst.Width(), dst.Height()).translated(shift);
            // The source's own edges cut the copy as they would the painter's.
            const QRect within = QRect(src.left, src.top, src.Width(), src.Height()) & from.rect();
            QRegion region(placed & target->rect() & within.translated(placed.topLeft() - QPoint(src.left, src.top)));
            ClipToPainter(region, shift);
            CopyRows(*target, from, region, QPoint(src.left, src.top) - placed.topLeft());
            return true;
        }
    }
    painter_->drawImage(QRect(dst.left, dst.top, dst.Width(), dst.Height()), from,
                        QRect(src.left, src.top, src.Width(), src.Height()));
    return true;
}

void CDC::FillVerticalRuns(const std::vector<VerticalRun>& runs, COLORREF colour)
{
    if (runs.empty())
        return;
    if (Fingerprinting()) {
        // The runs are device pixels already; each counts as drawn where it stands.
        FoldState('V');
        FoldValue(colour);
        FoldValue(runs.size());
        for (const VerticalRun& run : runs) {
            FoldValue(run);
            Mark(CRect(run.x, run.top, run.x + 1, run.bottom + 1));
        }
        return;
    }
    if (!painter_)
        return;
    if (QImage* target = RasterTarget(-1)) {
        // Straight into the image: a trace's runs are many and short, and a fill through
        // the painter costs more to set up than to do.
        const QPoint shift(int(painter_->deviceTransform().dx()), int(painter_->deviceTransform().dy()));
        QRegion region(target->rect());
        ClipToPainter(region, shift);
        const uint32_t pixel = 0xFF000000u | uint32_t(GetRValue(colour)) << 16 | uint32_t(GetGValue(colour)) << 8 |
                               uint32_t(GetBValue(colour));
        const qsizetype stride = target->bytesPerLine();
        uchar* bits = target->bits();
        for (const QRect& area : region) {
            for (const VerticalRun& run : runs) {
                const int x = run.x + shift.x();
                if (x < area.left() || x > area.right())
                    continue;
                const int top = std::max(run.top + shift.y(), area.top());
                const int bottom = std::min(run.bottom + shift.y(), area.bottom());
                uchar* at = bits + stride * top + 4 * qsizetype(x);
                for (int y = top; y <= bottom; ++y, at += stride)
                    *reinterpret_cast<uint32_t*>(at) = pixel;
            }
        }
        return;
    }
    const QColor ink = ToQColor(colour);
    for (const VerticalRun& run : runs)
        painter_->fillRect(QRect(run.x, run.top, 1, run.bottom - run.top + 1), ink);
}

void CDC::CopyAreas(const std::vector<CRect>& rects, CDC* source)
{
    if (rects.empty() || !source || !source->bitmap_ || !source->bitmap_->Image())
        return;
    const QImage& from = *source->bitmap_->Image();
    if (QImage* target = mapMode_ == MM_TEXT && windowOrg_ == CPoint() && viewportOrg_ == CPoint() &&
                                 source->mapMode_ == MM_TEXT && source->windowOrg_ == CPoint() &&
                                 source->viewportOrg_ == CPoint()
                             ? RasterTarget(from.format())
                             : nullptr;
        target && target != &from) {
        // The clip is worked out once for all the parts, not once a part; the parts are
        // joined as they are copied, without building a region of them.
        const QPoint shift(int(painter_->deviceTransform().dx()), int(painter_->deviceTransform().dy()));
        QRegion clip = QRegion(from.rect().translated(shift)) & target->rect();
        ClipToPainter(clip, shift);
        std::vector<QRect> parts;
        parts.reserve(rects.size());
        for (const CRect& r : rects) {
            if (r.IsRectEmpty())
                continue;
            const QRect placed = QRect(r.left, r.top, r.Width(), r.Height()).translated(shift);
            for (const QRect& c : clip)
                if (const QRect part = placed & c; !part.isEmpty())
                    parts.push_back(part);
        }
        CopyRows(*target, from, parts, -shift);
        return;
    }
    QRegion joined;
    for (const CRect& r : rects)
        if (!r.IsRectEmpty())
            joined |= QRect(r.left, r.top, r.Width(), r.Height());
    for (const QRect& r : joined)
        BitBlt(r.left(), r.top(), r.width(), r.height(), source, r.left(), r.top(), SRCCOPY);
}

QImage* CDC::RasterTarget(int sourceFormat) const
{
    QPaintEngine* engine = painter_ ? painter_->paintEngine() : nullptr;
    QPaintDevice* device = engine && engine->type() == QPaintEngine::Raster ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    const QTransform toDevice = painter_->deviceTransform();
    if (toDevice.type() > QTransform::TxTranslate || toDevice.dx() != std::floor(toDevice.dx()) ||
        toDevice.dy() != std::floor(toDevice.dy()))
        return nullptr;
    if (painter_->compositionMode() != QPainter::CompositionMode_SourceOver || painter_->opacity() < 1.0)
        return nullptr;
    auto* target = static_cast<QImage*>(device);
    const QImage::Format format = target->format();
    const bool wholePixels = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
    if (!wholePixels || target->devicePixelRatio() != 1.0)
        return nullptr;
    // Opaque 32-bit source pixels land as they are in either of the two formats; a source
    // with alpha would be blended.
    if (sourceFormat >= 0 && sourceFormat != QImage::Format_RGB32)
        return nullptr;
    return target;
}

void CDC::ClipToPainter(QRegion& region, QPoint shift) const
{
    if (painter_->hasClipping())
        region &= painter_->clipRegion().translated(shift);
    const QRegion system = painter_->paintEngine()->systemClip();
    if (!system.isEmpty())
        region &= system;
}

CPaintDC::CPaintDC(CWnd* window) : CDC(window ? window->PaintPainter() : nullptr)
{
    if (window)
        update_ = window->PaintRect();
}

namespace {
// RGB555 to RGB32 by the pixel's two bytes: each 5-bit channel widens to 8 bits by
// repeating its top bits, and the bits each byte contributes never overlap, so the two
// halves are simply ORed.
struct Rgb555Tables {
    uint32_t low[256];
    uint32_t high[256];
};
constexpr uint32_t WidenRgb555(uint32_t v)
{
    const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
    return (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
}
constexpr Rgb555Tables MakeRgb555Tables()
{
    Rgb555Tables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        t.low[i] = WidenRgb555(i);
        t.high[i] = 0xFF000000u | WidenRgb555(i << 8);
    }
    return t;
}
constexpr Rgb555Tables kRgb555 = MakeRgb555Tables();
static_assert((kRgb555.low[0xFF] | kRgb555.high[0x7F]) == 0xFFFFFFFFu);
static_assert((kRgb555.low[0x1F] | kRgb555.high[0x00]) == 0xFF0000FFu);
static_assert((kRgb555.low[0xE0] | kRgb555.high[0x03]) == 0xFF00FF00u);
// One line of RGB555 pixels (the top bit unused) as 32-bit opaque pixels, each 5-bit
// channel widened as the table above does. Eight at a time with SSE2.
void WidenRgb555Row(const uint16_t* in, uint32_t* out, int count)
{
    int c = 0;
#if defined(__SSE2__)
    const __m128i five = _mm_set1_epi16(0x1F);
    const __m128i alpha = _mm_set1_epi16(int16_t(0xFF00));
    auto widen = [](__m128i v) { return _mm_or_si128(_mm_slli_epi16(v, 3), _mm_srli_epi16(v, 2)); };
    for (; c + 8 <= count; c += 8) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + c));
        const __m128i r = widen(_mm_and_si128(_mm_srli_epi16(p, 10), five));
        const __m128i g = widen(_mm_and_si128(_mm_srli_epi16(p, 5), five));
        const __m128i b = widen(_mm_and_si128(p, five));
        const __m128i low = _mm_or_si128(b, _mm_slli_epi16(g, 8)); // blue, green
        const __m128i high = _mm_or_si128(r, alpha);                // red, alpha
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), _mm_unpacklo_epi16(low, high));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c + 4), _mm_unpackhi_epi16(low, high));
    }
#endif
    for (; c < count; ++c)
        out[c] = kRgb555.low[in[c] & 0xFF] | kRgb555.high[in[c] >> 8];
}
} // namespace

int CDC::SetDIBitsToDevice(int x, int y, int width, int height, const void* bits, const BITMAPINFOHEADER& header,
                           UINT)
{
    if (Fingerprinting() && bits && header.biCompression == BI_RGB && header.biWidth > 0 && header.biHeight != 0 &&
        (header.biBitCount == 16 || header.biBitCount == 32)) {
        const int lines = std::abs(header.biHeight);
        const size_t stride = ((size_t(header.biWidth) * header.biBitCount + 31) / 32) * 4;
        FoldValue('I');
        FoldValue(LogicalToDevice(CPoint(x, y)));
        FoldValue(width);
        FoldValue(height);
        FoldValue(header.biWidth);
        FoldValue(header.biHeight);
        FoldValue(header.biBitCount);
        if (fingerprint_)
            Fold(bits, stride * size_t(lines));
        const CPoint d = LogicalToDevice(CPoint(x, y));
        Mark(CRect(d.x, d.y, d.x + std::min(width, int(header.biWidth)), d.y + std::min(height, lines)), MarkKind::kOpaque);
        return std::min(height, lines);
    }
    if (!painter_ || !bits || header.biCompression != BI_RGB || header.biWidth <= 0 || header.biHeight == 0)
        return 0;
    if (header.biBitCount != 16 && header.biBitCount != 32)
        return 0;
    const int lines = std::abs(header.biHeight);
    const qsizetype stride = ((qsizetype(header.biWidth) * header.biBitCount + 31) / 32) * 4;
    const CPoint d = LogicalToDevice(CPoint(x, y));
    const int w = std::min(width, int(header.biWidth));
    const int h = std::min(height, lines);
    if (w <= 0 || h <= 0)
        return 0;
    if (header.biBitCount == 16) {
        // The picture modes hand a whole graph of 16-bit pixels for every result: made
        // 32-bit here in one pass, turned the right way up on the way, straight into the
        // image the painter paints on (a memory bitmap, or the window's backing store while
        // it paints) when the painter would only copy them there: no transform but a
        // shift, no blending. Else the painter copies converted lines.
        const auto* source = static_cast<const uchar*>(bits);
        auto convertRows = [&](uchar* firstOut, qsizetype outStride, int skipRows, int skipColumns, int rows,
                               int columns) {
            for (int row = 0; row < rows; ++row) {
                const int shown = skipRows + row;
                const int sourceRow = header.biHeight > 0 ? lines - 1 - shown : shown; // bottom line first
                const auto* in = reinterpret_cast<const uint16_t*>(source + stride * sourceRow) + skipColumns;
                WidenRgb555Row(in, reinterpret_cast<uint32_t*>(firstOut + outStride * row), columns);
            }
        };
        if (QImage* target = RasterTarget(-1)) {
            const QPoint shift(int(painter_->deviceTransform().dx()), int(painter_->deviceTransform().dy()));
            const QRect placed = QRect(d.x, d.y, w, h).translated(shift);
            // Only where the painter would paint: its own clip and, while a window paints,
            // the region the paint is for.
            QRegion region(placed & target->rect());
            ClipToPainter(region, shift);
            for (const QRect& area : region)
                convertRows(target->scanLine(area.top()) + 4 * qsizetype(area.left()), target->bytesPerLine(),
                            area.top() - placed.top(), area.left() - placed.left(), area.height(), area.width());
            return h;
        }
        static thread_local QImage converted;
        if (converted.width() < w || converted.height() < h)
            converted = QImage(std::max(w, converted.width()), std::max(h, converted.height()), QImage::Format_RGB32);
        convertRows(converted.scanLine(0), converted.bytesPerLine(), 0, 0, h, w);
        painter_->drawImage(QPoint(d.x, d.y), converted, QRect(0, 0, w, h));
        return h;
    }
    QImage image(static_cast<const uchar*>(bits), header.biWidth, lines, stride, QImage::Format_RGB32);
    if (header.biHeight > 0)
        image = image.mirrored(false, true); // bottom line first
    painter_->drawImage(QPoint(d.x, d.y), image, QRect(0, 0, w, h));
    return h;
}
