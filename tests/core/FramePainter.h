#pragma once
// Paints a whole frame of a mode as the main window does: background, graticule, axis
// labels and title in window coordinates, then the traces under the plot mapping that
// turns point positions and level coordinates into pixels.
#include <algorithm>

#include "core/TestBase.h"
#include "platform/gui/DeviceContext.h"

struct FramePens {
    CPen grid{PS_SOLID, 1, RGB(50, 50, 50)};
    CPen secondGrid{PS_SOLID, 2, RGB(128, 128, 128)};
    CPen traces[3] = {{PS_SOLID, 0, RGB(0, 255, 0)}, {PS_SOLID, 0, RGB(255, 255, 0)}, {PS_SOLID, 0, RGB(0, 255, 255)}};
};

// What changes only with the settings: background, graticule, axis labels and title.
inline void PaintStaticLayers(TestBase& mode, CDC& dc, FramePens& pens, int width, int height)
{
    dc.FillSolidRect(CRect(0, 0, width, height), RGB(0, 0, 0));
    mode.DrawGraticule(&dc, &pens.grid, &pens.secondGrid);
    dc.SetTextColor(RGB(255, 255, 255));
    mode.DrawAxisLabels(&dc, 0);
    mode.DrawTitleText(&dc, 0);
}

// What a result changes: the traces.
inline void PaintTraces(TestBase& mode, CDC& dc, FramePens& pens)
{
    // Level coordinates count from the top of the whole graph area, the second graph's
    // when there is one.
    const CRect graph = mode.MainGraph();
    const int top = mode.SecondGraph().IsRectEmpty() ? graph.top : std::min(graph.top, mode.SecondGraph().top);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowOrg(graph.left, top);
    dc.SetViewportOrg(graph.left, top);
    dc.SetWindowExt(mode.TraceExtentX(), mode.LevelRange() * 100 - 1);
    dc.SetViewportExt(graph.Width() - 1, graph.Height() - 1);
    CPen* pens3[3] = {&pens.traces[0], &pens.traces[1], &pens.traces[2]};
    mode.DrawTraces(&dc, pens3, 0);
    dc.SetMapMode(MM_TEXT);
    dc.SetWindowOrg(0, 0);
    dc.SetViewportOrg(0, 0);
}

inline void PaintFrame(TestBase& mode, CDC& dc, FramePens& pens, int width, int height)
{
    PaintStaticLayers(mode, dc, pens, width, height);
    PaintTraces(mode, dc, pens);
}
