/*
 * Defines the display globals with their starting values; the redraw countdown starts at the
 * after-settings value, so the first traces re-seed the hold traces.
 */
#include "core/DisplayState.h"

std::atomic<uint8_t> g_redrawRequest{kRedrawAfterSettings};
std::atomic<int8_t> g_referenceLevel{0};
std::atomic<uint8_t> g_levelScale{10};
std::atomic<int8_t> g_displayDensity{kUsualDisplayDensity};
GraticuleGlobals g_graticule;
DrawColors g_drawColors;
std::atomic<uint16_t> g_pixelBackground{0};
std::atomic<uint16_t> g_pixelTrace{992};
std::atomic<uint8_t> g_colorSchemeSwapped{0};
