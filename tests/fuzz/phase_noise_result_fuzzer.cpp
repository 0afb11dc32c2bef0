// libFuzzer entry: arbitrary bytes as the phase-noise mode's stored span, the result
// geometry the DSP announced at its start and the words of one result, decoded into the
// decade table and the trace on the logarithmic grid.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/DefaultSettingsImage.h"
#include "core/DspCommandPacket.h"
#include "core/InstrumentVariant.h"
#include "modes/spectrum/PHNS_test.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    // The span as stored (setup bytes 2 and 3), the extra words and points announced, then
    // the result's words.
    g_defaultSettings.bytes[318] = data[0];
    g_defaultSettings.bytes[319] = data[1];
    const uint8_t extraWords = data[2];
    const int points = 1 + ((data[3] << 8) | data[4]) % 600;
    std::vector<uint32_t> words((size - 5) / 4);
    if (!words.empty())
        std::memcpy(words.data(), data + 5, words.size() * 4);

    static DspCommandPacket packet;
    PHNS_test mode(nullptr, &packet, InstrumentVariant::kVka, nullptr);
    mode.SetGraphArea(CRect(80, 156, 1080, 756), CRect(80, 60, 1080, 156), 100, 60, 60, 96, 600);
    mode.AllocGraticuleBuffers();
    mode.BuildGraticule();
    mode.SetExtraWords(extraWords);
    if (mode.AllocTraceBuffers(points, 1, 80, 0) < 0)
        __builtin_trap();
    mode.ProcessTrace(words);
    mode.ProcessTrace(words);

    // The table keeps its size and the trace stays inside the graph.
    const int decades = mode.Decades();
    if (decades < 1 || decades > PHNS_test::kMaxDecades ||
        mode.Cells().size() != size_t(2 * (decades + 2)) || mode.OffsetX().size() != size_t(9 * decades + 1))
        __builtin_trap();
    for (int j = 0; j < points; ++j)
        if (mode.TracePoints()[size_t(j)].x < 80 || mode.TracePoints()[size_t(j)].x > 1080)
            __builtin_trap();
    if (mode.OffsetAxisLabels().size() != size_t(4 * decades + 1))
        __builtin_trap();
    return 0;
}
