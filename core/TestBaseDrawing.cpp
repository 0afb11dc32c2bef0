// The graticule, its labels, the title and the traces, drawn into the main window's
// device context when it paints.
#include <algorithm>
#include <cstdio>

#include "core/DisplayState.h"
#include "core/GridLines.h"
#include "core/MainWindowKeys.h"
#include "core/TestBase.h"
#include "platform/gui/DeviceContext.h"

namespace {
// Each level label's box is 30 pixels tall, centred on its grid line.
constexpr int kLevelLabelHalfHeight = 15;
// Only the main graph's bottom label is lifted by this many pixels above its line.
constexpr int kLastLevelLabelRaise = 7;
constexpr int kLabelGap = 4;
constexpr int kFrequencyLabelHalfWidth = 60;
// The title box runs from 30 pixels above the top graph down to 2 pixels above it.
constexpr int kTitleHeight = 30;

// Moves the last frequency label left by about half its extra digits.
int LastFrequencyLabelShift(double mhz)
{
    // Goes by the label's MHz value: 2412.0000 gives a 10-pixel shift, 9.5000 none.
    if (mhz >= 1000)
        return 10;
    if (mhz >= 100)
        return 7;
    if (mhz >= 10)
        return 5;
    return 0;
}

COLORREF LabelColour(bool highlighted, int colourIndex)
{
    // The double modulo keeps a negative index within the three trace colours: -1 gives ((-1 % 3)
    // + 3) % 3 = 2.
    return highlighted ? g_drawColors.trace[((colourIndex % 3) + 3) % 3] : g_drawColors.labelText;
}
} // namespace

void TestBase::AllocGraticuleBuffers()
{
    const GraticuleGlobals& g = g_graticule;
    // The point counts are reset to 0, so DrawGraticule draws nothing until BuildGraticule has
    // filled these buffers.
    grid_.assign(GridLinePointCount(g.horizontalDivisions, g.verticalDivisions), POINT{});
    gridPointCount_ = 0;
    secondGrid_.clear();
    secondGridPointCount_ = 0;
    if (g.secondGraphDivisions > 0)
        secondGrid_.assign(GridLinePointCount(g.horizontalDivisions, g.secondGraphDivisions), POINT{});
    // One text slot per label; negative factors count as 0. For example, 10 x 8 divisions with 2
    // labels each gives 160 slots.
    const size_t labels = size_t(std::max(0, g.horizontalDivisions)) * size_t(std::max(0, g.verticalDivisions)) *
                          size_t(std::max(0, g.labelsPerDivision));
    gridTextPositions_.assign(labels, POINT{});
    gridTexts_.assign(labels, std::string());
    ResetDisplayState();
}

void TestBase::BuildGraticule()
{
    const GraticuleGlobals& g = g_graticule;
    // The buffers only grow here, never shrink, so divisions raised since AllocGraticuleBuffers
    // still fit.
    if (grid_.size() < GridLinePointCount(g.horizontalDivisions, g.verticalDivisions))
        grid_.assign(GridLinePointCount(g.horizontalDivisions, g.verticalDivisions), POINT{});
    // DrawGraticule draws the count returned here, not the buffer's size.
    gridPointCount_ = BuildGridLines(mainGraph_.left, mainGraph_.right, mainGraph_.top, mainGraph_.bottom, grid_.data(),
                                     g.horizontalDivisions, g.verticalDivisions, divisionPixelsX_, divisionPixelsY_);
    // Without a second graph the count stays 0, and DrawGraticule leaves that grid out.
    secondGridPointCount_ = 0;
    if (HasSecondGraph()) {
        if (secondGrid_.size() < GridLinePointCount(g.horizontalDivisions, g.secondGraphDivisions))
            secondGrid_.assign(GridLinePointCount(g.horizontalDivisions, g.secondGraphDivisions), POINT{});
        secondGridPointCount_ = BuildGridLines(secondGraph_.left, secondGraph_.right, secondGraph_.top,
                                               secondGraph_.bottom, secondGrid_.data(), g.horizontalDivisions,
                                               g.secondGraphDivisions, divisionPixelsX_, secondDivisionPixelsY_);
    }
}

void TestBase::DrawGraticule(CDC* dc, CPen* pen, CPen* secondPen)
{
    CPen* previous = dc->SelectObject(pen);
    // Polyline needs at least two points to draw a line.
    if (gridPointCount_ > 1)
        dc->Polyline(grid_.data(), gridPointCount_);
    if (secondGridPointCount_ > 1) {
        dc->SelectObject(secondPen);
        dc->Polyline(secondGrid_.data(), secondGridPointCount_);
    }
    dc->SelectObject(previous);
}

void TestBase::DrawGridTexts(CDC* dc)
{
    const int previousMode = dc->SetBkMode(TRANSPARENT);
    // Bounded by both vectors, so a shorter position list never gets read past its end; empty
    // texts are skipped.
    for (size_t i = 0; i < gridTexts_.size() && i < gridTextPositions_.size(); ++i)
        if (!gridTexts_[i].empty())
            dc->TextOut(gridTextPositions_[i].x, gridTextPositions_[i].y, gridTexts_[i]);
    dc->SetBkMode(previousMode);
}

void TestBase::DrawLevelAxis(CDC* dc, bool secondGraph, int colourIndex)
{
    const CRect& graph = secondGraph ? secondGraph_ : mainGraph_;
    const int divisions = secondGraph ? g_graticule.secondGraphDivisions : g_graticule.verticalDivisions;
    const int pitch = secondGraph ? secondDivisionPixelsY_ : divisionPixelsY_;
    const int previousMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF previousColour = dc->GetTextColor();
    // Labels step down from topLevel_ by the level scale per division. With topLevel_ 0, scale 10
    // and 8 divisions they read 0, -10, ..., -80, each shifted by levelOffset_.
    int level = topLevel_;
    const int unitsPerDivision = g_levelScale.load();
    // Where the second graph stands on the main one, its last label and the main graph's
    // first would be drawn over each other on the line where they meet: the main graph's
    // label names that line alone.
    const bool graphsMeet =
        secondGraph && !mainGraph_.IsRectEmpty() && mainGraph_.top - graph.bottom < dc->GetTextExtent("0").cy;
    for (int i = 0; i <= divisions; ++i, level -= unitsPerDivision) {
        int y = graph.top + i * pitch;
        if (!secondGraph && i == divisions)
            y -= kLastLevelLabelRaise;
        // On the second graph the loop stops before its last label, so the shared line carries
        // only the main graph's first label.
        if (graphsMeet && i == divisions)
            break;
        char text[16];
        std::snprintf(text, sizeof text, "%i", levelOffset_ + level);
        // Right-aligned in a box that ends 4 pixels left of the graph.
        CRect box(0, y - kLevelLabelHalfHeight, graph.left - kLabelGap, y + kLevelLabelHalfHeight);
        // The middle label (i == divisions / 2, e.g. 4 of 8) is drawn in a trace colour.
        dc->SetTextColor(LabelColour(i == divisions / 2, colourIndex));
        dc->DrawText(text, &box, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    }
    dc->SetTextColor(previousColour);
    dc->SetBkMode(previousMode);
}

std::string TestBase::FrequencyAxisLabel(int line) const
{
    // At least 1, so a graticule without divisions gives no division by zero.
    const int divisions = std::max(1, g_graticule.horizontalDivisions);
    const double mhz = startFrequencyKhz_ * 0.001 + line * (spanKhz_ * 0.001) / divisions;
    char text[32];
    std::snprintf(text, sizeof text, "%.3f%u", mhz, unsigned(OwnSettings().Get(Settings::kCenterFrequency100Hz)));
    return text;
}

void TestBase::DrawFrequencyAxis(CDC* dc, int colourIndex)
{
    const int divisions = std::max(1, g_graticule.horizontalDivisions);
    const int previousMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF previousColour = dc->GetTextColor();
    const int top = mainGraph_.bottom + kLabelGap;
    const int height = dc->GetTextExtent("0").cy;
    for (int i = 0; i <= divisions; ++i) {
        // Recomputed only to choose the last label's shift.
        const double mhz = startFrequencyKhz_ * 0.001 + i * (spanKhz_ * 0.001) / divisions;
        const std::string text = FrequencyAxisLabel(i);
        int x = mainGraph_.left + i * divisionPixelsX_;
        // The first label is moved 3 pixels right and the last moved left, pulling both toward the
        // graph.
        if (i == 0)
            x += 3;
        else if (i == divisions)
            x -= LastFrequencyLabelShift(mhz);
        CRect box(x - kFrequencyLabelHalfWidth, top, x + kFrequencyLabelHalfWidth, top + height);
        dc->SetTextColor(LabelColour(i == divisions / 2, colourIndex));
        dc->DrawText(text, &box, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
    }
    dc->SetTextColor(previousColour);
    dc->SetBkMode(previousMode);
}

void TestBase::DrawAxisLabels(CDC* dc, int colourIndex)
{
    DrawLevelAxis(dc, false, colourIndex);
    DrawFrequencyAxis(dc, colourIndex);
}

void TestBase::DrawTitleText(CDC* dc, int)
{
    CFont* font = mainWindow_ ? mainWindow_->TitleFont() : nullptr;
    // A font is selected only when the main window provides one, and only then restored.
    CFont* previousFont = font ? dc->SelectObject(font) : nullptr;
    const int previousMode = dc->SetBkMode(TRANSPARENT);
    // The second graph may lie above the main one, so the title goes above whichever is higher.
    const int graphTop = HasSecondGraph() ? std::min(mainGraph_.top, secondGraph_.top) : mainGraph_.top;
    CRect box(mainGraph_.left, graphTop - kTitleHeight, mainGraph_.right, graphTop - 2);
    dc->DrawText(GetStatusText(), &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    dc->SetBkMode(previousMode);
    if (font)
        dc->SelectObject(previousFont);
}

void TestBase::DrawTraces(CDC* dc, CPen* const* pens, int colourIndex)
{
    // tracePoints_ holds the traces back to back, each points_ long, so trace k starts at k x
    // points_.
    int shown = 1;
    if (traceMode_ == kMaxMinHold || traceMode_ == kThreeTraces)
        shown = 3;
    else if (traceMode_ == kTwoTraces)
        shown = 2;
    if (points_ < 1)
        return;
    CPen* previous = nullptr;
    for (int k = 0; k < shown; ++k) {
        const size_t first = size_t(k) * size_t(points_);
        // Stops at the first trace the buffer cannot fully hold.
        if (tracePoints_.size() < first + size_t(points_))
            break;
        // Pens rotate from colourIndex, so the traces take the three colours in turn.
        CPen* pen = dc->SelectObject(pens[((colourIndex + k) % 3 + 3) % 3]);
        // The first selection returns the pen that was in place before, which is restored at the
        // end.
        if (k == 0)
            previous = pen;
        dc->Polyline(tracePoints_.data() + first, points_);
    }
    if (previous)
        dc->SelectObject(previous);
}
