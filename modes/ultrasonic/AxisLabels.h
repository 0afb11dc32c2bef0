#pragma once
// What the ultrasonic modes' axis labels share: the graticule's division count, the
// colour of a label, and how far the last time label moves left to stay under the graph.
#include <algorithm>

#include "core/DisplayState.h"

namespace ultrasonic_axis {

inline int Divisions() { return std::max(1, g_graticule.horizontalDivisions); }

inline COLORREF LabelColour(bool highlighted, int colourIndex)
{
    return highlighted ? g_drawColors.trace[((colourIndex % 3) + 3) % 3] : g_drawColors.labelText;
}

inline int LastTimeLabelShift(int us)
{
    if (us >= 1000)
        return 10;
    if (us >= 100)
        return 7;
    if (us >= 10)
        return 5;
    return 0;
}

} // namespace ultrasonic_axis
