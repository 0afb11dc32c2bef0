#pragma once
// The time-domain power mask of the LTE mode ("*.tdm"): a first character 'D' or 'U'
// (either case) for a mask that starts high or low, then up to twenty positions (0..20
// across the trace) where it changes between the two.
#include <cstdio>
#include <optional>
#include <vector>

struct TdPowerMask {
    static constexpr int kMaxBoundaries = 20;
    bool startsHigh = false;
    // The changes as trace points, held inside 0..points, in the file's order.
    std::vector<int> boundaries;
};

// Reads a mask for a trace of `points` points from the file's start; nullopt when the file
// holds no mask (another first character, no position) or the trace has no point.
std::optional<TdPowerMask> ReadTdPowerMask(std::FILE* file, int points);
