// libFuzzer entry: the pulsed test with an arbitrary setup and result geometry decoding
// arbitrary result words, then asked for its figures, automatic markers, read-outs and
// captions. Every automatic marker must lie on the trace.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/DefaultSettingsImage.h"
#include "core/DeviceInfoBlock.h"
#include "core/DspCommandPacket.h"
#include "core/InstrumentVariant.h"
#include "modes/ultrasonic/PHD2_test.h"
#include "platform/ByteOrder.h"
#include "tests/core/TestModeSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kHead = 24;
    if (size < kHead)
        return 0;
    static const bool prepared = [] {
        InitDspSettingsDefaults(InstrumentVariant::kHxt);
        return true;
    }();
    (void)prepared;

    // Bytes 0..15: the pulse setup (packet 24..39); 16..19 the frequency limits; 20..23
    // points, traces and extra words of the run.
    DeviceInfoBlock info;
    std::memcpy(&info.bytes[DeviceInfoBlock::kLowestFrequencyMhzOffset], data + 16, 4);
    g_deviceInfo.Set(info);

    DspCommandPacket packet;
    PHD2_test mode(nullptr, &packet, nullptr);
    packet.WriteBytes(DspCommandPacket::kSetupOffset, data, PulseSetup::kBytes);
    const CRect second(80, 60, 1080, 372), main(80, 372, 1080, 660);
    mode.SetGraphArea(main, second, 100, 28, 60, second.Height(), main.Height());
    mode.AllocGraticuleBuffers();
    mode.BuildGraticule();
    const int points = 1 + ((data[20] << 8) | data[21]) % 8192;
    const int traces = 1 + data[22] % 3;
    mode.SetExtraWords(data[23]);
    if (mode.AllocTraceBuffers(points, traces, 80, 0) < 0)
        return 0;
    mode.OnMeasurementStart();

    std::vector<uint32_t> words((size - kHead) / 4);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = ReadU32(data + kHead + 4 * i);
    mode.ProcessTrace(words);
    mode.GetResultText();
    std::array<int32_t, 6> markers{};
    mode.InitMarkerSet(markers);
    for (int32_t m : markers) {
        if (m < -1 || m >= points)
            __builtin_trap();
        if (m >= 0)
            mode.GetMarkerText(0, m);
    }
    for (int point : {0, points / 2, points - 1, points, -1})
        mode.GetMarkerText(0, point);
    mode.GetDeltaMarkerText(0, points - 1);
    for (int key = 107; key <= 120; ++key)
        mode.GetSoftKeyText(key);
    mode.GetStatusText();
    return 0;
}
