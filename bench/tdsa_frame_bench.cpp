// The time-domain power and spectrum mode's work per result: decoding one result of the
// simulated DSP (two spectra and the power against time, 410 or 819 points each) into the
// two graphs, and painting the whole 1280 x 800 frame with both grids, both level axes,
// the frequency axis, the title, the three traces and the focal window into a memory
// bitmap.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>

#include "bench/BenchApp.h"
#include "core/InstrumentVariant.h"
#include "modes/spectrum/TDSA_Test.h"
#include "sim/TdsaModel.h"
#include "tests/core/FramePainter.h"
#include "tests/core/TestModeSupport.h"

namespace {
// Results as the simulated instrument sends them, in the link's result-buffer words.
std::vector<uint32_t> SimulatedResult(sim::TdsaRun& run, std::mt19937& random)
{
    const std::vector<uint8_t> bytes = sim::TdsaResult(run, 875000, random);
    return DatagramWords(bytes);
}

struct TdsaBench {
    explicit TdsaBench(int points)
    {
        StartFreshRun(InstrumentVariant::kVka);
        run.points = uint16_t(points);
        run.focalStartUs = 1200; // on the first burst
        mode = std::make_unique<TDSA_Test>(&window, &packet, InstrumentVariant::kVka, nullptr);
        // The window's graph: the time trace's 52 % on top, ten divisions of spectra below.
        const CRect second(FrameGeometry::kX0, FrameGeometry::kY0, FrameGeometry::kX0 + FrameGeometry::kGraphWidth,
                           FrameGeometry::kY0 + 312);
        const CRect main(second.left, second.bottom, second.right, second.bottom + 280);
        mode->SetGraphArea(main, second, FrameGeometry::kDivX, 28, second.top, second.Height(), main.Height());
        mode->AllocGraticuleBuffers();
        mode->BuildGraticule();
        mode->SetExtraWords(2);
        mode->AllocTraceBuffers(points, 3, FrameGeometry::kX0, 0);
        mode->OnMeasurementStart();
        std::mt19937 random(1);
        results[0] = SimulatedResult(run, random);
        results[1] = SimulatedResult(run, random);
    }
    sim::TdsaRun run;
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<TDSA_Test> mode;
    std::vector<uint32_t> results[2];
};

void BM_TdsaDecode(benchmark::State& state)
{
    TdsaBench b(int(state.range(0)));
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(b.mode->ProcessTrace(b.results[i++ & 1]));
}
BENCHMARK(BM_TdsaDecode)->Arg(410)->Arg(819)->Unit(benchmark::kMicrosecond);

// Decode and a whole frame, as each result costs on the screen.
void BM_TdsaResultFrame(benchmark::State& state)
{
    BenchApp();
    TdsaBench b(int(state.range(0)));
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(nullptr, FrameGeometry::kWidth, FrameGeometry::kHeight);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    FramePens pens;
    size_t i = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        b.mode->ProcessTrace(b.results[i++ & 1]);
        PaintFrame(*b.mode, dc, pens, FrameGeometry::kWidth, FrameGeometry::kHeight);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    dc.SelectObject(static_cast<CBitmap*>(nullptr));
    state.counters["ms_per_frame"] = ms / double(state.iterations());
}
BENCHMARK(BM_TdsaResultFrame)->Arg(410)->Arg(819)->Unit(benchmark::kMillisecond);
} // namespace
