/*
 * Draws the operator interface's push buttons itself and measures the room their captions need.
 * OnCreate makes each button owner-drawn, so DrawItem paints the face, a bevel chosen by the
 * pressed, focus and disabled state, then the caption through DrawCaption, which draws line by
 * line in the Latin or Chinese face. CaptionTop and CaptionLineAdvance place those lines, and
 * KeyHeightForCaption and KeySizeForCaption call the same functions, so a size they compute
 * matches what DrawItem draws.
 */
#include "ui/ColorButton.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ui/UiFonts.h"

namespace {

// Every line gets its own pen, made for the line and deleted after it.
void DrawLine(CDC* dc, int x0, int y0, int x1, int y1, COLORREF colour)
{
    // The previous pen is selected back so the device context never keeps a pen that is destroyed
    // when this function returns.
    CPen pen(PS_SOLID, 1, colour);
    CPen* previous = dc->SelectObject(&pen);
    dc->MoveTo(x0, y0);
    dc->LineTo(x1, y1);
    dc->SelectObject(previous);
}

void DrawTopLeft(CDC* dc, const CRect& r, COLORREF colour)
{
    DrawLine(dc, r.left, r.top, r.right, r.top, colour);
    DrawLine(dc, r.left, r.top, r.left, r.bottom, colour);
}

void DrawBottomRight(CDC* dc, const CRect& r, COLORREF colour)
{
    // Right and bottom of a CRect lie outside it, so those edges are drawn one pixel in.
    DrawLine(dc, r.left, r.bottom - 1, r.right, r.bottom - 1, colour);
    DrawLine(dc, r.right - 1, r.top, r.right - 1, r.bottom, colour);
}

void DrawOutline(CDC* dc, const CRect& r, COLORREF colour)
{
    DrawTopLeft(dc, r, colour);
    DrawBottomRight(dc, r, colour);
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return lines;
        start = end + 1;
    }
}

// True when the UTF-8 text holds a character above 255 (a lead byte of 0xC4 or more).
bool HasWideCharacter(const std::string& text)
{
    for (unsigned char c : text)
        if (c >= 0xC4)
            return true;
    return false;
}

} // namespace

CColorButton::CColorButton()
    : m_textColour(GetSysColor(COLOR_BTNTEXT)),
      m_faceColour(GetSysColor(COLOR_BTNFACE)),
      m_disabledFaceColour(GetSysColor(COLOR_BTNFACE)),
      m_lightColour(GetSysColor(COLOR_3DLIGHT)),
      m_highlightColour(GetSysColor(COLOR_BTNHIGHLIGHT)),
      m_shadowColour(GetSysColor(COLOR_BTNSHADOW)),
      m_darkShadowColour(GetSysColor(COLOR_3DDKSHADOW)),
      // Given a value here, so that a key never recoloured still draws a defined grey.
      m_disabledTextColour(0x808080)
{
}

CColorButton::~CColorButton() = default;

int CColorButton::OnCreate(uint32_t& style)
{
    // Clears the button type bits and sets BS_OWNERDRAW, which makes the control paint itself
    // through DrawItem.
    style = (style & ~BS_TYPEMASK) | BS_OWNERDRAW;
    return 0;
}

void CColorButton::DrawItem(LPDRAWITEMSTRUCT item)
{
    CDC* dc = item->hDC;
    CRect r = item->rcItem;
    const UINT state = item->itemState;

    {
        // The brush lives only for the fill.
        CBrush face(state & ODS_DISABLED ? m_disabledFaceColour : m_faceColour);
        dc->FillRect(r, &face);
    }

    // Pressed: a dark-shadow then a shadow outline, two pixels in. Released: a black outline for a
    // focused or default key, then a highlight/dark-shadow and a light/shadow bevel, leaving the
    // face two or three pixels in.
    if (state & ODS_SELECTED) {
        DrawOutline(dc, r, m_darkShadowColour);
        r.DeflateRect(1, 1);
        DrawOutline(dc, r, m_shadowColour);
        r.DeflateRect(1, 1);
    } else {
        if (state & (ODS_FOCUS | ODS_DEFAULT)) {
            DrawOutline(dc, r, RGB(0, 0, 0));
            r.DeflateRect(1, 1);
        }
        DrawTopLeft(dc, r, m_highlightColour);
        DrawBottomRight(dc, r, m_darkShadowColour);
        r.DeflateRect(1, 1);
        DrawTopLeft(dc, r, m_lightColour);
        DrawBottomRight(dc, r, m_shadowColour);
        r.DeflateRect(1, 1);
    }

    // A released caption is drawn one pixel up and left of a pressed one; a disabled one is drawn
    // at both places.
    CRect raised = r;
    raised.OffsetRect(-1, -1);
    if (state & ODS_DISABLED) {
        DrawCaption(dc, r, m_disabledTextColour);
        DrawCaption(dc, raised, m_disabledTextColour);
    } else if (state & ODS_SELECTED) {
        DrawCaption(dc, r, m_textColour);
    } else {
        DrawCaption(dc, raised, m_textColour);
    }
}

void CColorButton::DrawCaption(CDC* dc, const CRect& r, COLORREF colour)
{
    const std::string text = GetWindowText();
    const uint32_t style = GetStyle();
    const std::vector<std::string> lines = (style & BS_MULTILINE) ? SplitLines(text) : std::vector<std::string>{text};
    const int count = int(lines.size());

    CSize extent;
    // The line height comes from the whole text in the font already selected, not from each line's
    // face; KeySizeForCaption measures it the same way.
    dc->GetTextExtentPoint32(text, &extent);
    const int h = extent.cy;
    dc->SetTextColor(colour);
    dc->SetBkMode(TRANSPARENT);

    UINT format = 0;
    // BS_CENTER is BS_LEFT and BS_RIGHT together, so the mask gives four cases; with neither bit
    // each line is centred vertically as a single line in its own rectangle.
    switch (style & BS_CENTER) {
    case BS_CENTER: format = DT_CENTER; break;
    case BS_LEFT: format = DT_LEFT; break;
    case BS_RIGHT: format = DT_RIGHT; break;
    default: format = DT_CENTER | DT_VCENTER | DT_SINGLELINE; break;
    }
    format |= DT_END_ELLIPSIS | DT_INTERNAL | DT_EXTERNALLEADING;

    int y = CaptionTop(r, h, count, style);
    // Without faces of its own the key uses interface fonts 0 and 1; if either is not created no
    // font is selected and every line uses the font the context already holds.
    CFont* latin = m_captionFaces.latin ? m_captionFaces.latin : &g_uiFonts[0];
    CFont* wide = m_captionFaces.wide ? m_captionFaces.wide : &g_uiFonts[1];
    const bool haveFaces = latin->IsCreated() && wide->IsCreated();
    for (const std::string& line : lines) {
        CFont* previous = nullptr;
        if (haveFaces)
            previous = dc->SelectObject(HasWideCharacter(line) ? wide : latin);
        // Each line's rectangle is 3 px in from the sides and 3/8 of a line higher than the line:
        // h 16 gives 22.
        CRect lineRect(r.left + 3, y, r.right - 3, y + h + 3 * h / 8);
        dc->DrawText(line, &lineRect, format);
        if (haveFaces)
            dc->SelectObject(previous);
        y += CaptionLineAdvance(h);
    }
}

// Adds 1/8 and 1/16 of the height, each rounded down: 16 gives 16 + 2 + 1 = 19.
int CaptionLineAdvance(int lineHeight) { return lineHeight + (lineHeight >> 3) + (lineHeight >> 4); }

int CaptionTop(const CRect& r, int lineHeight, int lineCount, uint32_t style)
{
    // The block is centred in the rectangle itself, so that the rectangle moved up and
    // left for a released key puts the caption one pixel higher than a pressed one.
    const int spare = r.bottom - lineHeight * lineCount;
    int y;
    // Worked: top 2, bottom 38 and one line of 16 give spare 22 and a centred top of 2 + 10 - 1 =
    // 11; bottom alignment gives 20. Two lines move up 2 more, three or more 5.
    switch (style & BS_VCENTER) {
    case BS_BOTTOM: y = spare - 2; break;
    case BS_TOP: y = r.top + 2; break;
    default: y = r.top + (spare - r.top) / 2 - 1; break;
    }
    if (lineCount > 2)
        y -= 5;
    else if (lineCount == 2)
        y -= 2;
    return y;
}

int KeyHeightForCaption(int lineHeight, int lineCount, uint32_t style)
{
    // A key without alignment bits draws each line as a single line centred in its
    // rectangle, which is 3/8 of a line higher than the line itself.
    const int lineRect = lineHeight + 3 * lineHeight / 8;
    // Only then does DrawText centre the line in its taller rectangle and push it down: h 16 gives
    // (22 - 16) / 2 = 3.
    const int offset = (style & BS_CENTER) == 0 ? (lineRect - lineHeight) / 2 : 0;
    // Every state counts: released (frame of 2, or 3 with the focus outline; the caption
    // raised by one pixel) and pressed (frame of 2, the caption in place).
    constexpr struct {
        int frame, raise;
    } kStates[] = {{2, 1}, {3, 1}, {2, 0}};
    auto fits = [&](int height) {
        for (auto [frame, raise] : kStates) {
            // The width plays no part: CaptionTop reads only the rectangle's top and bottom.
            const CRect inner(frame, frame, 200 - frame, height - frame);
            CRect r = inner;
            r.OffsetRect(-raise, -raise);
            const int top = CaptionTop(r, lineHeight, lineCount, style) + offset;
            const int bottom = top + (lineCount - 1) * CaptionLineAdvance(lineHeight) + lineHeight;
            if (top < inner.top || bottom > inner.bottom)
                return false;
        }
        return true;
    };
    // Starts at the lines' bare height and grows a pixel at a time until every state keeps the
    // first line's top and the last line's bottom inside the frame.
    int height = lineHeight * lineCount;
    while (!fits(height))
        ++height;
    return height;
}

void ApplyStandardKeyColours(CColorButton& key, COLORREF face)
{
    // COLORREF holds 0x00BBGGRR, so 0xFF0000 is blue; the bevel is white light and black
    // elsewhere.
    key.m_textColour = 0xFF0000;
    key.m_faceColour = face;
    key.m_disabledFaceColour = 0xE8E8E8;
    key.m_lightColour = 0xFFFFFF;
    key.m_highlightColour = 0;
    key.m_shadowColour = 0;
    key.m_darkShadowColour = 0;
    key.m_disabledTextColour = 0x808080;
    if (key.GetSafeHwnd())
        key.InvalidateRect(nullptr);
}

CSize KeySizeForCaption(const CColorButton& key)
{
    CBitmap bitmap;
    // An 8 x 8 memory context only serves to measure text; a key font that is not created gives 0
    // x 0.
    bitmap.CreateCompatibleBitmap(nullptr, 8, 8);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    CFont* font = key.GetFont() ? key.GetFont() : &g_uiFonts[0];
    if (!font->IsCreated())
        return CSize(0, 0);
    dc.SelectObject(font);
    const std::string text = key.GetWindowText();
    const uint32_t style = key.GetStyle();
    const std::vector<std::string> lines = (style & BS_MULTILINE) ? SplitLines(text) : std::vector<std::string>{text};
    CSize extent;
    // As in DrawCaption: height from the whole text in the key's font, width from each line in the
    // face it is drawn in.
    dc.GetTextExtentPoint32(text, &extent);
    CFont* latin = key.m_captionFaces.latin ? key.m_captionFaces.latin : &g_uiFonts[0];
    CFont* wide = key.m_captionFaces.wide ? key.m_captionFaces.wide : &g_uiFonts[1];
    const bool haveFaces = latin->IsCreated() && wide->IsCreated();
    int widest = 0;
    for (const std::string& line : lines) {
        if (haveFaces)
            dc.SelectObject(HasWideCharacter(line) ? wide : latin);
        CSize lineExtent;
        dc.GetTextExtentPoint32(line, &lineExtent);
        widest = std::max(widest, int(lineExtent.cx));
    }
    // Each line is drawn 3 px inside the key's face, which lies 2 px inside its frame (3
    // with the focus outline); a released caption moves 1 px up and left.
    constexpr int kSides = 2 * (3 + 3) + 1;
    // kSides is 13, so a widest line of 100 px gives a key 113 px wide.
    return CSize(widest + kSides, KeyHeightForCaption(int(extent.cy), int(lines.size()), style));
}
