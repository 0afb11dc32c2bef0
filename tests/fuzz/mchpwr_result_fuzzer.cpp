// libFuzzer entry: arbitrary bytes as the multi-channel power mode's stored setup (channel
// list, span and RBW fields), the result geometry the DSP announced, the words of one
// result and a "*.spr" file, decoded into the table, the trace and the trigger line, and
// the file's record replayed with and without the span check.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/DefaultSettingsImage.h"
#include "core/DspCommandPacket.h"
#include "core/InstrumentVariant.h"
#include "core/SpectrumRecordFile.h"
#include "modes/cellular/MCHPWR_test.h"
#include "tests/fuzz/ModeHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 72)
        return 0;
    // The stored setup, the extra words, the points, the record index, the result's length
    // in words; the result, then the file.
    std::memcpy(g_defaultSettings.bytes.data() + MCHPWR_test::kSetupImageOffset, data, 64);
    const uint8_t extraWords = data[64];
    const int points = 1 + ((data[65] << 8) | data[66]) % 7000;
    const uint32_t index = uint32_t(data[67]) | uint32_t(data[68]) << 8;
    const size_t resultWords = std::min<size_t>((size_t(data[69]) << 8 | data[70]), (size - 72) / 4);
    const uint8_t checkFirst = data[71];
    std::vector<uint32_t> words(resultWords);
    if (!words.empty())
        std::memcpy(words.data(), data + 72, words.size() * 4);
    std::vector<uint8_t> file(data + 72 + 4 * resultWords, data + size);

    fuzz::WidgetPlatform(); // the table's font
    static DspCommandPacket packet;
    MCHPWR_test mode(nullptr, &packet, InstrumentVariant::kVka, nullptr);
    mode.SetGraphArea(CRect(80, 246, 1070, 660), CRect(80, 60, 1070, 246), 110, 30, 60, 186, 414);
    mode.AllocGraticuleBuffers();
    mode.BuildGraticule();
    mode.SetExtraWords(extraWords);
    if (mode.AllocTraceBuffers(points, 1, 80, 0) < 0)
        __builtin_trap();
    mode.ProcessTrace(words);

    SpectrumRecord record;
    const std::string error = SpectrumRecordFile::ReadRecord(file, index, record);
    if (error.empty() && (record.samples.size() > record.pointCount ||
                          record.samples.size() + SpectrumRecord::kHeaderBytes > 4 * size_t(record.lengthWords) ||
                          4 * size_t(record.lengthWords) + 4 > file.size()))
        __builtin_trap(); // samples beyond what the record or the file holds
    // The same bytes as an open file, through the mode: with the span check, then as a
    // replayed result.
    if (std::FILE* f = fmemopen(file.empty() ? nullptr : file.data(), file.size(), "rb")) {
        const std::string applied = mode.ApplyRecordFrom(f, index, checkFirst & 1);
        if (applied != error && (!error.empty() || applied.rfind("Change span to ", 0) != 0))
            __builtin_trap(); // the mode reads the file as the reader does
        std::fclose(f);
    }
    if (std::FILE* f = fmemopen(file.empty() ? nullptr : file.data(), file.size(), "rb")) {
        mode.ApplyRecordFrom(f, index, false);
        std::fclose(f);
    }

    // The table keeps its shape and every text fits a cell.
    const std::vector<std::string> table = mode.TableTexts();
    if (table.size() != size_t(MCHPWR_test::kRows * MCHPWR_test::kColumns))
        __builtin_trap();
    for (const std::string& t : table)
        if (t.size() > 31)
            __builtin_trap();
    if (mode.DecodedValues().size() != size_t(points))
        __builtin_trap();
    return 0;
}
