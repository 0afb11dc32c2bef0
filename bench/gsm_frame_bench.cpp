// The GSM/EDGE mode's work per result: decoding one result of the simulated DSP (the eight
// bursts of a frame and the 1250-point power trace) into the burst table and the trace,
// and painting the whole 1280 x 800 frame with the table above the graph into a memory
// bitmap.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>

#include "bench/BenchApp.h"
#include "core/InstrumentVariant.h"
#include "modes/cellular/GSMEDGE_Test.h"
#include "sim/GsmBurstModel.h"
#include "tests/core/FramePainter.h"
#include "tests/core/TestModeSupport.h"

namespace {
std::vector<uint32_t> SimulatedResult(uint32_t centreKhz, int64_t nowMs)
{
    sim::GsmRun run;
    std::mt19937 random(11);
    const std::array<uint32_t, 5> settings{0, centreKhz, 0, 0, 0};
    const std::vector<uint8_t> bytes = sim::GsmResult(run, settings, nowMs, random);
    std::vector<uint32_t> words((bytes.size() + 3) / 4, 0);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    return words;
}

struct GsmBench {
    GsmBench()
    {
        StartFreshRun(InstrumentVariant::kVka);
        mode = std::make_unique<GSMEDGE_Test>(&window, &packet, InstrumentVariant::kVka, nullptr);
        // The table in the upper 61 % of the graph, the bursts' power below.
        const int tableHeight = FrameGeometry::kGraphHeight * 61 / 100;
        const CRect second(FrameGeometry::kX0, FrameGeometry::kY0, FrameGeometry::kX0 + FrameGeometry::kGraphWidth,
                           FrameGeometry::kY0 + tableHeight);
        const CRect main(second.left, second.bottom, second.right, FrameGeometry::kY0 + FrameGeometry::kGraphHeight);
        mode->SetGraphArea(main, second, FrameGeometry::kGraphWidth / 8, main.Height() / 10, second.top,
                           second.Height(), main.Height());
        mode->AllocGraticuleBuffers();
        mode->BuildGraticule();
        mode->SetExtraWords(sim::kGsmExtraWords);
        mode->AllocTraceBuffers(sim::kGsmPoints, 1, FrameGeometry::kX0, 0);
    }
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<GSMEDGE_Test> mode;
};

void BM_GsmDecode(benchmark::State& state)
{
    BenchApp();
    GsmBench b;
    const std::vector<uint32_t> results[2] = {SimulatedResult(947400, 1000), SimulatedResult(947400, 1300)};
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(b.mode->ProcessTrace(results[i++ & 1]));
}
BENCHMARK(BM_GsmDecode)->Unit(benchmark::kMicrosecond);

// Decode and a whole frame, as each result costs on the screen.
void BM_GsmResultFrame(benchmark::State& state)
{
    BenchApp();
    GsmBench b;
    const std::vector<uint32_t> results[2] = {SimulatedResult(947400, 1000), SimulatedResult(947400, 1300)};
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
BENCHMARK(BM_GsmResultFrame)->Unit(benchmark::kMillisecond);
} // namespace
