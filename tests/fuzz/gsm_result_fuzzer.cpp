// libFuzzer entry: arbitrary bytes as the result geometry the DSP announced at the GSM/EDGE
// mode's start and the words of one result, decoded into the burst table and the power
// trace.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/DspCommandPacket.h"
#include "core/InstrumentVariant.h"
#include "modes/cellular/GSMEDGE_Test.h"
#include "tests/fuzz/ModeHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    fuzz::WidgetPlatform();
    const uint8_t extraWords = data[0];
    const int points = 1 + ((data[1] << 8) | data[2]) % 2000;
    std::vector<uint32_t> words((size - 3) / 4);
    if (!words.empty())
        std::memcpy(words.data(), data + 3, words.size() * 4);

    static DspCommandPacket packet;
    static fuzz::QuietMainWindow window;
    GSMEDGE_Test mode(&window, &packet, InstrumentVariant::kVka, nullptr);
    mode.SetGraphArea(CRect(80, 290, 1080, 756), CRect(80, 60, 1080, 290), 125, 47, 60, 230, 466);
    mode.AllocGraticuleBuffers();
    mode.BuildGraticule();
    mode.SetExtraWords(extraWords);
    if (mode.AllocTraceBuffers(points, 1, 80, 0) < 0)
        __builtin_trap();
    mode.ProcessTrace(words);
    mode.CheckResult(words);
    (void)mode.GetMarkerText(1, points / 2);
    (void)mode.GetDeltaMarkerText(0, points - 1);

    // The table keeps its 9 x 10 cells and header, and every text fits a table cell.
    const std::vector<std::string> table = mode.TableTexts();
    const bool decoded = words.size() >= BurstRecord::kWords;
    if (table.size() != 90 || table[0] != "Burst Type" || table[9] != "Last BSIC" ||
        table[29] != (decoded ? "Last Fn" : "--"))
        __builtin_trap();
    for (const std::string& text : table)
        if (text.size() > 31)
            __builtin_trap();
    // The trace keeps the geometry of the start, whatever the result said.
    if (mode.PointCount() != points || mode.TracePoints().size() < size_t(points))
        __builtin_trap();
    return 0;
}
