// libFuzzer entry: the network analyser's analyser with an arbitrary setup (its time scale
// among it), display mode, transmitter loss and result geometry decoding arbitrary result
// words, then asked for its captions and its marker and delta-marker read-outs.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/CommonSettingsBlock.h"
#include "core/DefaultSettingsImage.h"
#include "core/DeviceInfoBlock.h"
#include "core/DspCommandPacket.h"
#include "core/InstrumentVariant.h"
#include "modes/spectrum/PEB_VNA_spana.h"
#include "platform/ByteOrder.h"
#include "tests/core/TestModeSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kHead = 36;
    if (size < kHead)
        return 0;
    static const bool prepared = [] {
        InitDspSettingsDefaults(InstrumentVariant::kPeb);
        return true;
    }();
    (void)prepared;

    // Bytes 0..7: the span table; 8..27 the setup words s0..s4; 28..31 points, traces and
    // extra words of the run; 32 the display mode, 33 the transmitter loss.
    DeviceInfoBlock info;
    std::memcpy(&info.bytes[DeviceInfoBlock::kSpanTableOffset], data, 8);
    g_deviceInfo.Set(info);

    DspCommandPacket packet;
    PEB_VNA_spana mode(nullptr, &packet, InstrumentVariant::kPeb, nullptr);
    packet.WriteBytes(DspCommandPacket::kSetupOffset, data + 8, 20);
    packet.SetSetting(Settings::kDisplayMode, data[32] & 3u);
    packet.SetByte(109, data[33]);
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
    mode.GetDeltaMarkerText(points - 1, -1);
    for (int key = 107; key <= 120; ++key)
        mode.GetSoftKeyText(key);
    mode.OnStopRestart();
    if (packet.Byte(109) != data[33])
        __builtin_trap();
    return 0;
}
