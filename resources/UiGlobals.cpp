/*
 * Defines the display language and template offset, both starting at zero.
 */
#include "resources/UiGlobals.h"

std::atomic<uint8_t> g_uiLanguage{0};
int32_t g_layoutOffset = 0;
