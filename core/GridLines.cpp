#include "core/GridLines.h"

#include <cmath>

namespace {
// The graph's outline, closed: five points from the top-left corner round.
int AppendOutline(POINT* out, int left, int right, int top, int bottom)
{
    out[0] = {left, top};
    out[1] = {right, top};
    out[2] = {right, bottom};
    out[3] = {left, bottom};
    out[4] = {left, top};
    return 5;
}

// The inner horizontal lines, continuing from where the vertical part left the pen.
int AppendHorizontalLines(POINT* out, int n, int left, int right, int top, int bottom, bool atTop,
                          int horizontalCount, int yStep);
} // namespace

int BuildGridLines(int left, int right, int top, int bottom, POINT* out, int verticalCount, int horizontalCount,
                   int xStep, int yStep)
{
    int n = AppendOutline(out, left, right, top, bottom);

    int x = left;
    bool atTop = true;
    for (int i = 1; i < verticalCount; ++i) {
        x += xStep;
        out[n++] = {x, atTop ? top : bottom};
        out[n++] = {x, atTop ? bottom : top};
        atTop = !atTop;
    }

    return AppendHorizontalLines(out, n, left, right, top, bottom, atTop, horizontalCount, yStep);
}

int BuildLogGridLines(int left, int right, int top, int bottom, POINT* out, int decades, int horizontalCount,
                      int decadeWidth, int yStep, int32_t* lineX)
{
    int n = AppendOutline(out, left, right, top, bottom);
    bool atTop = true;
    for (int d = 0; d < decades; ++d) {
        const int base = left + d * decadeWidth;
        for (int k = 1; k <= 9; ++k) {
            const int x = base + (k == 1 ? 0 : int(std::log10(double(k)) * decadeWidth + 0.5));
            if (lineX)
                lineX[9 * d + k - 1] = x;
            out[n++] = {x, atTop ? top : bottom};
            out[n++] = {x, atTop ? bottom : top};
            atTop = !atTop;
        }
    }
    if (lineX && decades > 0)
        lineX[9 * decades] = left + decades * decadeWidth;
    return AppendHorizontalLines(out, n, left, right, top, bottom, atTop, horizontalCount, yStep);
}

namespace {
int AppendHorizontalLines(POINT* out, int n, int left, int right, int top, int bottom, bool atTop,
                          int horizontalCount, int yStep)
{
    int y = atTop ? top : bottom;
    bool atLeft = true;
    for (int i = 1; i < horizontalCount; ++i) {
        y += atTop ? yStep : -yStep;
        if (i == 1) {
            // The pen stands at the end of the last vertical line, inside the graph: go
            // along the outline to the right edge and up or down it to the first line, so
            // that the path never turns back on itself (a wide pen would draw a spike).
            out[n++] = {right, atTop ? top : bottom};
            out[n++] = {right, y};
            out[n++] = {left, y};
            atLeft = true;
        } else {
            out[n++] = {atLeft ? left : right, y};
            out[n++] = {atLeft ? right : left, y};
            atLeft = !atLeft;
        }
    }
    return n;
}
} // namespace
