#pragma once
// Pens, brushes, fonts and memory bitmaps, created and deleted the way the system's
// drawing code does it. A device context selects them (DeviceContext.h).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gui/Colorref.h"
#include "platform/gui/GuiTypes.h"

class QFont;
class QStaticText;
class TextLine;
class QString;
class QImage;
class CDC;

class CGdiObject {
public:
    virtual ~CGdiObject() = default;
    bool IsCreated() const { return created_; }
    // Non-null once created; stands in for the object's handle.
    const void* GetSafeHandle() const { return created_ ? this : nullptr; }
    virtual bool DeleteObject() { created_ = false; return true; }

protected:
    bool created_ = false;
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF colour) { CreatePen(style, width, colour); }
    bool CreatePen(int style, int width, COLORREF colour);
    int Style() const { return style_; }
    int Width() const { return width_; }
    COLORREF Colour() const { return colour_; }

private:
    int style_ = 0;
    int width_ = 1;
    COLORREF colour_ = 0;
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
    bool CreateSolidBrush(COLORREF colour);
    COLORREF Colour() const { return colour_; }

private:
    COLORREF colour_ = 0;
};
using HBRUSH = CBrush*;

class CFont : public CGdiObject {
public:
    CFont();
    ~CFont() override;
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    // height > 0: the character cell height in pixels; height < 0: the character height
    // (em size); width: the average character width in pixels (0 = the face's own);
    // weight on the 0..1000 scale (larger values give the heaviest face).
    bool CreateFont(int height, int width, int weight, const std::string& faceName);
    bool DeleteObject() override;

    // The face as created, or the application's default face when not created.
    const QFont& Font() const;
    // A hash of the face's full description, for folding a text's look into a fingerprint.
    uint64_t DescriptionHash() const;
    // Width (advance) and height of one line of text in this face. Axis labels and read-outs
    // measure the same texts for every frame: the last few hundred answers are kept.
    CSize TextExtent(std::string_view text) const;
    // One line of text made ready to draw in this face, kept like the extents: tables and
    // labels draw the same texts frame after frame, and laying text out costs more than
    // drawing it.
    TextLine Line(std::string_view text) const; // UTF-8
    TextLine Line(const QString& text) const;

private:
    void Forget();
    std::unique_ptr<QFont> font_;
    struct Measured;
    std::unique_ptr<Measured> measured_;
};

// A memory bitmap (32-bit RGB), drawn on through a memory device context.
class CBitmap : public CGdiObject {
public:
    CBitmap();
    ~CBitmap() override;
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    bool CreateCompatibleBitmap(CDC* dc, int width, int height);
    bool DeleteObject() override;
    int Width() const;
    int Height() const;
    QImage* Image() { return image_.get(); }
    const QImage* Image() const { return image_.get(); }

private:
    std::unique_ptr<QImage> image_;
};
