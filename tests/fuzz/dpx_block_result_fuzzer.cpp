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
    if (size < 7)
        return 0;
    // The extra words, the points (up to twice the widest graph) and the traces announced,
    // how many results arrive, the graph's width and height, then the result's words. The
    // image is kept small: what is under test is how a result is read into it, and a
    // small image keeps every path (fewer points than columns and more, rows past the
    // graph) at a fraction of a full frame's pixels.
    const uint8_t extraWords = data[0];
    const int points = 1 + ((data[1] << 8) | data[2]) % 1600;
    const int traces = 1 + data[3] % 80;
    const int results = 1 + data[4] % 8; // with 80 traces, past the 64 of an image
    const int width = 2 + data[5] % 128, height = 2 + data[6] % 64;
    std::vector<uint32_t> words((size - 7) / 4);
    if (!words.empty())
        std::memcpy(words.data(), data + 7, words.size() * 4);

    static DspCommandPacket packet;
    DPX_block mode(nullptr, &packet, InstrumentVariant::kVka, nullptr);
    mode.SetGraphArea(CRect(80, 60, 80 + width, 60 + height), CRect(), 77, 55, 0, 0, height);
    mode.SetExtraWords(extraWords);
    if (mode.AllocTraceBuffers(points, traces, 80, 0) < 0)
        __builtin_trap();
    for (int k = 0; k < results; ++k)
        mode.ProcessTrace(words);
    mode.WithBitmap([](DensityBitmap* b) {
        if (b == nullptr || b->m_pixels.size() != size_t(b->m_pixelCount) + 1)
            __builtin_trap();
    });
    return 0;
}
