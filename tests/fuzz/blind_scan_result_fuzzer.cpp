// libFuzzer entry: arbitrary bytes as the blind scan's stored setup, the result geometry
// the DSP announced at its start and the words of a few results, taken into the ring and
// the table, then the band ranges those bytes pick, merged and packed.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/DefaultSettingsImage.h"
#include "core/DspCommandPacket.h"
#include "core/InstrumentVariant.h"
#include "modes/cellular/BSCAN_Test.h"
#include "tests/fuzz/ModeHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 16)
        return 0;
    // The stored setup (area bytes 0..11), the extra words and points announced, then
    // results of a fixed length.
    std::memcpy(g_defaultSettings.bytes.data() + 380, data, 12);
    const uint8_t extraWords = data[12];
    const int points = 1 + ((data[13] << 8) | data[14]) % 600;
    const size_t resultWords = 1 + data[15] % 8;
    data += 16;
    size -= 16;

    fuzz::WidgetPlatform(); // the table's face
    static DspCommandPacket packet;
    BSCAN_Test mode(nullptr, &packet, InstrumentVariant::kVka, nullptr);
    mode.SetGraphArea(CRect(80, 340, 1080, 756), CRect(80, 60, 1080, 340), 100, 46, 60, 280, 416);
    mode.AllocGraticuleBuffers();
    mode.BuildGraticule();
    mode.SetExtraWords(extraWords);
    if (mode.AllocTraceBuffers(points, 1, 80, 0) < 0)
        __builtin_trap();
    if (mode.StartMhz() > mode.EndMhz())
        __builtin_trap();
    std::vector<uint32_t> words(resultWords);
    while (size >= resultWords * 4) {
        std::memcpy(words.data(), data, resultWords * 4);
        mode.ProcessTrace(words);
        mode.CheckResult(words);
        data += resultWords * 4;
        size -= resultWords * 4;
    }
    // The table keeps its size, the ring its 64 cells.
    if (mode.TableTexts().size() != size_t(BSCAN_Test::kRows * BSCAN_Test::kColumns) ||
        mode.StoredCells().size() > size_t(BSCAN_Test::kRingSize))
        __builtin_trap();
    for (int j = 0; j < points; ++j)
        if (mode.TracePoints()[size_t(j)].x < 80 || mode.TracePoints()[size_t(j)].x > 1080)
            __builtin_trap();

    // The rest as band edges: the ranges stay ascending, apart and few, and their packed
    // entries never end the list early.
    std::vector<ScanRange> ranges;
    for (size_t i = 0; i + 8 <= size; i += 8) {
        uint32_t low, high;
        std::memcpy(&low, data + i, 4);
        std::memcpy(&high, data + i + 4, 4);
        BSCAN_Test::AddBandRange(ranges, {low % 7000000, high % 7000000});
    }
    if (ranges.size() > BSCAN_Test::kMaxRanges)
        __builtin_trap();
    for (size_t j = 1; j < ranges.size(); ++j)
        if (ranges[j].lowKhz < ranges[j - 1].highKhz + 200)
            __builtin_trap();
    if (!ranges.empty())
        for (uint16_t e : BSCAN_Test::EncodeBandRanges(ranges, ranges.front().lowKhz / 1000 * 1000))
            if (e == 0)
                __builtin_trap();
    return 0;
}
