/*
 * Walks a phase down by step per output point; each time it goes negative, period is added back
 * and the input index advances, so the phase weights two neighbouring samples.
 */
#include "ui/ResampleTrace.h"

#include <algorithm>

void ResampleTrace(const ResampleSpec& resample, const int16_t* in, int16_t* out)
{
    if (!in || !out || resample.period <= 0 || resample.step <= 0 || resample.inputCount <= 0)
        return;
    const int32_t last = resample.inputCount - 1;
    int32_t b = 0;
    int32_t i = -resample.startOffset;
    for (uint32_t j = 0; j < resample.outputCount; ++j) {
        while (b < 0) {
            b += resample.period;
            i += 1;
        }
        // Indices before the start or past the end repeat the edge samples.
        const int32_t k = std::clamp(i, 0, last);
        const int32_t k1 = std::min(k + 1, last);
        const float mixed = float(in[k1]) * float(resample.period - b) + float(in[k]) * float(b);
        out[j] = int16_t(mixed * resample.gain);
        b -= resample.step;
    }
}
