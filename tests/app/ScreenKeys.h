#pragma once
// Where the operator's program shows its keys on a test's X screen, found as the operator
// finds them: by the window's layout, or by a key face's colour in the picture.
#include <cstdint>
#include <optional>

#include "platform/gui/GuiTypes.h"
#include "tests/app/XScreen.h"

// The centre of a key of the main window shown as `window`, where the window lays it out.
std::optional<CPoint> MainWindowKeyCentre(const XScreen::TopWindow& window, int keyId);

// A point inside the lowest key of the face colour `rgb` that the window shows (a row of
// such keys lowest: its middle).
std::optional<CPoint> InLowestKeyOfColour(XScreen& screen, const XScreen::TopWindow& window, uint32_t rgb);

// A point inside the last (rightmost) key of the lowest row of keys of the face colour
// `rgb`: the last item of a list laid out row by row.
std::optional<CPoint> InLastKeyOfColour(XScreen& screen, const XScreen::TopWindow& window, uint32_t rgb);
