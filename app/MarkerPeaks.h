#pragma once
// The marker peak searches over one shown trace (levels in hundredths of a dB).
#include <algorithm>
#include <cstdint>

struct MarkerTrace {
    const int16_t* values = nullptr; // from the first shown point
    int first = 0;                   // extra points before the first shown one
    int points = 0;                  // marker positions 0 .. points - 1
    // The value at a position, the nearest shown point outside the shown ones.
    int Value(int position) const { return values[std::clamp(position - first, 0, points - first - 1)]; }
};

// The first peak right of the marker with n points on each side, else the highest point
// from the marker to the end (the last of equal ones).
int NextMarkerPeak(const MarkerTrace& trace, int position, int n);
// The first peak left of the marker, else the highest point left of it.
int PreviousMarkerPeak(const MarkerTrace& trace, int position, int n);
