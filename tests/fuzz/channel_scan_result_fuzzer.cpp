// libFuzzer entry: arbitrary bytes as the channel scan's stored latest list (technology
// byte, count, frequencies), the result geometry the DSP announced and the words of one
// result, decoded into the table and the trace.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/DefaultSettingsImage.h"
#include "core/DspCommandPacket.h"
#include "core/InstrumentVariant.h"
#include "modes/cellular/ChScan_Test.h"
#include "tests/fuzz/ModeHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 68)
        return 0;
    // The image's technology byte, one latest list as stored, the extra words and points.
    const uint8_t technology = data[0];
    g_defaultSettings.bytes[DefaultSettingsImage::kTechnologyOffset] = technology;
    std::memcpy(g_defaultSettings.bytes.data() + DefaultSettingsImage::kLatestChannelListsOffset + 64 * (technology & 3),
                data + 1, 64);
    const uint8_t extraWords = data[65];
    const int points = 1 + ((data[66] << 8) | data[67]) % 1200;
    std::vector<uint32_t> words((size - 68) / 4);
    if (!words.empty())
        std::memcpy(words.data(), data + 68, words.size() * 4);

    fuzz::WidgetPlatform(); // the table's font
    static DspCommandPacket packet;
    ChScan_Test mode(nullptr, &packet, InstrumentVariant::kVka, nullptr);
    mode.SetGraphArea(CRect(80, 450, 1070, 660), CRect(80, 60, 1070, 450), 110, 30, 60, 390, 210);
    mode.AllocGraticuleBuffers();
    mode.BuildGraticule();
    mode.SetExtraWords(extraWords);
    if (mode.AllocTraceBuffers(points, 1, 80, 0) < 0)
        __builtin_trap();
    mode.ProcessTrace(words);
    std::string caption;
    mode.OnSoftKey11(caption); // the GSCN column too
    mode.ProcessTrace(words);

    // The list stays a list, the table keeps its shape, and every text fits a cell.
    if (mode.ChannelCount() < 1 || mode.ChannelCount() > 8 || mode.Technology() > 3)
        __builtin_trap();
    const std::vector<std::string> table = mode.TableTexts();
    if (table.size() != size_t(ChScan_Test::kTexts * ChScan_Test::kColumns))
        __builtin_trap();
    for (const std::string& t : table)
        if (t.size() > 31)
            __builtin_trap();
    return 0;
}
