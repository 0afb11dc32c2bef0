#include "ui/ResampleTrace.h"

#include <algorithm>

void ResampleTrace(const ResampleSpec& spec, const int16_t* in, int16_t* out)
{
    if (!in || !out || spec.period <= 0 || spec.step <= 0 || spec.inputCount <= 0)
        return;
    const int32_t last = spec.inputCount - 1;
    int32_t b = 0;
    int32_t i = -spec.startOffset;
    for (uint32_t j = 0; j < spec.outputCount; ++j) {
        while (b < 0) {
            b += spec.period;
            i += 1;
        }
        const int32_t k = std::clamp(i, 0, last);
        const int32_t k1 = std::min(k + 1, last);
        const float mixed = float(in[k1]) * float(spec.period - b) + float(in[k]) * float(b);
        out[j] = int16_t(mixed * spec.gain);
        b -= spec.step;
    }
}
