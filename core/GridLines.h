#pragma once
// The graticule as one polyline: the outline, the inner vertical lines as a serpentine,
// then the inner horizontal lines continuing from where the pen stands.
#include <cstddef>
#include <cstdint>

#include "platform/gui/GuiTypes.h"

// Points BuildGridLines writes at most for the given line counts.
constexpr size_t GridLinePointCount(int verticalCount, int horizontalCount)
{
    return 2 * size_t(verticalCount > 1 ? verticalCount : 1) + 2 * size_t(horizontalCount > 1 ? horizontalCount : 1) + 2;
}

// Writes the grid into `out` (room for GridLinePointCount points) and returns the number
// of points written. verticalCount and horizontalCount count divisions, so count - 1
// inner lines are drawn each way.
int BuildGridLines(int left, int right, int top, int bottom, POINT* out, int verticalCount, int horizontalCount,
                   int xStep, int yStep);

// As BuildGridLines, but the vertical lines are logarithmic: for each of `decades`
// decades of `decadeWidth` pixels, the decade line and the minor lines at
// log10(k) x width (k = 2..9, rounded), each decade one width to the right of the last.
// `out` needs room for LogGridLinePointCount points. With `lineX`, the x of every
// vertical line (decades x 9 values, decade after decade, points 1..9 of each) and of the
// last decade's end (one value more) is written there too.
constexpr size_t LogGridLinePointCount(int decades, int horizontalCount)
{
    return 5 + 2 * 9 * size_t(decades > 0 ? decades : 0) + 2 * size_t(horizontalCount > 1 ? horizontalCount : 1);
}
int BuildLogGridLines(int left, int right, int top, int bottom, POINT* out, int decades, int horizontalCount,
                      int decadeWidth, int yStep, int32_t* lineX = nullptr);
