// libFuzzer entry: the wide-span analyser with arbitrary instrument tables, setup and
// result geometry decoding arbitrary result words, then asked for its captions, lists,
// read-outs and the span covering an arbitrary range.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/DefaultSettingsImage.h"
#include "core/DeviceInfoBlock.h"
#include "core/DspCommandPacket.h"
#include "core/InstrumentVariant.h"
#include "modes/spectrum/WSPANA_Test.h"
#include "platform/ByteOrder.h"
#include "tests/core/TestModeSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kHead = 40;
    if (size < kHead)
        return 0;
    static const bool prepared = [] {
        InitDspSettingsDefaults(InstrumentVariant::kVka);
        return true;
    }();
    (void)prepared;

    // Bytes 0..11: the wide spans and divisors; 12..15 the frequency limits; 16..35 the
    // setup words s0..s4; 36..39 points, traces and extra words of the run.
    DeviceInfoBlock info;
    std::memcpy(&info.bytes[DeviceInfoBlock::kWideSpanTableOffset], data, 6);
    std::memcpy(&info.bytes[DeviceInfoBlock::kWideRbwDivisorOffset], data + 6, 6);
    std::memcpy(&info.bytes[DeviceInfoBlock::kLowestFrequencyMhzOffset], data + 12, 4);
    info.bytes[DeviceInfoBlock::kSweepStepChangeableOffset] = data[0] & 1;
    g_deviceInfo.Set(info);

    DspCommandPacket packet;
    WSPANA_Test mode(nullptr, &packet, InstrumentVariant::kVka, nullptr);
    packet.WriteBytes(DspCommandPacket::kSetupOffset, data + 16, 20);
    LayOutFrame(mode);
    const int points = 1 + ((data[36] << 8) | data[37]) % 20000;
    const int traces = 1 + data[38] % 3;
    const uint8_t extraWords = data[39];
    mode.SetExtraWords(extraWords);
    if (mode.AllocTraceBuffers(points, traces, FrameGeometry::kX0, 0) < 0)
        return 0;
    mode.OnMeasurementStart();

    std::vector<uint32_t> words((size - kHead) / 4);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = ReadU32(data + kHead + 4 * i);
    mode.CheckResult(words);
    mode.ProcessTrace(words);
    mode.GetResultText();
    mode.GetMarkerText(0, int(data[36]) * points / 256);
    mode.GetDeltaMarkerText(0, points - 1);
    for (int key = 107; key <= 120; ++key)
        mode.GetSoftKeyText(key);
    mode.GetStatusText();
    mode.WideSpanItems();
    mode.WideRbwItems();
    const auto choice = CoverRange(info, int32_t(ReadU32(data + 16)), int32_t(ReadU32(data + 20)));
    if (choice && (choice->index < 0 || choice->index >= int(DeviceInfoBlock::kWideSpanEntries) ||
                   info.bytes[DeviceInfoBlock::kWideSpanTableOffset + size_t(choice->index)] == 0))
        __builtin_trap();
    return 0;
}
