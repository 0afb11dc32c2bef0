#include "modes/cellular/TdPowerMask.h"

#include <algorithm>
#include <cmath>

std::optional<TdPowerMask> ReadTdPowerMask(std::FILE* file, int points)
{
    if (points < 1)
        return std::nullopt; // no trace to lay a mask into (and no position to scale to)
    char first = 0;
    if (std::fscanf(file, "%c", &first) != 1 || (first != 'D' && first != 'd' && first != 'U' && first != 'u'))
        return std::nullopt;
    TdPowerMask mask;
    mask.startsHigh = first == 'D' || first == 'd';
    float x = 0;
    while (mask.boundaries.size() < size_t(TdPowerMask::kMaxBoundaries) && std::fscanf(file, "%f", &x) == 1) {
        if (std::isnan(x))
            break; // not a position
        // Positions outside the trace are held at its ends.
        const double index = double(x) * points / 20.0 + 0.5;
        mask.boundaries.push_back(int(std::clamp(index, 0.0, double(points))));
    }
    if (mask.boundaries.empty())
        return std::nullopt;
    return mask;
}
