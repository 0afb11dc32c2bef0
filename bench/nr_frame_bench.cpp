// The NR cell mode's work per result: decoding one result of the simulated DSP (the cell
// record of the SSB beams and the 1008-point correlation trace) into the table, the MIB
// copy and the trace, and painting the whole 1280 x 800 frame with the grid, the table
// and the trace into a memory bitmap.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "bench/BenchApp.h"
#include "core/InstrumentVariant.h"
#include "modes/cellular/G5NR_Test.h"
#include "sim/NrCellModel.h"
#include "tests/core/FramePainter.h"
#include "tests/core/TestModeSupport.h"

namespace {
std::vector<uint32_t> SimulatedResult(const DspCommandPacket& packet, int64_t nowMs)
{
    sim::NrRun run;
    run.searchResults = 0;
    std::array<uint8_t, 128> setup{};
    for (size_t i = 0; i < setup.size(); ++i)
        setup[i] = packet.Byte(24 + i);
    run.searchBandwidth = setup[3];
    std::array<uint32_t, 5> settings{};
    for (size_t w = 0; w < 5; ++w)
        settings[w] = packet.SettingsWord(int(w));
    std::mt19937 random(7);
    const std::vector<uint8_t> bytes = sim::NrResult(run, setup, settings, 100, nowMs, random);
    std::vector<uint32_t> words((bytes.size() + 3) / 4, 0);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    return words;
}

struct NrBench {
    NrBench()
    {
        StartFreshRun(InstrumentVariant::kVka);
        mode = std::make_unique<G5NR_Test>(&window, &packet, InstrumentVariant::kVka, nullptr);
        // The window's graph: the table's 62 % on top, the correlation graph below.
        const int tableHeight = FrameGeometry::kGraphHeight * 62 / 100;
        const CRect second(FrameGeometry::kX0, FrameGeometry::kY0, FrameGeometry::kX0 + FrameGeometry::kGraphWidth,
                           FrameGeometry::kY0 + tableHeight);
        const CRect main(second.left, second.bottom, second.right, FrameGeometry::kY0 + FrameGeometry::kGraphHeight);
        mode->SetGraphArea(main, second, FrameGeometry::kDivX, main.Height() / 10, second.top, second.Height(),
                           main.Height());
        mode->AllocGraticuleBuffers();
        mode->BuildGraticule();
        mode->SetExtraWords(sim::kNrExtraWords);
        mode->AllocTraceBuffers(sim::NrPoints(0, 0), 1, FrameGeometry::kX0, 0);
    }
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<G5NR_Test> mode;
};

void BM_NrDecode(benchmark::State& state)
{
    BenchApp(); // the table's face
    NrBench b;
    const std::vector<uint32_t> results[2] = {SimulatedResult(b.packet, 1000), SimulatedResult(b.packet, 1010)};
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(b.mode->ProcessTrace(results[i++ & 1]));
}
BENCHMARK(BM_NrDecode)->Unit(benchmark::kMicrosecond);

// Decode and a whole frame, as each result costs on the screen.
void BM_NrResultFrame(benchmark::State& state)
{
    BenchApp();
    NrBench b;
    const std::vector<uint32_t> results[2] = {SimulatedResult(b.packet, 1000), SimulatedResult(b.packet, 1010)};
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
BENCHMARK(BM_NrResultFrame)->Unit(benchmark::kMillisecond);
} // namespace
