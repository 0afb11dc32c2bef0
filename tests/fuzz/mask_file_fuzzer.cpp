// libFuzzer entry: arbitrary bytes as a spectral mask file, laid over traces of varied
// length and point spacing.
#include <cstdint>
#include <string_view>

#include "modes/spectrum/MaskFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    // The first bytes choose the trace; the rest is the file's text.
    const int points = 1 + ((data[0] << 8) | data[1]) % 16384;
    const uint32_t numerator = 1 + data[2];
    const uint32_t denominator = data[3] == 0 ? 0xFFFFFFFFu : data[3];
    const auto mask = ParseMaskText(std::string_view(reinterpret_cast<const char*>(data + 4), size - 4));
    const auto levels = BuildMaskLevels(mask, points, numerator, denominator);
    if (!mask.empty() && levels.size() != size_t(points))
        __builtin_trap();
    return 0;
}
