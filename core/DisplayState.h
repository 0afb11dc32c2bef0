#pragma once
// Display values that every mode shares for the whole run.
#include <atomic>
#include <cstdint>

#include "platform/gui/Colorref.h"

// Redraw countdown, read as a signed byte: 254 (-2) after a mode start, a settings
// change or a key that changed the display, 255 (-1) after marker and drag actions.
// Trace processing re-seeds the hold traces while it is below 1 and counts it up.
extern std::atomic<uint8_t> g_redrawRequest;
inline constexpr uint8_t kRedrawAfterSettings = 254;
inline constexpr uint8_t kRedrawAfterDrag = 255;

// Reference level in dBm (top of the graph in logarithmic display), -100..100. Set by
// keys and drags on the GUI thread, read by the work thread's settings echo.
extern std::atomic<int8_t> g_referenceLevel;
// Level scale in units per division, 1..20.
extern std::atomic<uint8_t> g_levelScale;

// Trace points a mode shows per display column group; the marker keys step and search by
// the points of a run divided by it. Every new mode starts from the usual density, and a
// mode that packs its points differently sets its own.
inline constexpr int8_t kUsualDisplayDensity = 9;
extern std::atomic<int8_t> g_displayDensity;

// The graticule: divisions across (also the number of parts a trace is refreshed in),
// divisions down (the level divisions), divisions of the second graph, and the number
// of grid texts per division of the modes that label their grid.
struct GraticuleGlobals {
    int horizontalDivisions = 10;
    int verticalDivisions = 10;
    int secondGraphDivisions = 10;
    int labelsPerDivision = 0;
};
extern GraticuleGlobals g_graticule;

// Colours the drawing operations read; the main window switches them with its scheme.
struct DrawColors {
    COLORREF trace[3] = {RGB(0, 255, 0), RGB(255, 255, 0), RGB(0, 255, 255)};
    COLORREF labelText = RGB(255, 255, 255);
};
extern DrawColors g_drawColors;

// RGB555 background and trace colours of the modes that draw a pixel image; the main
// window's scheme and trace-colour choice set them.
extern std::atomic<uint16_t> g_pixelBackground;
extern std::atomic<uint16_t> g_pixelTrace;
// Set while the bright scheme was switched on for a mode that needs it, so that the mode
// switches back when it ends.
extern std::atomic<uint8_t> g_colorSchemeSwapped;
