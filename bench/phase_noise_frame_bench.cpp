// The phase-noise mode's work per result: decoding one result of the simulated DSP (the
// decade record and a trace of 37 points) into the table and the trace, and painting the
// whole 1280 x 800 frame with the logarithmic grid, the table, the offset labels and the
// trace into a memory bitmap.
#include <benchmark/benchmark.h>


#include <chrono>
#include <cstdlib>
#include <cstring>

#include "core/InstrumentVariant.h"
#include "modes/spectrum/PHNS_test.h"
#include "sim/PhaseNoiseModel.h"
#include "bench/BenchApp.h"
#include "tests/core/FramePainter.h"
#include "tests/core/TestModeSupport.h"

namespace {
// One result as the simulated instrument sends it, in the link's result-buffer words.
std::vector<uint32_t> SimulatedResult(const sim::PhaseNoiseRun& run, uint32_t centreKhz)
{
    const std::vector<uint8_t> bytes = sim::PhaseNoiseResult(run, centreKhz);
    return DatagramWords(bytes);
}

struct PhaseNoiseBench {
    PhaseNoiseBench()
    {
        StartFreshRun(InstrumentVariant::kVka);
        mode = std::make_unique<PHNS_test>(&window, &packet, InstrumentVariant::kVka, nullptr);
        // The window's graph: the table's 16 % on top, ten divisions of the main graph below.
        const CRect second(FrameGeometry::kX0, FrameGeometry::kY0, FrameGeometry::kX0 + FrameGeometry::kGraphWidth,
                           FrameGeometry::kY0 + 96);
        const CRect main(second.left, second.bottom, second.right, second.bottom + FrameGeometry::kGraphHeight);
        mode->SetGraphArea(main, second, FrameGeometry::kDivX, FrameGeometry::kDivY, second.top, second.Height(),
                           main.Height());
        mode->AllocGraticuleBuffers();
        mode->BuildGraticule();
        mode->SetExtraWords(run.ExtraWords());
        mode->AllocTraceBuffers(run.Points(), 1, FrameGeometry::kX0, 0);
    }
    sim::PhaseNoiseRun run;
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<PHNS_test> mode;
};

void BM_PhaseNoiseDecode(benchmark::State& state)
{
    PhaseNoiseBench b;
    const std::vector<uint32_t> results[2] = {SimulatedResult(b.run, 875000), SimulatedResult(b.run, 1750000)};
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(b.mode->ProcessTrace(results[i++ & 1]));
}
BENCHMARK(BM_PhaseNoiseDecode)->Unit(benchmark::kMicrosecond);

// Decode and a whole frame, as each result costs on the screen.
void BM_PhaseNoiseResultFrame(benchmark::State& state)
{
    BenchApp();
    PhaseNoiseBench b;
    const std::vector<uint32_t> results[2] = {SimulatedResult(b.run, 875000), SimulatedResult(b.run, 1750000)};
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(nullptr, FrameGeometry::kWidth, FrameGeometry::kHeight);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    FramePens pens;
    size_t i = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        b.mode->ProcessTrace(results[i++ & 1]);
        PaintFrame(*b.mode, dc, pens, FrameGeometry::kWidth, FrameGeometry::kHeight);
        b.mode->DrawGridTexts(&dc);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    dc.SelectObject(static_cast<CBitmap*>(nullptr));
    state.counters["ms_per_frame"] = ms / double(state.iterations());
}
BENCHMARK(BM_PhaseNoiseResultFrame)->Unit(benchmark::kMillisecond);
} // namespace
