#pragma once
// One line of text in a face, ready to draw (CFont::Line makes it). A line of printable
// ASCII is placed from the face's own glyph advances: no shaping, which is most of what
// laying a text out costs, and the same pixels for the faces the system draws with. Any
// other text is laid out in full.
#include <QGlyphRun>
#include <QPointF>
#include <QSizeF>
#include <QStaticText>

class QPainter;

class TextLine {
public:
    // Width (its advance) and height (the face's line) of the text.
    QSizeF Size() const { return size_; }
    // Draws it with the painter's pen, its top left corner at the point.
    void Draw(QPainter& painter, const QPointF& topLeft) const;
    bool FromGlyphs() const { return fromGlyphs_; }

private:
    friend class CFont;
    QSizeF size_;
    QGlyphRun glyphs_;
    QStaticText laidOut_;
    bool fromGlyphs_ = false;
};
