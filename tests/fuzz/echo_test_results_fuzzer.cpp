// libFuzzer entry: the pulse-echo test fed with whatever a DSP might send it: the setup
// it pushes at a start (time scale, span, domain, scale), the result geometry, the
// result words and a settings echo; then the read-outs at arbitrary marker points and the
// axis labels and captions that the paint would ask for.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/DefaultSettingsImage.h"
#include "core/DspCommandPacket.h"
#include "core/InstrumentVariant.h"
#include "modes/ultrasonic/ECSND_Test.h"
#include "modes/ultrasonic/WaveSpeed.h"

namespace {
constexpr size_t kHeader = EchoTestSetup::kSize + 20 + 2 + 1 + 1 + 2 + 8;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeader)
        return 0;
    static bool prepared = false;
    if (!prepared) {
        g_defaultSettings.Clear();
        InitDspSettingsDefaults(InstrumentVariant::kHxt);
        prepared = true;
    }
    DspCommandPacket packet;
    ECSND_Test mode(nullptr, &packet, nullptr);
    size_t at = 0;
    // The setup as a start acknowledgement pushes it.
    packet.WriteBytes(DspCommandPacket::kSetupOffset, data, EchoTestSetup::kSize);
    at += EchoTestSetup::kSize;
    CommonSettingsBlock echo = CommonSettingsBlock::FromBytes(data + at);
    at += 20;
    const int points = data[at] | data[at + 1] << 8;
    const int traces = 1 + data[at + 2] % 3;
    const uint8_t extraWords = data[at + 3];
    SetWaveSpeed(uint16_t(data[at + 4] | data[at + 5] << 8));
    at += 6;
    int32_t markers[2];
    std::memcpy(markers, data + at, sizeof markers);
    at += sizeof markers;

    mode.SetGraphArea(CRect(80, 60, 1080, 660), CRect(), 100, 60, 60, 0, 600);
    mode.AllocGraticuleBuffers();
    mode.BuildGraticule();
    mode.SetExtraWords(extraWords);
    if (mode.AllocTraceBuffers(points, traces, 80, 0) >= 0) {
        mode.OnMeasurementStart();
        std::vector<uint32_t> words((size - at) / 4);
        if (!words.empty())
            std::memcpy(words.data(), data + at, words.size() * 4);
        mode.ProcessTrace(words);
        mode.ApplySettingsEcho(echo);
        mode.GetMarkerText(0, markers[0]);
        mode.GetMarkerText(1, markers[1]);
        mode.GetDeltaMarkerText(markers[0], markers[1]);
        if (points > 0) {
            mode.GetMarkerText(0, points - 1);
            mode.GetDeltaMarkerText(0, points - 1);
        }
    }
    mode.UpdateDisplayDomain();
    mode.AxisLabelTexts();
    for (int key = 107; key <= 120; ++key)
        mode.GetSoftKeyText(key);
    mode.GetStatusText();
    mode.OnHorizontalDrag(markers[0]);
    return 0;
}
