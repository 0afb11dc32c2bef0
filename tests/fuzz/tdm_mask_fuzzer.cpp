// libFuzzer entry: arbitrary bytes as the LTE mode's time-domain power mask file
// ("*.tdm"), read for a trace whose point count the first two bytes give.
#include <cstdint>
#include <cstdio>

#include "modes/cellular/TdPowerMask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The trace's points (little-endian, 0..65535), then the file.
    const int points = data[0] | data[1] << 8;
    std::FILE* file = size > 2 ? fmemopen(const_cast<uint8_t*>(data + 2), size - 2, "r") : std::tmpfile();
    if (file == nullptr)
        return 0;
    const auto mask = ReadTdPowerMask(file, points);
    std::fclose(file);
    if (!mask)
        return 0;
    // A mask names a change at least once, at most twenty times, and only inside the trace.
    if (points < 1 || mask->boundaries.empty() || mask->boundaries.size() > size_t(TdPowerMask::kMaxBoundaries))
        __builtin_trap();
    for (int b : mask->boundaries)
        if (b < 0 || b > points)
            __builtin_trap();
    return 0;
}
