/*
 * Reduces a 64-bit fraction by its greatest common divisor, refusing zero terms and reduced terms
 * past 32 bits; for example, 250/10 gives 25/1.
 */
#include "modes/spectrum/PointRatio.h"

#include <numeric>

std::optional<PointRatio> PointRatio::Reduced(uint64_t numerator, uint64_t denominator)
{
    if (numerator == 0 || denominator == 0)
        return std::nullopt;
    const uint64_t divisor = std::gcd(numerator, denominator);
    numerator /= divisor;
    denominator /= divisor;
    if (numerator > UINT32_MAX || denominator > UINT32_MAX)
        return std::nullopt;
    return PointRatio{uint32_t(numerator), uint32_t(denominator)};
}
