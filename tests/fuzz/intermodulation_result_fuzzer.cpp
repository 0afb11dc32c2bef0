// libFuzzer entry: the nonlinear ultrasound test with an arbitrary setup and result
// geometry decoding arbitrary result words (the packed word, point indices, trace bytes),
// then asked for its result text, automatic markers, read-outs and captions. Every
// automatic marker must lie on the trace, and a spacing the search reports must fit its
// field.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/DefaultSettingsImage.h"
#include "core/DeviceInfoBlock.h"
#include "core/DspCommandPacket.h"
#include "core/InstrumentVariant.h"
#include "modes/ultrasonic/US_IMD3_test.h"
#include "platform/ByteOrder.h"
#include "tests/core/TestModeSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kHead = 20;
    if (size < kHead)
        return 0;
    static const bool prepared = [] {
        InitDspSettingsDefaults(InstrumentVariant::kHxt);
        return true;
    }();
    (void)prepared;

    // Bytes 0..11: the three setup words; 12..15 the frequency limits; 16..19 points,
    // traces and extra words of the run.
    DeviceInfoBlock info;
    std::memcpy(&info.bytes[DeviceInfoBlock::kLowestFrequencyMhzOffset], data + 12, 4);
    g_deviceInfo.Set(info);

    DspCommandPacket packet;
    US_IMD3_test mode(nullptr, &packet, nullptr);
    packet.WriteBytes(DspCommandPacket::kSetupOffset, data, ImdSetup::kBytes);
    LayOutFrame(mode);
    const int points = 1 + ((data[16] << 8) | data[17]) % 8192;
    const int traces = 1 + data[18] % 3;
    mode.SetExtraWords(data[19]);
    if (mode.AllocTraceBuffers(points, traces, FrameGeometry::kX0, 0) < 0)
        return 0;
    mode.OnMeasurementStart();

    std::vector<uint32_t> words((size - kHead) / 4);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = ReadU32(data + kHead + 4 * i);
    mode.ProcessTrace(words);
    mode.GetResultText();
    if (packet.SetupSetting(ImdSetup::kSpacingKhz) > ImdSetup::kMaxSpacingKhz ||
        packet.SetupSetting(ImdSetup::kToneKhz) != (ReadU32(data) & 0x7FFF))
        __builtin_trap(); // the reported spacing spilt into its neighbours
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
