#include "modes/spectrum/ColumnPolyline.h"

#include <algorithm>

#include "platform/gui/DeviceContext.h"

namespace {
void Include(ColumnRun& run, int y)
{
    run.top = std::min(run.top, y);
    run.bottom = std::max(run.bottom, y);
}
} // namespace

void ColumnRuns(const CDC& dc, const POINT* points, int count, std::vector<ColumnRun>& out)
{
    out.clear();
    if (count <= 0)
        return;
    CPoint previous = dc.LogicalToDevice(points[0]);
    out.push_back({previous.x, previous.y, previous.y});
    for (int j = 1; j < count; ++j) {
        const CPoint d = dc.LogicalToDevice(points[j]);
        if (d.x == out.back().x) {
            Include(out.back(), d.y);
        } else {
            // The line from the last point of one column to the first of the next lies
            // half in each of them (and crosses any columns between, one run each).
            const int columns = d.x - previous.x;
            for (int step = 1; step <= columns; ++step) {
                const int x = previous.x + step;
                const int yIn = previous.y + (d.y - previous.y) * (2 * step - 1) / (2 * columns);
                Include(out.back(), yIn);
                out.push_back({x, yIn, yIn});
            }
            Include(out.back(), d.y);
        }
        previous = d;
    }
}

void DrawColumnRuns(CDC* dc, const std::vector<ColumnRun>& runs, COLORREF colour)
{
    if (dc)
        dc->FillVerticalRuns(runs, colour);
}
