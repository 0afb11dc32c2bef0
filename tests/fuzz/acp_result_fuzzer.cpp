// libFuzzer entry: arbitrary bytes as the result geometry the DSP announced at the start of
// the adjacent channel power mode and the words of its results (the channel block with its
// count, spacing, width and start, then the trace), decoded and drawn with the channel
// bars, texts and mask as the main window paints them.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/DspCommandPacket.h"
#include "core/InstrumentVariant.h"
#include "modes/spectrum/ACP_Test.h"
#include "platform/gui/DeviceContext.h"
#include "tests/fuzz/ModeHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    fuzz::WidgetPlatform();
    const uint8_t extraWords = data[0];
    const int points = 1 + ((data[1] << 8) | data[2]) % 4000;
    const bool maskShown = data[3] & 1;
    std::vector<uint32_t> words((size - 4) / 4);
    if (!words.empty())
        std::memcpy(words.data(), data + 4, words.size() * 4);

    static fuzz::QuietMainWindow window;
    static DspCommandPacket packet;
    ACP_Test mode(&window, &packet, InstrumentVariant::kVka, nullptr);
    const CRect graph(80, 60, 850, 608);
    mode.SetGraphArea(graph, CRect(), 77, 55, 0, 0, 548);
    mode.SetExtraWords(extraWords);
    const int extent = mode.AllocTraceBuffers(points, 1, graph.left, 0);
    if (extent < 0)
        return 0;
    mode.OnMeasurementStart();
    if (maskShown) {
        std::string caption;
        mode.OnSoftKey3(caption);
    }
    mode.ProcessTrace(words);
    for (const auto& c : mode.ShownChannels())
        if (c.first < 0 || c.last >= points || c.first > c.last)
            __builtin_trap();

    static CBitmap bitmap;
    static bool made = bitmap.CreateCompatibleBitmap(nullptr, 1280, 800);
    (void)made;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowOrg(graph.left, graph.top);
    dc.SetViewportOrg(graph.left, graph.top);
    dc.SetWindowExt(std::max(1, mode.TraceExtentX()), mode.LevelRange() * 100 - 1);
    dc.SetViewportExt(graph.Width() - 1, graph.Height() - 1);
    mode.DrawOverlay(&dc);
    dc.SelectObject(static_cast<CBitmap*>(nullptr));
    return 0;
}
