/*
 * Finds screen points for the program's keys in two ways: by laying out the main window template
 * at the shown window's size and taking a control's centre, or by scanning the window's picture
 * upward for the lowest row holding a colour.
 */
#include "tests/app/ScreenKeys.h"

#include <vector>

#include "app/CVKAHXTDlg.h"
#include "app/MainWindowLayout.h"
#include "resources/DialogTemplates.h"

std::optional<CPoint> MainWindowKeyCentre(const XScreen::TopWindow& window, int keyId)
{
    const MainWindowLayout layout =
        LayoutMainWindow(*LayoutTemplate(kMainWindowTemplate), CSize(window.width, window.height), false);
    // If the computed client width differs from the shown window's width, no point is given.
    if (layout.client.cx != window.width)
        return std::nullopt;
    for (const auto& [id, r] : layout.controls)
        if (id == keyId && r.Width() > 0)
            return CPoint(window.x + (r.left + r.right) / 2, window.y + (r.top + r.bottom) / 2);
    return std::nullopt;
}

namespace {
enum class Pick { kMiddle, kLast };

std::optional<CPoint> InLowestRowOfColour(XScreen& screen, const XScreen::TopWindow& window, uint32_t rgb, Pick pick)
{
    const std::vector<uint32_t> picture = screen.Picture(window);
    if (picture.size() != size_t(window.width) * size_t(window.height))
        return std::nullopt;
    // A point is returned six rows above the lowest row holding the colour.
    constexpr int kAboveEdge = 6; // into the face, clear of its lower edge
    for (int y = window.height - 1; y >= kAboveEdge; --y) {
        // The runs of the colour along the row: one per key.
        int first = -1, last = -1, lastRunStart = -1;
        for (int x = 0; x < window.width; ++x)
            if (picture[size_t(y) * size_t(window.width) + size_t(x)] == rgb) {
                if (first < 0)
                    first = x;
                // A run starts at a pixel whose left neighbour did not match; matches at x 3..5
                // and 10..11 give first 3, lastRunStart 10, last 11.
                if (last < 0 || last != x - 1)
                    lastRunStart = x;
                last = x;
            }
        if (first >= 0) {
            const int from = pick == Pick::kLast ? lastRunStart : first;
            // With those runs, kMiddle gives x (3+11)/2 = 7 and kLast gives (10+11)/2 = 10.
            return CPoint(window.x + (from + last) / 2, window.y + y - kAboveEdge);
        }
    }
    return std::nullopt;
}
} // namespace

std::optional<CPoint> InLowestKeyOfColour(XScreen& screen, const XScreen::TopWindow& window, uint32_t rgb)
{
    return InLowestRowOfColour(screen, window, rgb, Pick::kMiddle);
}

std::optional<CPoint> InLastKeyOfColour(XScreen& screen, const XScreen::TopWindow& window, uint32_t rgb)
{
    return InLowestRowOfColour(screen, window, rgb, Pick::kLast);
}
