// The direction-finding mode's work per result: decoding one result of the simulated DSP
// (the direction block and a spectrum of 500 points) into the spectrum and the polar
// polygon, and painting the whole 1280 x 800 frame with both grids, the compass rose and
// its labels, the band bar, the spectrum and the pattern into a memory bitmap.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>

#include "bench/BenchApp.h"
#include "core/DeviceInfoBlock.h"
#include "core/InstrumentVariant.h"
#include "modes/spectrum/MADF_test.h"
#include "sim/DirectionFindingModel.h"
#include "tests/core/FramePainter.h"
#include "tests/core/TestModeSupport.h"

namespace {
std::vector<uint32_t> SimulatedResult(sim::DirectionFindingRun& run, std::mt19937& random)
{
    const std::vector<uint8_t> bytes = sim::DirectionFindingResult(run, 875000, 1, 0, random);
    return DatagramWords(bytes);
}

struct DirectionFindingBench {
    DirectionFindingBench()
    {
        StartFreshRun(InstrumentVariant::kVka);
        DeviceInfoBlock info;
        info.bytes[DeviceInfoBlock::kDirectionAntennasOffset] = 8 << 1;
        g_deviceInfo.Set(info);
        mode = std::make_unique<MADF_test>(&window, &packet, InstrumentVariant::kVka, nullptr);
        // The window's graph: the rose's half on top, ten divisions of the main graph below.
        const CRect second(FrameGeometry::kX0, FrameGeometry::kY0, FrameGeometry::kX0 + FrameGeometry::kGraphWidth,
                           FrameGeometry::kY0 + 312);
        const CRect main(second.left, second.bottom, second.right, second.bottom + 300);
        mode->SetGraphArea(main, second, FrameGeometry::kDivX, 30, second.top, second.Height(), main.Height());
        mode->AllocGraticuleBuffers();
        mode->BuildGraticule();
        mode->SetExtraWords(sim::kDirectionBlockWords);
        mode->AllocTraceBuffers(run.points, 1, FrameGeometry::kX0, 0);
        for (auto& r : results)
            r = SimulatedResult(run, random);
    }
    sim::DirectionFindingRun run;
    std::mt19937 random{1};
    std::vector<uint32_t> results[2];
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<MADF_test> mode;
};

void BM_DirectionFindingDecode(benchmark::State& state)
{
    DirectionFindingBench b;
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(b.mode->ProcessTrace(b.results[i++ & 1]));
}
BENCHMARK(BM_DirectionFindingDecode)->Unit(benchmark::kMicrosecond);

// Decode and a whole frame, as each result costs on the screen when nothing is cached.
void BM_DirectionFindingResultFrame(benchmark::State& state)
{
    BenchApp();
    DirectionFindingBench b;
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(nullptr, FrameGeometry::kWidth, FrameGeometry::kHeight);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    FramePens pens;
    CPen* traces[3] = {&pens.traces[0], &pens.traces[1], &pens.traces[2]};
    size_t i = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        b.mode->ProcessTrace(b.results[i++ & 1]);
        PaintStaticLayers(*b.mode, dc, pens, FrameGeometry::kWidth, FrameGeometry::kHeight);
        const CRect graph = b.mode->MainGraph();
        const int top = b.mode->SecondGraph().top;
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowOrg(graph.left, top);
        dc.SetViewportOrg(graph.left, top);
        dc.SetWindowExt(b.mode->TraceExtentX(), b.mode->LevelRange() * 100 - 1);
        dc.SetViewportExt(graph.Width() - 1, graph.Height() - 1);
        b.mode->DrawOverlay(&dc);
        b.mode->DrawTraces(&dc, traces, 0);
        dc.SetMapMode(MM_TEXT);
        dc.SetWindowOrg(0, 0);
        dc.SetViewportOrg(0, 0);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    dc.SelectObject(static_cast<CBitmap*>(nullptr));
    state.counters["ms_per_frame"] = ms / double(state.iterations());
}
BENCHMARK(BM_DirectionFindingResultFrame)->Unit(benchmark::kMillisecond);
} // namespace
