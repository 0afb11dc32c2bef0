// libFuzzer entry: the capacitor and impedance test with an arbitrary setup, scale, display
// and result geometry decoding arbitrary result words with its tolerance band on, then
// asked for its figures, captions, axis texts and marker read-outs. The band must stay
// inside the graph's level coordinates and the figures must be a status or four lines.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/DefaultSettingsImage.h"
#include "core/DisplayState.h"
#include "core/DspCommandPacket.h"
#include "core/InstrumentVariant.h"
#include "modes/ultrasonic/Gain_Resp_test.h"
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

    // Bytes 0..19: the setup (packet bytes 24..43); 20: display mode; 21: scale code;
    // 22..23: points; 24: extra words; 25: reference level; 26..31 spare.
    DspCommandPacket packet;
    g_referenceLevel = int8_t(data[25]);
    Gain_Resp_test mode(nullptr, &packet, nullptr);
    packet.WriteBytes(DspCommandPacket::kSetupOffset, data, 20);
    packet.SetSetting(Settings::kDisplayMode, data[20] % 4);
    packet.SetSetting(Settings::kDigitalGain, data[21] % 32);
    LayOutFrame(mode);
    const int points = 1 + ((data[22] << 8) | data[23]) % 20000;
    mode.SetExtraWords(data[24]);
    if (mode.AllocTraceBuffers(points, 1, FrameGeometry::kX0, mode.GetExtraPointCount()) < 0)
        return 0;
    mode.OnMeasurementStart();
    std::string caption;
    mode.OnSoftKey10(caption); // the tolerance band on

    std::vector<uint32_t> words((size - kHead) / 4);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = ReadU32(data + kHead + 4 * i);
    if (mode.ProcessTrace(words) == ResultUse::kDrawn) {
        const auto& y = mode.TracePoints();
        for (size_t k = 0; k < 3 * size_t(points) && k < y.size(); ++k)
            if (y[k].y < mode.LevelLow() || y[k].y > mode.LevelHigh())
                __builtin_trap();
    }
    const std::string text = mode.GetResultText();
    if (!text.empty() && text != "Needs cal first!" && text != "Out of range!" &&
        std::count(text.begin(), text.end(), '\n') != 4)
        __builtin_trap();
    for (int point : {0, points / 2, points - 1, points, -1})
        mode.GetMarkerText(0, point);
    mode.GetDeltaMarkerText(0, points - 1);
    for (int key = 107; key <= 120; ++key)
        mode.GetSoftKeyText(key);
    mode.GetStatusText();
    mode.LevelAxisTexts();
    return 0;
}
