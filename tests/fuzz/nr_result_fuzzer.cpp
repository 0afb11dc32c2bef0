// libFuzzer entry: arbitrary bytes as the NR cell mode's stored setup (display mode,
// case, division byte, search bandwidth, lock), the result geometry the DSP announced and
// the words of results, decoded into the table, the MIB text and the trace, and a channel
// list taken from a result's count and frequencies.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/DefaultSettingsImage.h"
#include "core/DisplayState.h"
#include "core/DspCommandPacket.h"
#include "core/InstrumentVariant.h"
#include "modes/cellular/G5NR_Test.h"
#include "tests/fuzz/ModeHarness.h"

namespace {
class OpenNr : public G5NR_Test {
public:
    using G5NR_Test::G5NR_Test;
    using G5NR_Test::OnChannelListReported;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 12)
        return 0;
    // The stored setup (area bytes 0..5), the extra words, the points, then the result.
    std::memcpy(g_defaultSettings.bytes.data() + G5NR_Test::kNrSetupStoreOffset, data, 6);
    const uint8_t extraWords = data[6];
    const int points = 1 + ((data[7] << 8) | data[8]) % 1200;
    const bool list = data[9] & 1;
    std::vector<uint32_t> words((size - 12) / 4);
    if (!words.empty())
        std::memcpy(words.data(), data + 12, words.size() * 4);

    fuzz::WidgetPlatform();
    static DspCommandPacket packet;
    static fuzz::QuietMainWindow window;
    OpenNr mode(&window, &packet, InstrumentVariant::kVka, nullptr);
    mode.SetGraphArea(CRect(80, 432, 1080, 756), CRect(80, 60, 1080, 432), 100, 60, 60, 372, 324);
    mode.AllocGraticuleBuffers();
    mode.BuildGraticule();
    mode.SetExtraWords(extraWords);
    if (mode.AllocTraceBuffers(points, 1, 80, 0) < 0)
        __builtin_trap();
    mode.ProcessTrace(words);
    mode.ProcessTrace(words);
    const std::string text = mode.GetResultText();
    if (text.size() > 200)
        __builtin_trap();

    // The table keeps its size; no text outgrows its cell's slot.
    const std::vector<std::string> table = mode.TableTexts();
    if (table.size() != size_t(LTE4G_Test::kTableRows) * LTE4G_Test::kTableColumns)
        __builtin_trap();
    for (const std::string& t : table)
        if (t.size() >= size_t(LTE4G_Test::kCellTextLength))
            __builtin_trap();
    if (mode.DisplayMode() > 3 || g_graticule.horizontalDivisions < 1 || g_graticule.horizontalDivisions > 20)
        __builtin_trap();

    // A channel list reported by the instrument: at most eight channels are stored.
    if (list && words.size() * 4 >= CellRecord::kBytes) {
        mode.OnChannelListReported(reinterpret_cast<const uint8_t*>(words.data()));
        for (size_t kind = 0; kind < 4; ++kind) {
            const uint8_t* stored = g_defaultSettings.bytes.data() + DefaultSettingsImage::kLatestChannelListsOffset +
                                    kind * DefaultSettingsImage::kChannelListSize;
            if (stored[22] > 8)
                __builtin_trap();
        }
    }
    return 0;
}
