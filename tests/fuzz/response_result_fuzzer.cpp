// libFuzzer entry: the response test fed with whatever a DSP might send it: the setup a
// start acknowledgement pushes (rate, divider, exponent, first point, domain, span), the
// result geometry and words and a settings echo; then the read-outs at arbitrary marker
// points, the axis labels and the captions the paint asks for. A frequency read-out must
// be the point's spacing times its index.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/DefaultSettingsImage.h"
#include "core/DspCommandPacket.h"
#include "core/InstrumentVariant.h"
#include "modes/ultrasonic/GRESP_test.h"
#include "modes/ultrasonic/WaveSpeed.h"

namespace {
constexpr size_t kHeader = ResponseSetup::kSize + 20 + 2 + 1 + 1 + 2 + 8;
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
    GRESP_test mode(nullptr, &packet, nullptr);
    size_t at = 0;
    packet.WriteBytes(DspCommandPacket::kSetupOffset, data, ResponseSetup::kSize);
    at += ResponseSetup::kSize;
    const CommonSettingsBlock echo = CommonSettingsBlock::FromBytes(data + at);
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
    if (mode.AllocTraceBuffers(points, traces, 80, mode.GetExtraPointCount()) >= 0) {
        mode.OnMeasurementStart();
        std::vector<uint32_t> words((size - at) / 4);
        if (!words.empty())
            std::memcpy(words.data(), data + at, words.size() * 4);
        if (mode.ProcessTrace(words) == ResultUse::kDrawn) {
            mode.ApplySettingsEcho(echo);
            for (int m : {markers[0], markers[1], 0, points - 1, points, -1})
                mode.GetMarkerText(0, m);
            mode.GetDeltaMarkerText(markers[0], markers[1]);
            mode.GetDeltaMarkerText(0, points - 1);
            // In the frequency domain the last point reads its index times the spacing.
            packet.SetByte(ResponseSetup::kDomain, 0);
            packet.SetSetting(Settings::kDisplayMode, 0);
            const std::string text = mode.GetMarkerText(0, points - 1);
            double level = 0, mhz = 0;
            if (std::sscanf(text.c_str(), "M1: %lfdB @ %lfMHz", &level, &mhz) == 2) {
                const double expected =
                    double(points - 1) * mode.RatioNumerator() / (double(mode.RatioDenominator()) * 1000.0);
                if (std::fabs(mhz - expected) > 1e-6 * std::max(1.0, expected))
                    __builtin_trap();
            }
        }
    }
    mode.UpdateSpanParameters();
    mode.AxisLabelTexts();
    for (int key = 107; key <= 120; ++key)
        mode.GetSoftKeyText(key);
    mode.GetStatusText();
    mode.UpdateControlStates();
    return 0;
}
