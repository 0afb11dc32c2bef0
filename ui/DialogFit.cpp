/*
 * Computes how far a dialog's template must grow for its keys' captions, then scales each
 * control's template rectangle by that growth, capped to the screen and placed below an optional
 * title strip, and centres the dialog. GrowthForCaptions measures the visible keys and
 * FitDialogToScreen applies the factors, so captions and fonts must be set before the fit runs.
 * Merge combines growths from several sources.
 */
#include "ui/DialogFit.h"

#include <algorithm>
#include <cmath>

#include "platform/gui/WindowCaptions.h"
#include "resources/DialogTemplates.h"
#include "resources/UiGlobals.h"
#include "ui/ColorButton.h"
#include "ui/UiFonts.h"

namespace {

// Room that a window manager's frame and title bar take beside a dialog's client area.
constexpr CSize kFrameAllowance(16, 40);
// Space above and below the title's lines in its strip.
constexpr int kTitlePadding = 6;

// Any byte at or above 0xC4 makes the title use the second interface font instead of the first.
bool HasWideCharacter(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xC4; });
}

// The height of the strip that shows this title in lines no wider than `width`.
int TitleStripHeight(const std::string& title, CFont& font, int width)
{
    if (title.empty() || !font.IsCreated())
        return 0;
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(nullptr, 8, 8);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    dc.SelectObject(&font);
    // Text is wrapped 4 pixels in from each side and never narrower than 16: a width of 200
    // measures at 192, and two 20-pixel lines give 40 + 12 = 52.
    CRect r(0, 0, std::max(width - 8, 16), 0);
    dc.DrawText(title, &r, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    return r.Height() + 2 * kTitlePadding;
}

// Rounds to the nearest pixel: Scaled(101, 1.5) gives 152.
int Scaled(int v, double factor) { return int(std::lround(v * factor)); }

} // namespace

void DialogGrowth::Merge(const DialogGrowth& other)
{
    // Each axis keeps the larger factor, so the merged growth satisfies both sources.
    across = std::max(across, other.across);
    down = std::max(down, other.down);
}

DialogGrowth GrowthForCaptions(const CDialog& dialog)
{
    DialogGrowth growth;
    const DialogTemplate* t = FindDialogTemplate(dialog.TemplateId());
    if (!t)
        return growth;
    for (const ControlTemplate& c : t->controls) {
        const auto* key = dynamic_cast<const CColorButton*>(dialog.GetDlgItem(c.id));
        if (!key || !key->IsWindowVisible() || c.width <= 0 || c.height <= 0)
            continue;
        const CSize needed = KeySizeForCaption(*key);
        // A key 60 units wide whose caption needs 90 asks for 1.5 across. The largest ratio wins,
        // and the default of 1 keeps the result from falling below it.
        growth.across = std::max(growth.across, double(needed.cx) / c.width);
        growth.down = std::max(growth.down, double(needed.cy) / c.height);
    }
    return growth;
}

void FitDialogToScreen(CDialog& dialog, DialogGrowth growth)
{
    const DialogTemplate* t = FindDialogTemplate(dialog.TemplateId());
    if (!t || !dialog.GetSafeHwnd())
        return;
    // The embedded layout's dialogs have no caption, as its main window has none.
    if (g_layoutOffset != 0)
        dialog.ModifyStyle(WS_CAPTION, 0);
    const bool captionShown = (dialog.GetStyle() & WS_CAPTION) && WindowCaptionsShown();

    CRect screen = dialog.GetScreenRect(true);
    CSize room(screen.Width(), screen.Height());
    if (captionShown)
        room = CSize(room.cx - kFrameAllowance.cx, room.cy - kFrameAllowance.cy);

    double across = std::max(growth.across, 1.0);
    // Growth is cut back to fit the room. At 800 wide and 1.2, the dialog would be 960, so with
    // 900 of room the factor becomes 1.125. A template wider than the room shrinks below 1.
    if (t->width * across > room.cx)
        across = double(room.cx) / t->width;
    const int width = Scaled(t->width, across);

    const std::string title = dialog.GetWindowText();
    CFont& titleFont = g_uiFonts[HasWideCharacter(title) ? 1 : 0];
    const int strip = captionShown ? 0 : TitleStripHeight(title, titleFont, width);

    double down = std::max(growth.down, 1.0);
    // The strip is measured at the final width, and its height is taken from the room before the
    // template rows are scaled.
    if (t->height * down + strip > room.cy)
        down = double(room.cy - strip) / t->height;
    const int height = Scaled(t->height, down) + strip;

    for (const ControlTemplate& c : t->controls) {
        CWnd* control = dialog.GetDlgItem(c.id);
        if (!control)
            continue;
        // Each edge is scaled on its own, so controls that touch in the template still touch after
        // rounding.
        const int left = Scaled(c.x, across), right = Scaled(c.x + c.width, across);
        const int top = Scaled(c.y, down) + strip, bottom = Scaled(c.y + c.height, down) + strip;
        control->MoveWindow(left, top, right - left, bottom - top);
    }
    dialog.SetTitleStrip(strip, &titleFont);
    dialog.MoveWindow(screen.left + std::max(0, (room.cx - width) / 2), screen.top + std::max(0, (room.cy - height) / 2),
                      width, height);
}
