#include "app/MainWindowLayout.h"

#include <algorithm>
#include <cmath>

#include "app/StatusLine.h"
#include "ui/ColorButton.h"

namespace {

constexpr uint32_t kKeyStyle = WS_VISIBLE | BS_MULTILINE;

bool IsSoftKey(int id) { return id >= 107 && id <= 120; }
bool IsBottomRow(int id) { return (id >= 121 && id <= 129) || id == IDOK; }

MainWindowLayout Scaled(const DialogTemplate& t, double sx, double sy)
{
    auto x = [sx](int v) { return int(std::lround(v * sx)); };
    auto y = [sy](int v) { return int(std::lround(v * sy)); };
    MainWindowLayout layout;
    layout.client = CSize(x(t.width), y(t.height));
    layout.keyColumnLeft = layout.client.cx;
    layout.keyRowTop = layout.client.cy;
    for (const ControlTemplate& c : t.controls) {
        const CRect r(x(c.x), y(c.y), x(c.x + c.width), y(c.y + c.height));
        layout.controls.emplace_back(c.id, r);
        if (IsSoftKey(c.id))
            layout.keyColumnLeft = std::min(layout.keyColumnLeft, r.left);
        if (IsBottomRow(c.id))
            layout.keyRowTop = std::min(layout.keyRowTop, r.top);
    }
    return layout;
}

// True when every key is high enough for its caption in the font of this layout's width.
bool CaptionsFit(const MainWindowLayout& layout)
{
    const int soft = SoftKeyHeightNeeded(layout.client.cx);
    const int bottom = BottomKeyHeightNeeded(layout.client.cx);
    for (const auto& [id, r] : layout.controls)
        if ((IsSoftKey(id) && r.Height() < soft) || (IsBottomRow(id) && r.Height() < bottom))
            return false;
    return true;
}

} // namespace

int SoftKeyHeightNeeded(int clientWidth)
{
    return KeyHeightForCaption(FontPairForWidth(clientWidth).height, 3, kKeyStyle);
}

int BottomKeyHeightNeeded(int clientWidth)
{
    return KeyHeightForCaption(FontPairForWidth(clientWidth).height, 2, kKeyStyle);
}

MainWindowLayout LayoutMainWindow(const DialogTemplate& t, CSize area, bool fill)
{
    if (t.width <= 0 || t.height <= 0 || area.cx <= 0 || area.cy <= 0)
        return Scaled(t, 1, 1);
    if (fill)
        return Scaled(t, double(area.cx) / t.width, double(area.cy) / t.height);
    // A screen smaller than the window takes its width and its height each as far as
    // it has room: keeping the proportions would narrow the keys by the shorter side and
    // cut their captions.
    double sx = std::min(1.0, double(area.cx) / t.width);
    const double sy = std::min(1.0, double(area.cy) / t.height);
    MainWindowLayout layout = Scaled(t, sx, sy);
    // The font steps down at these widths; a window just above one may have keys too
    // low for its font, and just below it they fit the smaller one.
    for (int step : {1600, 1200}) {
        if (CaptionsFit(layout) || layout.client.cx < step)
            continue;
        sx = std::min(sx, (step - 1.0) / t.width);
        layout = Scaled(t, sx, sy);
    }
    return layout;
}
