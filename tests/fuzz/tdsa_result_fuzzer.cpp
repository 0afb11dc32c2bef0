// libFuzzer entry: arbitrary bytes as the time-domain power and spectrum mode's stored
// setup, the result geometry the DSP announced at its start and the words of one result,
// decoded into the two graphs, drawn, clicked and read by markers on every trace.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/DefaultSettingsImage.h"
#include "core/DspCommandPacket.h"
#include "core/InstrumentVariant.h"
#include "modes/spectrum/TDSA_Test.h"
#include "platform/gui/DeviceContext.h"
#include "tests/fuzz/ModeHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kHeader = 20 + 6;
    if (size < kHeader)
        return 0;
    fuzz::WidgetPlatform();
    // The stored setup (image bytes 204..223), then extra words, traces, points and a
    // clicked point, then the result's words.
    std::memcpy(g_defaultSettings.bytes.data() + 204, data, 20);
    const uint8_t extraWords = data[20];
    const int traces = 1 + data[21] % 3;
    const int points = 2 + ((data[22] << 8) | data[23]) % 2000;
    const int clicked = (data[24] << 8 | data[25]) - 1000;
    std::vector<uint32_t> words((size - kHeader) / 4);
    if (!words.empty())
        std::memcpy(words.data(), data + kHeader, words.size() * 4);

    static DspCommandPacket packet;
    static fuzz::QuietMainWindow window;
    TDSA_Test mode(&window, &packet, InstrumentVariant::kVka, nullptr);
    const CRect second(80, 60, 1080, 372), main(80, 372, 1080, 660);
    mode.SetGraphArea(main, second, 100, 28, second.top, second.Height(), main.Height());
    mode.AllocGraticuleBuffers();
    mode.BuildGraticule();
    mode.SetExtraWords(extraWords);
    if (mode.AllocTraceBuffers(points, traces, main.left, 0) < 0)
        __builtin_trap();
    mode.OnMeasurementStart();
    mode.ProcessTrace(words);
    mode.OnGraphClick(clicked, 0);

    // The focal window stays inside the trace, the coordinates inside their graphs.
    if (mode.WindowStart() < 0 || mode.WindowStart() >= points || mode.WindowLength() > points)
        __builtin_trap();
    if (mode.FocalStartUs() + mode.FocalWidthUs() > 40000 + 4095)
        __builtin_trap();
    const std::vector<POINT>& p = mode.TracePoints();
    for (int k = 0; k < traces; ++k)
        for (int j = 0; j < points; ++j) {
            const int y = p[size_t(k * points + j)].y;
            const bool inMain = y >= mode.LevelLow() && y <= mode.LevelHigh();
            const bool inSecond = y >= second.top && y < mode.LevelLow();
            if (!(k < 2 ? inMain : inSecond) && words.size() > 0 && y != 0)
                __builtin_trap();
        }

    static CBitmap bitmap;
    if (!bitmap.GetSafeHandle())
        bitmap.CreateCompatibleBitmap(nullptr, 1280, 800);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    CPen pens[3] = {{PS_SOLID, 0, RGB(0, 255, 0)}, {PS_SOLID, 0, RGB(255, 255, 0)}, {PS_SOLID, 0, RGB(0, 255, 255)}};
    CPen* pen3[3] = {&pens[0], &pens[1], &pens[2]};
    for (int t = 0; t < 3; ++t) {
        mode.DrawTraces(&dc, pen3, t);
        (void)mode.GetMarkerText(0, clicked);
        (void)mode.GetDeltaMarkerText(clicked, points - 1);
        mode.SwitchMarkerTrace();
    }
    return 0;
}
