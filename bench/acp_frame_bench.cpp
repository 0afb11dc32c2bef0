// The adjacent channel power display's per-result work: one result of the simulated
// instrument (seven channels with their block and the 400-point spectrum) decoded, then
// the whole 1280 x 800 frame painted with the channel bars, their texts, the mask and the
// trace, as the main window paints it. The frame is to stay under 2 ms.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "bench/BenchApp.h"
#include "core/DeviceInfoBlock.h"
#include "core/InstrumentVariant.h"
#include "modes/spectrum/ACP_Test.h"
#include "sim/AcpModel.h"
#include "tests/core/FramePainter.h"
#include "tests/core/TestModeSupport.h"

namespace {

std::vector<uint32_t> ChannelResult(const sim::AcpRun& run, uint32_t seed)
{
    std::mt19937 random(seed);
    const std::vector<uint8_t> bytes = sim::AcpResult(run, 100, 0, random);
    return DatagramWords(bytes);
}

void BM_AcpDecodeAndDrawFrame(benchmark::State& state)
{
    BenchApp();
    StartFreshRun(InstrumentVariant::kVka);
    DeviceInfoBlock info;
    const uint8_t spans[14] = {100, 50, 40, 20, 10, 5, 2, 1, 1, 1, 50, 20, 10, 5};
    std::memcpy(&info.bytes[DeviceInfoBlock::kSpanTableOffset], spans, sizeof spans);
    info.bytes[73 + 2] = 4; // 400 points
    g_deviceInfo.Set(info);
    DspCommandPacket packet;
    RecordingMainWindow window;
    ACP_Test mode(&window, &packet, InstrumentVariant::kVka, nullptr);
    packet.SetSetupSetting(ACP_Test::kChannelCount, 7);
    mode.ApplyChannelSettings(ACP_Test::kCountRule);
    std::array<uint8_t, 128> setup{};
    for (size_t k = 0; k < 20; ++k)
        setup[k] = packet.Byte(DspCommandPacket::kSetupOffset + k);
    std::array<uint8_t, 256> table{};
    std::copy(info.bytes.begin(), info.bytes.end(), table.begin());
    const sim::AcpRun run = sim::PlanAcpRun(setup, table);
    const std::vector<uint32_t> results[2] = {ChannelResult(run, 1), ChannelResult(run, 2)};

    LayOutFrame(mode);
    mode.SetExtraWords(sim::kAcpExtraWords);
    mode.AllocTraceBuffers(run.points, 1, FrameGeometry::kX0, 0);
    mode.OnMeasurementStart();
    std::string caption;
    mode.OnSoftKey3(caption); // the mask and its texts too

    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(nullptr, FrameGeometry::kWidth, FrameGeometry::kHeight);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    FramePens pens;
    CPen* pens3[3] = {&pens.traces[0], &pens.traces[1], &pens.traces[2]};
    size_t i = 0;
    for (auto _ : state) {
        mode.ProcessTrace(results[i++ & 1]);
        PaintStaticLayers(mode, dc, pens, FrameGeometry::kWidth, FrameGeometry::kHeight);
        const CRect graph = mode.MainGraph();
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowOrg(graph.left, graph.top);
        dc.SetViewportOrg(graph.left, graph.top);
        dc.SetWindowExt(mode.TraceExtentX(), mode.LevelRange() * 100 - 1);
        dc.SetViewportExt(graph.Width() - 1, graph.Height() - 1);
        mode.DrawOverlay(&dc);
        mode.DrawTraces(&dc, pens3, 0);
        dc.SetMapMode(MM_TEXT);
        dc.SetWindowOrg(0, 0);
        dc.SetViewportOrg(0, 0);
    }
    dc.SelectObject(static_cast<CBitmap*>(nullptr));
    if (mode.ShownChannels().size() != 7)
        state.SkipWithError("the channels were not decoded");
}
BENCHMARK(BM_AcpDecodeAndDrawFrame)->Unit(benchmark::kMillisecond);

} // namespace
