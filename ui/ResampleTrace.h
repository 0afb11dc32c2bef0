#pragma once
// Linear interpolation of a trace onto display columns.
#include <cstdint>

struct ResampleSpec {
    int32_t step = 0;        // subtracted from the phase per output point
    int32_t period = 0;      // phase units per input point
    uint32_t outputCount = 0;
    int32_t inputCount = 0;
    int32_t startOffset = 0; // input points skipped before the first output
    float gain = 0;
};

// Writes resample.outputCount values to out. A resample without a positive period and step or
// without input writes nothing.
void ResampleTrace(const ResampleSpec& resample, const int16_t* in, int16_t* out);
