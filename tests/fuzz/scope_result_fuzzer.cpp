// libFuzzer entry: the oscilloscope with an arbitrary setup, trigger state and result
// geometry decoding arbitrary result words, then dragged, armed, drawn and asked for its
// captions, labels, peak and marker read-outs. The delay it keeps must be the one the
// result gave, and a peak must lie on the trace.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/DefaultSettingsImage.h"
#include "core/DspCommandPacket.h"
#include "core/InstrumentVariant.h"
#include "modes/ultrasonic/TD_Scope.h"
#include "platform/ByteOrder.h"
#include "platform/gui/DeviceContext.h"
#include "tests/core/FramePainter.h"
#include "tests/core/TestModeSupport.h"
#include "tests/fuzz/ModeHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kHead = 48;
    if (size < kHead)
        return 0;
    static const bool prepared = [] {
        fuzz::WidgetPlatform();
        InitDspSettingsDefaults(InstrumentVariant::kHxt);
        return true;
    }();
    (void)prepared;

    // Bytes 0..39: the setup as a stored slot or a pushed setup brings it; 40..43 points,
    // traces and extra words; 44 the echoed trigger state; 45..47 drags.
    DspCommandPacket packet;
    fuzz::QuietMainWindow window;
    TD_Scope mode(&window, &packet, nullptr);
    packet.WriteBytes(DspCommandPacket::kSetupOffset, data, ScopeSetup::kSize);
    LayOutFrame(mode);
    const int points = 1 + ((data[40] << 8) | data[41]) % 20000;
    const int traces = 1 + data[42] % 3;
    mode.SetExtraWords(data[43]);
    if (mode.AllocTraceBuffers(points, traces, FrameGeometry::kX0, 0) < 0)
        return 0;
    mode.OnMeasurementStart();
    CommonSettingsBlock echo = packet.Settings();
    echo.Set(ScopeTrigger::kState, data[44]);
    mode.ApplySettingsEcho(echo);

    std::vector<uint32_t> words((size - kHead) / 4);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = ReadU32(data + kHead + 4 * i);
    mode.ProcessTrace(words);
    if (data[43] >= 1 && !words.empty() && mode.DelayOffset() != int32_t(words[0]))
        __builtin_trap();
    mode.OnHorizontalDrag(int8_t(data[45]) * 40);
    mode.OnVerticalDrag(int8_t(data[46]) * 40);
    std::string caption;
    mode.OnSoftKey5(caption); // arms or leaves waiting: the held traces go flat
    packet.ClearCommand();
    for (int point : {0, points / 2, points - 1, points, -1})
        mode.GetMarkerText(0, point);
    mode.GetDeltaMarkerText(0, points - 1);
    const int from = data[47] * 100 - 200;
    const int peak = mode.FindPeak(from, points);
    if (from < points && (peak < 0 || peak >= points))
        __builtin_trap();
    for (int key = 107; key <= 120; ++key)
        mode.GetSoftKeyText(key);
    mode.GetStatusText();
    mode.LevelLabelTexts();
    mode.TimeLabelTexts();

    // One frame for all inputs: clearing a new one for each would cost more than the result.
    static CBitmap bitmap;
    static const bool made = bitmap.CreateCompatibleBitmap(nullptr, FrameGeometry::kWidth, FrameGeometry::kHeight);
    (void)made;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    // The traces only: the labels' text would load fonts, whose caches outlive the run.
    FramePens pens;
    CPen* tracePens[3] = {&pens.traces[0], &pens.traces[1], &pens.traces[2]};
    mode.DrawTraces(&dc, tracePens, 0);
    dc.SelectObject(static_cast<CBitmap*>(nullptr));
    return 0;
}
