// The blind scan's work per result: taking one result of the simulated DSP (the 12-byte
// record of the newest cell and the 504-point correlation) into the ring, the table and
// the trace, and painting the whole 1280 x 800 frame with the table and the trace into a
// memory bitmap.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>

#include "bench/BenchApp.h"
#include "core/InstrumentVariant.h"
#include "modes/cellular/BSCAN_Test.h"
#include "platform/ByteOrder.h"
#include "sim/BlindScanModel.h"
#include "tests/core/FramePainter.h"
#include "tests/core/TestModeSupport.h"

namespace {
// Results of a scan over band 3 as the simulated instrument sends them.
std::vector<std::vector<uint32_t>> SimulatedResults()
{
    std::array<uint8_t, 128> setup{};
    WriteU16(&setup[4], 1805);
    WriteU16(&setup[6], 1880);
    sim::BlindScanRun run = sim::PlanBlindScan(setup);
    std::mt19937 random(7);
    std::vector<std::vector<uint32_t>> results;
    for (int k = 0; k < 64; ++k) {
        const std::vector<uint8_t> bytes = sim::BlindScanResult(run, random);
        std::vector<uint32_t> words((bytes.size() + 3) / 4, 0);
        std::memcpy(words.data(), bytes.data(), bytes.size());
        results.push_back(std::move(words));
    }
    return results;
}

struct BlindScanBench {
    BlindScanBench()
    {
        StartFreshRun(InstrumentVariant::kVka);
        mode = std::make_unique<BSCAN_Test>(&window, &packet, InstrumentVariant::kVka, nullptr);
        // The window's graph: the table's 35 % on top, the correlation below.
        const int tableHeight = FrameGeometry::kGraphHeight * 35 / 100;
        const CRect second(FrameGeometry::kX0, FrameGeometry::kY0, FrameGeometry::kX0 + FrameGeometry::kGraphWidth,
                           FrameGeometry::kY0 + tableHeight);
        const CRect main(second.left, second.bottom, second.right, FrameGeometry::kY0 + FrameGeometry::kGraphHeight);
        mode->SetGraphArea(main, second, FrameGeometry::kDivX, FrameGeometry::kDivY, second.top, second.Height(),
                           main.Height());
        mode->AllocGraticuleBuffers();
        mode->BuildGraticule();
        mode->SetExtraWords(sim::kBlindScanExtraWords);
        mode->AllocTraceBuffers(sim::kBlindScanPoints, 1, FrameGeometry::kX0, 0);
    }
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<BSCAN_Test> mode;
};

void BM_BlindScanDecode(benchmark::State& state)
{
    BenchApp(); // the table's face
    BlindScanBench b;
    const auto results = SimulatedResults();
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(b.mode->ProcessTrace(results[i++ % results.size()]));
}
BENCHMARK(BM_BlindScanDecode)->Unit(benchmark::kMicrosecond);

// Decode and a whole frame, as each result costs on the screen.
void BM_BlindScanResultFrame(benchmark::State& state)
{
    BenchApp();
    BlindScanBench b;
    const auto results = SimulatedResults();
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(nullptr, FrameGeometry::kWidth, FrameGeometry::kHeight);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    FramePens pens;
    size_t i = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        b.mode->ProcessTrace(results[i++ % results.size()]);
        PaintFrame(*b.mode, dc, pens, FrameGeometry::kWidth, FrameGeometry::kHeight);
        b.mode->DrawGridTexts(&dc);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    dc.SelectObject(static_cast<CBitmap*>(nullptr));
    state.counters["ms_per_frame"] = ms / double(state.iterations());
}
BENCHMARK(BM_BlindScanResultFrame)->Unit(benchmark::kMillisecond);
} // namespace
