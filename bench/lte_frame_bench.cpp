// The LTE cell mode's work per result: decoding one result of the simulated DSP (the cell
// record of three cells and the SSS correlation trace, or the constellation groups) into
// the cell table and the trace or picture, and painting the whole 1280 x 800 frame with
// the table, the grid, the labels and the trace (or the picture) into a memory bitmap.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>

#include "bench/BenchApp.h"
#include "core/DefaultSettingsImage.h"
#include "core/InstrumentVariant.h"
#include "modes/cellular/LTE4G_Test.h"
#include "sim/LteCellModel.h"
#include "tests/core/FramePainter.h"
#include "tests/core/TestModeSupport.h"

namespace {
std::vector<uint32_t> SimulatedResult(uint8_t displayMode, std::mt19937& random, int64_t nowMs)
{
    sim::LteRun run;
    run.searchResults = 0;
    std::array<uint8_t, 128> setup{};
    setup[0] = displayMode;
    setup[8] = 10;
    std::array<uint32_t, 5> settings{};
    settings[1] = 875000;
    settings[4] = 26u << 4;
    const std::vector<uint8_t> bytes = sim::LteResult(run, setup, settings, 100, nowMs, random);
    std::vector<uint32_t> words((bytes.size() + 3) / 4, 0);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    return words;
}

struct LteBench {
    explicit LteBench(uint8_t displayMode)
    {
        StartFreshRun(InstrumentVariant::kVka);
        g_defaultSettings.bytes[LTE4G_Test::kSetupStoreOffset] = displayMode;
        mode = std::make_unique<LTE4G_Test>(&window, &packet, InstrumentVariant::kVka, nullptr);
        // The window's graph: the table's 62 % on top, the lower graph below.
        const int total = FrameGeometry::kGraphHeight;
        const CRect second(FrameGeometry::kX0, FrameGeometry::kY0, FrameGeometry::kX0 + FrameGeometry::kGraphWidth,
                           FrameGeometry::kY0 + total * 62 / 100);
        const CRect main(second.left, second.bottom, second.right, FrameGeometry::kY0 + total);
        mode->SetGraphArea(main, second, FrameGeometry::kDivX, main.Height() / 10, second.top, second.Height(),
                           main.Height());
        mode->AllocGraticuleBuffers();
        mode->BuildGraticule();
        mode->SetExtraWords(sim::kLteExtraWords);
        mode->AllocTraceBuffers(sim::LtePoints(displayMode), 1, FrameGeometry::kX0, 0);
        std::mt19937 random(7);
        for (int k = 0; k < 2; ++k)
            results[k] = SimulatedResult(displayMode, random, 1000 * k);
    }
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<LTE4G_Test> mode;
    std::vector<uint32_t> results[2];
};

void Frame(benchmark::State& state, uint8_t displayMode)
{
    BenchApp();
    LteBench b(displayMode);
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
        b.mode->DrawGridTexts(&dc);
        if (b.mode->UsesBitmapDisplay())
            b.mode->DrawBitmap(&dc);
        benchmark::DoNotOptimize(b.mode->GetResultText());
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    dc.SelectObject(static_cast<CBitmap*>(nullptr));
    state.counters["ms_per_frame"] = ms / double(state.iterations());
}

void BM_LteDecode(benchmark::State& state)
{
    BenchApp();
    LteBench b(0);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(b.mode->ProcessTrace(b.results[i++ & 1]));
}
BENCHMARK(BM_LteDecode)->Unit(benchmark::kMicrosecond);

// Decode and a whole frame, as each result costs on the screen: the table with the SSS
// correlation, and the table with the constellation picture.
void BM_LteCellsResultFrame(benchmark::State& state) { Frame(state, 0); }
BENCHMARK(BM_LteCellsResultFrame)->Unit(benchmark::kMillisecond);
void BM_LteConstellationResultFrame(benchmark::State& state) { Frame(state, 2); }
BENCHMARK(BM_LteConstellationResultFrame)->Unit(benchmark::kMillisecond);
} // namespace
