#pragma once
// Where the main window's keys go for the screen it shows on: its template scaled to
// the room there is. The desktop window keeps its template's size where the screen has
// room for it and shrinks with the screen otherwise, across and down each as far as the
// screen needs; the embedded one fills its screen.
#include <utility>
#include <vector>

#include "platform/DialogTemplate.h"
#include "platform/gui/GuiTypes.h"

struct MainWindowLayout {
    CSize client;                                // the window's client size
    std::vector<std::pair<int, CRect>> controls; // each control's rectangle, by id
    int keyColumnLeft = 0;                       // left edge of the soft keys
    int keyRowTop = 0;                           // top edge of the bottom keys' row
};

// `area` is the client size the screen leaves for the window. With `fill` the layout
// takes all of it; without, it never grows past the template and shrinks its width and
// its height each to the room there is, and where the keys of a scaled window would be
// too low for their captions in
// the font that its width selects, it is made narrower so that the next smaller font
// is used.
MainWindowLayout LayoutMainWindow(const DialogTemplate& dialogTemplate, CSize area, bool fill);

// The height that the soft keys' three-line and the bottom keys' two-line captions
// need in the key font of a window this wide.
int SoftKeyHeightNeeded(int clientWidth);
int BottomKeyHeightNeeded(int clientWidth);
