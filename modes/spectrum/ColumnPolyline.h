#pragma once
// A trace of many more points than the graph has pixel columns, drawn per column: the
// polyline through all its points lights, in each pixel column, every pixel between the
// lowest and the highest of the points that fall there, plus half of each line on to a
// neighbouring column. Drawing that one vertical run per column gives the polyline's
// picture (every peak and every dip stays) for a fraction of the cost.
#include <vector>

#include "platform/gui/Colorref.h"
#include "platform/gui/GuiTypes.h"

#include "platform/gui/DeviceContext.h"

// One pixel column's run, in device pixels.
using ColumnRun = CDC::VerticalRun;

// The runs of the polyline through `count` points (logical coordinates, x rising) under
// the context's mapping; `out` is reused.
void ColumnRuns(const CDC& dc, const POINT* points, int count, std::vector<ColumnRun>& out);

// Draws the runs as one-pixel-wide vertical bars in `colour`.
void DrawColumnRuns(CDC* dc, const std::vector<ColumnRun>& runs, COLORREF colour);
