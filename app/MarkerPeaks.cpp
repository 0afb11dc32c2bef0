#include "app/MarkerPeaks.h"

namespace {
// A point is a peak when no neighbour within n on either side is higher and it stands
// clearly above their mean: 5 x (sum of the 2n neighbours) < 4 x n x value. Levels are
// mostly negative, where that ratio means nothing, so they are measured from the
// trace's lowest point.
bool IsPeak(const MarkerTrace& t, int position, int n, int floor)
{
    const int64_t v = t.Value(position) - floor;
    int64_t sum = 0;
    for (int k = 1; k <= n; ++k) {
        const int left = t.Value(position - k) - floor, right = t.Value(position + k) - floor;
        if (left > v || right > v)
            return false;
        sum += left + right;
    }
    return 5 * sum < 4 * int64_t(n) * v;
}

int LowestValue(const MarkerTrace& t)
{
    int low = t.Value(t.first);
    for (int p = t.first; p < t.points; ++p)
        low = std::min(low, t.Value(p));
    return low;
}
} // namespace

int NextMarkerPeak(const MarkerTrace& t, int position, int n)
{
    if (t.values == nullptr || t.points <= t.first)
        return position;
    n = std::max(1, n);
    const int floor = LowestValue(t);
    const int s = std::clamp(position, t.first, t.points - 1);
    for (int i = n; i < (t.points - s) - n; ++i)
        if (IsPeak(t, s + i, n, floor))
            return s + i;
    int best = t.points - 1;
    for (int p = t.points - 1; p >= s; --p)
        if (t.Value(p) > t.Value(best))
            best = p;
    return best;
}

int PreviousMarkerPeak(const MarkerTrace& t, int position, int n)
{
    if (t.values == nullptr || t.points <= t.first)
        return position;
    n = std::max(1, n);
    const int floor = LowestValue(t);
    const int s = std::clamp(position, t.first, t.points - 1);
    for (int i = (s - t.first) - n; i >= n; --i)
        if (IsPeak(t, t.first + i, n, floor))
            return t.first + i;
    if (s == t.first)
        return s;
    int best = t.first;
    for (int p = t.first; p < s; ++p)
        if (t.Value(p) > t.Value(best))
            best = p;
    return best;
}
