#pragma once
// The two user-interface fonts: index 0 the Latin face for English, index 1 the Chinese
// face, chosen by g_uiLanguage. The main window creates them for its size.
#include "platform/gui/GdiObjects.h"

extern CFont g_uiFonts[2];

// (Re)creates both faces, "Times New Roman" and "SimSun", with this cell height and
// average character width, in the heaviest weight.
void CreateUiFonts(int height, int width);
