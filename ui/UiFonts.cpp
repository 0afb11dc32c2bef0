/*
 * Each face is deleted before it is created again, so the call can be repeated.
 */
#include "ui/UiFonts.h"

CFont g_uiFonts[2];

void CreateUiFonts(int height, int width)
{
    g_uiFonts[0].DeleteObject();
    g_uiFonts[1].DeleteObject();
    g_uiFonts[0].CreateFont(height, width, 1200, "Times New Roman");
    g_uiFonts[1].CreateFont(height, width, 1200, "SimSun");
}
