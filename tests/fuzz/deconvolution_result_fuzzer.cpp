// libFuzzer entry: the deconvolution test fed with two results of arbitrary words and
// geometry, the level scale changed between them; then its result text, captions and
// menu. Whatever the record says (state, window, levels), the reference trace stays
// inside the graph's level coordinates and the state inside its four bits.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "core/DefaultSettingsImage.h"
#include "core/DisplayState.h"
#include "core/DspCommandPacket.h"
#include "core/InstrumentVariant.h"
#include "modes/ultrasonic/HRESP_test.h"

namespace {
constexpr size_t kHeader = ResponseSetup::kSize + 2 + 1 + 1 + 1 + 2;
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
    HRESP_test mode(nullptr, &packet, nullptr);
    size_t at = 0;
    packet.WriteBytes(DspCommandPacket::kSetupOffset, data, ResponseSetup::kSize);
    at += ResponseSetup::kSize;
    const int points = data[at] | data[at + 1] << 8;
    const int traces = 1 + data[at + 2] % 3;
    const uint8_t extraWords = data[at + 3];
    const int scale = 1 + data[at + 4] % 20;
    const size_t split = data[at + 5] | data[at + 6] << 8;
    at += 7;

    mode.SetGraphArea(CRect(80, 60, 1080, 660), CRect(), 100, 60, 60, 0, 600);
    mode.AllocGraticuleBuffers();
    mode.BuildGraticule();
    mode.SetExtraWords(extraWords);
    if (mode.AllocTraceBuffers(points, traces, 80, 0) < 0)
        return 0;
    mode.OnMeasurementStart();
    std::vector<uint32_t> words((size - at) / 4);
    if (!words.empty())
        std::memcpy(words.data(), data + at, words.size() * 4);
    const size_t first = std::min(words.size(), split);
    mode.ProcessTrace(std::span<const uint32_t>(words.data(), first));
    mode.SetLevelScale(scale);
    mode.ProcessTrace(std::span<const uint32_t>(words.data() + first, words.size() - first));
    mode.ProcessTrace(words);

    if (mode.CalibrationState() > 15)
        __builtin_trap();
    if (mode.TraceMode() == TestBase::kTwoTraces) {
        const std::vector<POINT>& p = mode.TracePoints();
        for (int j = 0; j < points; ++j) {
            const int y = p[size_t(points + j)].y;
            if (y < mode.LevelLow() || y > mode.LevelHigh())
                __builtin_trap();
        }
    }
    mode.GetResultText();
    mode.CalibrationItems();
    for (int key = 107; key <= 120; ++key)
        mode.GetSoftKeyText(key);
    mode.GetStatusText();
    mode.GetMarkerText(0, points - 1);
    return 0;
}
