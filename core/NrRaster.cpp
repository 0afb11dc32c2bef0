#include "core/NrRaster.h"

#include <algorithm>

namespace {

// Synchronisation raster ranges.
constexpr uint32_t kGscnMidFirst = 7499;        // first GSCN of the 1.44-MHz range
constexpr uint32_t kGscnMidStartKhz = 3000000;
constexpr uint32_t kGscnMidStepKhz = 1440;
constexpr uint32_t kGscnHighFirst = 22256;      // first GSCN of the 17.28-MHz range
constexpr uint32_t kGscnHighStartKhz = 24250080;
constexpr uint32_t kGscnHighStepKhz = 17280;

// Global frequency raster ranges.
constexpr uint32_t kArfcnMidFirst = 600000;
constexpr uint32_t kArfcnMidStartKhz = 3000000;
constexpr uint32_t kArfcnHighFirst = 2016667;
constexpr uint32_t kArfcnHighStartKhz = 24250080;
constexpr uint32_t kArfcnHighRangeKhz = 24250000; // from here on the 60-kHz steps apply

} // namespace

uint32_t FreqToGscn(uint32_t kHz)
{
    if (kHz >= kGscnHighStartKhz)
        return kGscnHighFirst + (kHz - kGscnHighStartKhz) / kGscnHighStepKhz;
    if (kHz >= kGscnMidStartKhz)
        return kGscnMidFirst + (kHz - kGscnMidStartKhz) / kGscnMidStepKhz;
    if (kHz <= 150)
        return 0;
    // Three points per 1.2-MHz block, at 50, 150 and 250 kHz into it; the first 50 kHz of
    // a block lie above the previous block's last point.
    const uint32_t n = kHz / 1200;
    const uint32_t step = (kHz % 1200) / 50;
    if (step < 1)
        return 3 * n - 2;
    if (step < 3)
        return 3 * n - 1;
    if (step < 5)
        return 3 * n;
    return 3 * n + 1;
}

uint32_t GscnToFreq(uint32_t gscn)
{
    gscn = std::min(gscn, kGscnMax);
    if (gscn == 0)
        return 0;
    if (gscn >= kGscnHighFirst)
        return kGscnHighStartKhz + (gscn - kGscnHighFirst) * kGscnHighStepKhz;
    if (gscn >= kGscnMidFirst)
        return kGscnMidStartKhz + (gscn - kGscnMidFirst) * kGscnMidStepKhz;
    // GSCN 3N + (M - 3) / 2 lies at N x 1200 + M x 50 kHz.
    return (gscn + 1) / 3 * 900 + gscn * 100 + 150;
}

bool IsOnGscnRaster(uint32_t kHz, uint32_t& gscn)
{
    gscn = FreqToGscn(kHz);
    if (gscn == 0)
        return kHz == 0;
    return gscn <= kGscnMax && GscnToFreq(gscn) == kHz;
}

uint32_t FreqToNrArfcn(uint32_t kHz)
{
    if (kHz < kArfcnMidStartKhz)
        return kHz / 5;
    if (kHz < kArfcnHighRangeKhz)
        return kArfcnMidFirst + (kHz - kArfcnMidStartKhz) / 15;
    return kArfcnHighFirst + (std::max(kHz, kArfcnHighStartKhz) - kArfcnHighStartKhz) / 60;
}

uint32_t NrArfcnToFreq(uint32_t arfcn)
{
    arfcn = std::min(arfcn, kNrArfcnMax);
    if (arfcn < kArfcnMidFirst)
        return arfcn * 5;
    if (arfcn < kArfcnHighFirst)
        return kArfcnMidStartKhz + (arfcn - kArfcnMidFirst) * 15;
    return kArfcnHighStartKhz + (arfcn - kArfcnHighFirst) * 60;
}

bool IsOnNrArfcnRaster(uint32_t kHz, uint32_t& arfcn)
{
    arfcn = FreqToNrArfcn(kHz);
    return arfcn <= kNrArfcnMax && NrArfcnToFreq(arfcn) == kHz;
}
