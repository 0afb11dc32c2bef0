// libFuzzer entry: arbitrary bytes as the result geometry the DSP announced at the start of
// the block density mode and the words of its results (block number, end flag and all),
// added to the per-block image.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/DspCommandPacket.h"
#include "core/InstrumentVariant.h"
#include "modes/spectrum/DPX_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    // The extra words, the points (up to twice the graph's width) and the traces
    // announced, then the result's words.
    const uint8_t extraWords = data[0];
    const int points = 1 + ((data[1] << 8) | data[2]) % 1600;
    const int traces = 1 + data[3] % 80;
    std::vector<uint32_t> words((size - 4) / 4);
    if (!words.empty())
        std::memcpy(words.data(), data + 4, words.size() * 4);

    static DspCommandPacket packet;
    DPX_block mode(nullptr, &packet, InstrumentVariant::kVka, nullptr);
    mode.SetGraphArea(CRect(80, 60, 850, 608), CRect(), 77, 55, 0, 0, 548);
    mode.SetExtraWords(extraWords);
    if (mode.AllocTraceBuffers(points, traces, 80, 0) < 0)
        __builtin_trap();
    for (int k = 0; k < 70; ++k) // several blocks and their ends
        mode.ProcessTrace(words);
    mode.WithBitmap([](DensityBitmap* b) {
        if (b == nullptr || b->m_pixels.size() != size_t(b->m_pixelCount) + 1)
            __builtin_trap();
    });
    return 0;
}
