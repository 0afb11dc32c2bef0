#include "platform/gui/GdiObjects.h"

#include "platform/gui/TextLine.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QStaticText>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <unordered_map>

bool CPen::CreatePen(int style, int width, COLORREF colour)
{
    style_ = style;
    width_ = width;
    colour_ = colour;
    created_ = true;
    return true;
}

bool CBrush::CreateSolidBrush(COLORREF colour)
{
    colour_ = colour;
    created_ = true;
    return true;
}

namespace {

// The system asks for its faces by their names; fontconfig's own choice for the Chinese
// face can be a font without CJK glyphs, so the CJK faces installed here come first.
void RegisterFaceSubstitutes()
{
    static const bool done = [] {
        QFont::insertSubstitutions("SimSun", {"WenQuanYi Zen Hei", "Noto Serif CJK SC", "Noto Sans CJK SC"});
        QFont::insertSubstitutions("Times New Roman", {"Liberation Serif"});
        return true;
    }();
    (void)done;
}

QFont::Weight QtWeight(int weight)
{
    if (weight <= 0)
        return QFont::Normal;
    return QFont::Weight(std::clamp(weight, 100, 900));
}

} // namespace

// What a face has measured, shared by the threads that draw with it.
struct CFont::Measured {
    static constexpr size_t kMaxTexts = 512;
    std::mutex mutex;
    bool hashed = false;
    uint64_t hash = 0;
    std::unordered_map<std::string, CSize> extents;
    // Found by the text as the caller holds it, without making a string of it first.
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, TextLine, Hash, std::equal_to<>> lines;
    // The face's first font, for lines of ASCII, and the height of a laid-out line.
    bool rawMade = false;
    QRawFont raw;
    qreal lineHeight = -1;
};

CFont::CFont() : measured_(std::make_unique<Measured>()) {}
CFont::~CFont() = default;

void CFont::Forget()
{
    std::lock_guard lock(measured_->mutex);
    measured_->hashed = false;
    measured_->extents.clear();
    measured_->lines.clear();
    measured_->rawMade = false;
    measured_->raw = QRawFont();
    measured_->lineHeight = -1;
}

namespace {

QStaticText LaidOut(const QString& text, const QFont& font)
{
    QStaticText line(text);
    line.setTextFormat(Qt::PlainText);
    line.prepare(QTransform(), font);
    return line;
}

bool PrintableAscii(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
}

} // namespace

void TextLine::Draw(QPainter& painter, const QPointF& topLeft) const
{
    if (fromGlyphs_)
        painter.drawGlyphRun(topLeft, glyphs_);
    else
        painter.drawStaticText(topLeft, laidOut_);
}

TextLine CFont::Line(const QString& text) const { return Line(text.toStdString()); }

TextLine CFont::Line(std::string_view utf8) const
{
    std::lock_guard lock(measured_->mutex);
    Measured& m = *measured_;
    if (auto it = m.lines.find(utf8); it != m.lines.end())
        return it->second;
    if (m.lines.size() >= Measured::kMaxTexts)
        m.lines.clear();
    const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    TextLine line;
    if (PrintableAscii(text)) {
        if (!m.rawMade) {
            m.raw = QRawFont::fromFont(Font());
            m.rawMade = true;
            // A laid-out line is as high as the face's line, whatever its text.
            m.lineHeight = LaidOut(QStringLiteral("0"), Font()).size().height();
        }
        const QList<quint32> glyphs = m.raw.isValid() ? m.raw.glyphIndexesForString(text) : QList<quint32>();
        // Every character must have its glyph in the first font; otherwise the layout
        // finds a font that has it.
        if (!text.isEmpty() && glyphs.size() == text.size() && !glyphs.contains(0u)) {
            const QList<QPointF> advances = m.raw.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
            QList<QPointF> positions;
            positions.reserve(glyphs.size());
            qreal x = 0;
            for (const QPointF& advance : advances) {
                positions.push_back(QPointF(x, m.raw.ascent()));
                x += advance.x();
            }
            line.glyphs_.setRawFont(m.raw);
            line.glyphs_.setGlyphIndexes(glyphs);
            line.glyphs_.setPositions(positions);
            // As a layout measures a line: a last glyph that reaches out beyond its advance
            // widens it by that much.
            const QRectF last = m.raw.boundingRect(glyphs.back());
            const qreal overhang = last.right() - advances.back().x();
            line.size_ = QSizeF(x + std::max<qreal>(0, overhang), m.lineHeight);
            line.fromGlyphs_ = true;
        }
    }
    if (!line.fromGlyphs_) {
        line.laidOut_ = LaidOut(text, Font());
        line.size_ = line.laidOut_.size();
    }
    return m.lines.emplace(std::string(utf8), line).first->second;
}

uint64_t CFont::DescriptionHash() const
{
    std::lock_guard lock(measured_->mutex);
    if (!measured_->hashed) {
        uint64_t h = 0xcbf29ce484222325ull;
        for (QChar c : Font().key()) {
            h ^= c.unicode();
            h *= 0x100000001b3ull;
        }
        measured_->hash = h;
        measured_->hashed = true;
    }
    return measured_->hash;
}

CSize CFont::TextExtent(std::string_view text) const
{
    std::lock_guard lock(measured_->mutex);
    auto& extents = measured_->extents;
    if (auto it = extents.find(std::string(text)); it != extents.end())
        return it->second;
    const QFontMetrics metrics(Font());
    const CSize size(metrics.horizontalAdvance(QString::fromUtf8(text.data(), qsizetype(text.size()))), metrics.height());
    if (extents.size() >= Measured::kMaxTexts)
        extents.clear(); // a new set of texts: start over rather than grow
    extents.emplace(std::string(text), size);
    return size;
}

bool CFont::CreateFont(int height, int width, int weight, const std::string& faceName)
{
    RegisterFaceSubstitutes();
    auto font = std::make_unique<QFont>(QString::fromStdString(faceName));
    font->setStyleStrategy(QFont::NoAntialias);
    font->setWeight(QtWeight(weight));
    if (height != 0) {
        const int em = std::abs(height);
        font->setPixelSize(em);
        if (height > 0) {
            // A positive height is the whole cell: shrink the em until the cell fits.
            int cell = QFontMetrics(*font).height();
            int size = em;
            while (cell > height && size > 1) {
                font->setPixelSize(--size);
                cell = QFontMetrics(*font).height();
            }
        }
    }
    if (width > 0) {
        const int natural = QFontMetrics(*font).averageCharWidth();
        if (natural > 0)
            font->setStretch(std::clamp(int(std::lround(100.0 * width / natural)), 1, 4000));
    }
    font_ = std::move(font);
    created_ = true;
    Forget();
    return true;
}

bool CFont::DeleteObject()
{
    font_.reset();
    created_ = false;
    Forget();
    return true;
}

const QFont& CFont::Font() const
{
    static const QFont fallback;
    return font_ ? *font_ : fallback;
}

CBitmap::CBitmap() = default;
CBitmap::~CBitmap() = default;

bool CBitmap::CreateCompatibleBitmap(CDC*, int width, int height)
{
    if (width <= 0 || height <= 0)
        return false;
    image_ = std::make_unique<QImage>(width, height, QImage::Format_RGB32);
    if (image_->isNull()) {
        image_.reset();
        return false;
    }
    image_->fill(Qt::black);
    created_ = true;
    return true;
}

bool CBitmap::DeleteObject()
{
    image_.reset();
    created_ = false;
    return true;
}

int CBitmap::Width() const { return image_ ? image_->width() : 0; }
int CBitmap::Height() const { return image_ ? image_->height() : 0; }
