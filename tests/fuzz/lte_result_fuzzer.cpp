// libFuzzer entry: arbitrary bytes as the LTE mode's stored display mode, the result
// geometry the DSP announced at its start and the words of one result, decoded into the
// cell table, the MIB text and the trace or the constellation picture.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/DefaultSettingsImage.h"
#include "core/DspCommandPacket.h"
#include "core/InstrumentVariant.h"
#include "modes/cellular/LTE4G_Test.h"
#include "tests/fuzz/ModeHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    // The stored display mode (setup byte 0), the extra words and points announced, then
    // the result's words.
    g_defaultSettings.bytes[LTE4G_Test::kSetupStoreOffset] = data[0];
    const uint8_t extraWords = data[1];
    const int points = 1 + ((data[2] << 8) | data[3]) % 2000;
    const bool twice = data[4] & 1;
    std::vector<uint32_t> words((size - 5) / 4);
    if (!words.empty())
        std::memcpy(words.data(), data + 5, words.size() * 4);

    static DspCommandPacket packet;
    static fuzz::QuietMainWindow window;
    LTE4G_Test mode(&window, &packet, InstrumentVariant::kVka, nullptr);
    // The window's layout at a quarter of its size: the constellation picture is made
    // anew for every input, and what is under test is how a result is read into it.
    mode.SetGraphArea(CRect(80, 153, 330, 210), CRect(80, 60, 330, 153), 25, 6, 60, 93, 57);
    mode.AllocGraticuleBuffers();
    mode.BuildGraticule();
    mode.SetExtraWords(extraWords);
    if (mode.AllocTraceBuffers(points, 1, 80, 0) < 0)
        __builtin_trap();
    mode.ProcessTrace(words);
    if (twice)
        mode.ProcessTrace(words);

    // The table keeps its shape: the header, then at most eight rows of texts that fit
    // their cells.
    const std::vector<std::string> table = mode.TableTexts();
    if (table.size() != 117 || table[0].empty())
        __builtin_trap();
    for (const std::string& text : table)
        if (text.size() > 31)
            __builtin_trap();
    if (mode.GetResultText().size() > 200)
        __builtin_trap();
    if (mode.DisplayMode() > 3)
        __builtin_trap();
    for (int j = 0; j < mode.PointCount(); ++j)
        if (mode.TracePoints()[size_t(j)].x < 80 || mode.TracePoints()[size_t(j)].x > 80 + points)
            __builtin_trap();
    mode.WithConstellation([](DensityBitmap* b) {
        if (b && b->m_pixels.size() < size_t(b->m_pixelCount))
            __builtin_trap();
    });
    return 0;
}
