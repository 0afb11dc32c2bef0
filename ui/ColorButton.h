#pragma once
// The one push-button class of the operator interface: an owner-drawn button with its
// own eight colours, a bevelled frame and multi-line captions. A caption line holding a
// character beyond the 8-bit range is drawn in the Chinese user-interface font.
#include "platform/gui/Controls.h"
#include "ui/CaptionFit.h"

// The standard key colouring's faces.
constexpr COLORREF kKeyFaceYellow = 0x00FFFF; // choices, entries, digits, letters
constexpr COLORREF kKeyFaceCyan = 0xFFFF00;   // control keys and the selected choice

class CColorButton : public CButton {
public:
    CColorButton();
    ~CColorButton() override;

    int OnCreate(uint32_t& style) override;
    void DrawItem(LPDRAWITEMSTRUCT item) override;

    // The colours, in this order.
    COLORREF m_textColour;
    COLORREF m_faceColour;
    COLORREF m_disabledFaceColour;
    COLORREF m_lightColour;
    COLORREF m_highlightColour;
    COLORREF m_shadowColour;
    COLORREF m_darkShadowColour;
    COLORREF m_disabledTextColour;

    // The faces of a key whose caption was laid out in a size of its own (see
    // FitCaption); by default the interface fonts.
    CaptionFaces m_captionFaces;

private:
    void DrawCaption(CDC* dc, const CRect& r, COLORREF colour);
};

// The colouring every dialog gives its keys: blue caption, this face, grey when
// disabled, white and black bevel; redraws the key when its window exists.
void ApplyStandardKeyColours(CColorButton& key, COLORREF face);

// Where a caption's lines go in a key: the first line's top in this rectangle and the
// step from one line to the next, for lines of this height.
int CaptionTop(const CRect& r, int lineHeight, int lineCount, uint32_t style);
int CaptionLineAdvance(int lineHeight);
// The least key height that shows every line of such a caption whole inside the key's
// frame, released or pressed, with or without the focus outline.
int KeyHeightForCaption(int lineHeight, int lineCount, uint32_t style);

// The least size of a key that shows its present caption whole in its font: every line
// as wide as it is drawn (a Chinese line in the Chinese face) and as high as
// KeyHeightForCaption needs.
CSize KeySizeForCaption(const CColorButton& key);
