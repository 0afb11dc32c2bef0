// The NB-IoT mode's work per result: decoding one result of the simulated DSP (the cell
// record of three in-band anchors and the 504-point NSSS correlation) into the table and
// the trace, and painting the whole 1280 x 800 frame with the table above the graph into a
// memory bitmap.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>

#include "bench/BenchApp.h"
#include "core/InstrumentVariant.h"
#include "modes/cellular/NBIOT_Test.h"
#include "sim/LteCellModel.h"
#include "sim/NbIotCellModel.h"
#include "tests/core/FramePainter.h"
#include "tests/core/TestModeSupport.h"

namespace {
std::vector<uint32_t> SimulatedResult(uint32_t centreKhz, int64_t nowMs)
{
    sim::NbIotRun run;
    run.searchResults = 0;
    std::mt19937 random(7);
    const std::array<uint32_t, 5> settings{0, centreKhz, 0, 0, 26u << 4};
    const std::vector<uint8_t> bytes = sim::NbIotResult(run, settings, 300, nowMs, random);
    std::vector<uint32_t> words((bytes.size() + 3) / 4, 0);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    return words;
}

struct NbIotBench {
    NbIotBench()
    {
        StartFreshRun(InstrumentVariant::kVka);
        mode = std::make_unique<NBIOT_Test>(&window, &packet, InstrumentVariant::kVka, nullptr);
        // The table in the upper 62 % of the graph, the correlation below.
        const int tableHeight = FrameGeometry::kGraphHeight * 62 / 100;
        const CRect second(FrameGeometry::kX0, FrameGeometry::kY0, FrameGeometry::kX0 + FrameGeometry::kGraphWidth,
                           FrameGeometry::kY0 + tableHeight);
        const CRect main(second.left, second.bottom, second.right, FrameGeometry::kY0 + FrameGeometry::kGraphHeight);
        mode->SetGraphArea(main, second, FrameGeometry::kDivX, main.Height() / 10, second.top, second.Height(),
                           main.Height());
        mode->AllocGraticuleBuffers();
        mode->BuildGraticule();
        mode->SetExtraWords(sim::kLteExtraWords);
        mode->AllocTraceBuffers(sim::kNbIotPoints, 1, FrameGeometry::kX0, 0);
    }
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<NBIOT_Test> mode;
};

void BM_NbIotDecode(benchmark::State& state)
{
    BenchApp();
    NbIotBench b;
    const std::vector<uint32_t> results[2] = {SimulatedResult(874000, 0), SimulatedResult(874000, 640)};
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(b.mode->ProcessTrace(results[i++ & 1]));
}
BENCHMARK(BM_NbIotDecode)->Unit(benchmark::kMicrosecond);

// Decode and a whole frame, as each result costs on the screen.
void BM_NbIotResultFrame(benchmark::State& state)
{
    BenchApp();
    NbIotBench b;
    const std::vector<uint32_t> results[2] = {SimulatedResult(874000, 0), SimulatedResult(874000, 640)};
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
BENCHMARK(BM_NbIotResultFrame)->Unit(benchmark::kMillisecond);
} // namespace
