// libFuzzer entry: arbitrary bytes as the NB-IoT mode's stored setup, the result geometry
// the DSP announced at its start and the words of one result, decoded into the cell table
// and the correlation trace.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/DefaultSettingsImage.h"
#include "core/DspCommandPacket.h"
#include "core/InstrumentVariant.h"
#include "modes/cellular/NBIOT_Test.h"
#include "tests/fuzz/ModeHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 7)
        return 0;
    fuzz::WidgetPlatform();
    // The stored setup (area bytes 0..3), the extra words and points announced, then the
    // result's words.
    std::memcpy(g_defaultSettings.bytes.data() + NBIOT_Test::kSetupStoreOffset, data, 4);
    const uint8_t extraWords = data[4];
    const int points = 1 + ((data[5] << 8) | data[6]) % 1200;
    std::vector<uint32_t> words((size - 7) / 4);
    if (!words.empty())
        std::memcpy(words.data(), data + 7, words.size() * 4);

    static DspCommandPacket packet;
    static fuzz::QuietMainWindow window;
    NBIOT_Test mode(&window, &packet, InstrumentVariant::kVka, nullptr);
    mode.SetGraphArea(CRect(80, 283, 1080, 756), CRect(80, 60, 1080, 283), 100, 52, 60, 223, 473);
    mode.AllocGraticuleBuffers();
    mode.BuildGraticule();
    mode.SetExtraWords(extraWords);
    if (mode.AllocTraceBuffers(points, 1, 80, 0) < 0)
        __builtin_trap();
    mode.ProcessTrace(words);
    mode.CheckResult(words);
    (void)mode.GetResultText();

    // The table keeps its 9 x 13 cells, the header row stays, every text fits a cell, and
    // the mode stays on its one display.
    const std::vector<std::string> table = mode.TableTexts();
    if (table.size() != 117 || table[10] != "df_Hz" || mode.DisplayMode() != 0 || packet.Byte(24) != 0)
        __builtin_trap();
    for (const std::string& text : table)
        if (text.size() > 31)
            __builtin_trap();
    // The trace keeps the geometry of the start, whatever the result said.
    if (mode.PointCount() != points || mode.TracePoints().size() < size_t(points))
        __builtin_trap();
    return 0;
}
