// libFuzzer entry: arbitrary bytes as the instrument's antenna byte, the mode's stored
// band and detector, the result geometry the DSP announced at its start and the words of
// one result, decoded into the direction block, the spectrum and the polar polygon, and
// drawn with the band bar and the rose.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/DefaultSettingsImage.h"
#include "core/DeviceInfoBlock.h"
#include "core/DspCommandPacket.h"
#include "core/InstrumentVariant.h"
#include "modes/spectrum/MADF_test.h"
#include "platform/gui/DeviceContext.h"
#include "tests/fuzz/ModeHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    fuzz::WidgetPlatform();
    DeviceInfoBlock info;
    info.bytes[DeviceInfoBlock::kDirectionAntennasOffset] = data[0];
    g_deviceInfo.Set(info);
    // Stored setup words 3 (antennas, detector) and 4 (band percent).
    std::memcpy(&g_defaultSettings.bytes[392 + 12], data + 1, 2);
    g_defaultSettings.bytes[392 + 15] = data[3];
    g_defaultSettings.bytes[392 + 16] = data[4];
    const uint8_t extraWords = data[5];
    const int points = 1 + ((data[6] << 8) | data[7]) % 2000;
    std::vector<uint32_t> words((size - 8) / 4);
    if (!words.empty())
        std::memcpy(words.data(), data + 8, words.size() * 4);

    static DspCommandPacket packet;
    fuzz::QuietMainWindow window;
    MADF_test mode(&window, &packet, InstrumentVariant::kVka, nullptr);
    const CRect second(80, 60, 1080, 372), main(80, 372, 1080, 672);
    mode.SetGraphArea(main, second, 100, 30, second.top, second.Height(), main.Height());
    mode.AllocGraticuleBuffers();
    mode.BuildGraticule();
    mode.SetExtraWords(extraWords);
    if (mode.AllocTraceBuffers(points, 1, 80, 0) < 0)
        __builtin_trap();
    mode.ProcessTrace(words);

    // The setup keeps to its ranges; the bar and the polygon stay on the trace and the rose.
    const uint32_t antennas = packet.SetupSetting(DirectionSetup::kAntennas);
    const uint32_t band = packet.SetupSetting(DirectionSetup::kBandPercent);
    if (antennas < 1 || antennas > 16 || band < 1 || band > 99)
        __builtin_trap();
    const CRect bar = mode.BandBar();
    if (!bar.IsRectEmpty() && (bar.left < 80 || bar.right > 80 + points - 1 || bar.left > bar.right))
        __builtin_trap();
    if (mode.HasPolygon())
        for (const POINT& p : mode.PolarPoints())
            if (p.x < 80 || p.x > 80 + points - 1 || p.y < second.top || p.y > mode.LevelLow() + 1)
                __builtin_trap();

    static CBitmap bitmap;
    if (bitmap.Width() == 0)
        bitmap.CreateCompatibleBitmap(nullptr, 1280, 800);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    CPen grid(PS_SOLID, 1, RGB(50, 50, 50)), pens[3] = {{PS_SOLID, 0, RGB(0, 255, 0)}, {PS_SOLID, 0, RGB(255, 255, 0)},
                                                        {PS_SOLID, 0, RGB(0, 255, 255)}};
    CPen* penList[3] = {&pens[0], &pens[1], &pens[2]};
    mode.DrawGraticule(&dc, &grid, &grid);
    mode.DrawOverlay(&dc);
    mode.DrawTraces(&dc, penList, 0);
    mode.GetResultText();
    dc.SelectObject(static_cast<CBitmap*>(nullptr));
    return 0;
}
