#pragma once
// The kHz per trace point of the spectrum family as a reduced fraction. Its terms come
// from packed setup fields and the instrument's tables, so they are formed in 64 bits and
// a zero term, or terms that stay too large for 32 bits once reduced, give no ratio: the
// caller keeps the one it had rather than divide by zero.
#include <cstdint>
#include <optional>

struct PointRatio {
    uint32_t numerator = 50;
    uint32_t denominator = 1;

    // numerator / denominator reduced by their greatest common divisor; nothing when
    // either is 0 or the reduced terms do not fit 32 bits.
    static std::optional<PointRatio> Reduced(uint64_t numerator, uint64_t denominator);

    // The kHz that `points` trace points span (negative for negative counts).
    double Khz(int64_t points) const { return double(points) * numerator / denominator; }
    // The kHz of trace point `point` of `pointCount` from the centre point (pointCount / 2).
    double OffsetKhz(int64_t point, int64_t pointCount) const { return Khz(point - pointCount / 2); }
};
