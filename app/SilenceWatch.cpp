/*
 * Keeps the longest gap between two results of a run and turns it into the silence limit: four
 * such gaps, never under 4 s.
 */
#include "app/SilenceWatch.h"

#include <algorithm>

void SilenceWatch::Start() { *this = SilenceWatch(); }

void SilenceWatch::OnResult(uint32_t now)
{
    if (haveLastResult_) {
        // Unsigned subtraction stays right across a wrap of the millisecond clock.
        longestInterval_ = std::max(longestInterval_, now - lastResult_);
        intervalShown_ = true;
    }
    lastResult_ = now;
    haveLastResult_ = true;
}

uint32_t SilenceWatch::LimitMs() const
{
    if (!intervalShown_)
        return kBeforeFirstIntervalMs;
    // Saturates instead of wrapping for intervals beyond any real run.
    const uint64_t periods = uint64_t(longestInterval_) * kPeriods;
    return uint32_t(std::min<uint64_t>(std::max<uint64_t>(kMinimumMs, periods), 0xFFFFFFFFu));
}
