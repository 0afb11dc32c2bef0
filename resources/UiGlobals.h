#pragma once
// The two settings that choose what the operator sees, set by the application at start-up
// and read by every dialog: the language of the texts and the build's dialog templates.
// The layout offset is read and written on the GUI thread only; the language is switched
// from the More menu while the work thread may be looking up a status text.
#include <atomic>
#include <cstdint>

// 0 English, 1 Chinese: added to a text's English id to find the text shown.
extern std::atomic<uint8_t> g_uiLanguage;
// 0 for the desktop build, -1 for the embedded build: added to every template id.
extern int32_t g_layoutOffset;
