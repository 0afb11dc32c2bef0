// libFuzzer entry: the ultrasonic spectrum analyser with an arbitrary span table, setup
// and result geometry decoding arbitrary result words, then asked for its captions,
// span list and marker read-outs; a marker's Hz must be the point's spacing, rounded.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/DefaultSettingsImage.h"
#include "core/DeviceInfoBlock.h"
#include "core/DspCommandPacket.h"
#include "core/InstrumentVariant.h"
#include "modes/ultrasonic/US_spana.h"
#include "platform/ByteOrder.h"
#include "tests/core/TestModeSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kHead = 32;
    if (size < kHead)
        return 0;
    static const bool prepared = [] {
        InitDspSettingsDefaults(InstrumentVariant::kHxt);
        return true;
    }();
    (void)prepared;

    // Bytes 0..7: the span table; 8..27 the setup words s0..s4; 28..31 points, traces and
    // extra words of the run.
    DeviceInfoBlock info;
    std::memcpy(&info.bytes[DeviceInfoBlock::kSpanTableOffset], data, 8);
    g_deviceInfo.Set(info);

    DspCommandPacket packet;
    US_spana mode(nullptr, &packet, nullptr);
    packet.WriteBytes(DspCommandPacket::kSetupOffset, data + 8, 20);
    LayOutFrame(mode);
    const int points = 1 + ((data[28] << 8) | data[29]) % 20000;
    const int traces = 1 + data[30] % 3;
    mode.SetExtraWords(data[31]);
    if (mode.AllocTraceBuffers(points, traces, FrameGeometry::kX0, 0) < 0)
        return 0;
    mode.OnMeasurementStart();

    std::vector<uint32_t> words((size - kHead) / 4);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = ReadU32(data + kHead + 4 * i);
    mode.CheckResult(words);
    mode.ProcessTrace(words);
    mode.GetResultText();
    for (int point : {0, points / 2, points - 1, points, -1})
        mode.GetMarkerText(0, point);
    mode.GetDeltaMarkerText(0, points - 1);
    for (int key = 107; key <= 120; ++key)
        mode.GetSoftKeyText(key);
    mode.GetStatusText();
    mode.SpanItems();
    uint64_t hz = 0;
    if (mode.PointHz(points - 1, hz) && mode.RatioDenominator() != 0) {
        const double exact = double(points - 1) * mode.RatioNumerator() * 1000.0 / mode.RatioDenominator();
        if (double(hz) < exact - 1.0 || double(hz) > exact + 1.0)
            __builtin_trap();
    }
    return 0;
}
