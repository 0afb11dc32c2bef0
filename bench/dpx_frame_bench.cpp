// The continuous density mode's and the spectrogram's work per result: adding one result of the simulated DSP
// (eight traces of as many points as the graph is wide) to the density image, which
// recolours the whole image every 64 traces, and drawing the image into a 1280 x 800
// memory bitmap as the main window does for each result.
#include <benchmark/benchmark.h>


#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>

#include "core/InstrumentVariant.h"
#include "modes/spectrum/DPX_cont.h"
#include "modes/spectrum/Spectrogram.h"
#include "sim/DensityModel.h"
#include "sim/SpectrogramModel.h"
#include "bench/BenchApp.h"
#include "tests/core/FramePainter.h"
#include "tests/core/TestModeSupport.h"

namespace {
struct DpxBench {
    DpxBench()
    {
        StartFreshRun(InstrumentVariant::kVka);
        mode = std::make_unique<DPX_cont>(&window, &packet, InstrumentVariant::kVka, nullptr);
        const CRect main(FrameGeometry::kX0, FrameGeometry::kY0, FrameGeometry::kX0 + FrameGeometry::kGraphWidth,
                         FrameGeometry::kY0 + FrameGeometry::kGraphHeight);
        mode->SetGraphArea(main, CRect(), FrameGeometry::kDivX, FrameGeometry::kDivY, main.top, 0, main.Height());
        mode->SetExtraWords(1);
        const uint16_t points = uint16_t(main.Width());
        mode->AllocTraceBuffers(points, sim::kDensityTracesPerResult, FrameGeometry::kX0, 0);
        std::mt19937 random(7);
        uint32_t traceNumber = 0;
        for (auto& r : results) {
            const std::vector<uint8_t> bytes = sim::DensityResult(points, traceNumber, random);
            r.assign((bytes.size() + 3) / 4, 0);
            std::memcpy(r.data(), bytes.data(), bytes.size());
        }
    }
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<DPX_cont> mode;
    std::vector<uint32_t> results[8];
};

void BM_DpxAddResult(benchmark::State& state)
{
    DpxBench b;
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(b.mode->ProcessTrace(b.results[i++ & 7]));
}
BENCHMARK(BM_DpxAddResult)->Unit(benchmark::kMicrosecond);

// A result and the image drawn, as each result costs on the screen.
void BM_DpxResultFrame(benchmark::State& state)
{
    BenchApp();
    DpxBench b;
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(nullptr, FrameGeometry::kWidth, FrameGeometry::kHeight);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    size_t i = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        b.mode->ProcessTrace(b.results[i++ & 7]);
        b.mode->DrawBitmap(&dc);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    dc.SelectObject(static_cast<CBitmap*>(nullptr));
    state.counters["ms_per_frame"] = ms / double(state.iterations());
}
BENCHMARK(BM_DpxResultFrame)->Unit(benchmark::kMillisecond);
} // namespace

namespace {
// The spectrogram: one trace per result scrolls the waterfall by a row and redraws the
// live trace, and the image is drawn.
void BM_SpectrogramResultFrame(benchmark::State& state)
{
    BenchApp();
    StartFreshRun(InstrumentVariant::kVka);
    DspCommandPacket packet;
    RecordingMainWindow window;
    Spectrogram mode(&window, &packet, InstrumentVariant::kVka, nullptr);
    const CRect main(FrameGeometry::kX0, FrameGeometry::kY0, FrameGeometry::kX0 + FrameGeometry::kGraphWidth,
                     FrameGeometry::kY0 + FrameGeometry::kGraphHeight);
    mode.SetGraphArea(main, CRect(), FrameGeometry::kDivX, FrameGeometry::kDivY, main.top, 0, main.Height());
    mode.SetExtraWords(1);
    const uint16_t points = uint16_t(main.Width());
    mode.AllocTraceBuffers(points, 1, FrameGeometry::kX0, 0);
    std::mt19937 random(7);
    uint32_t traceNumber = 0;
    std::vector<uint32_t> results[8];
    for (auto& r : results) {
        const std::vector<uint8_t> bytes = sim::SpectrogramResult(points, traceNumber, random);
        r.assign((bytes.size() + 3) / 4, 0);
        std::memcpy(r.data(), bytes.data(), bytes.size());
    }
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(nullptr, FrameGeometry::kWidth, FrameGeometry::kHeight);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    size_t i = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        mode.ProcessTrace(results[i++ & 7]);
        mode.DrawBitmap(&dc);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    dc.SelectObject(static_cast<CBitmap*>(nullptr));
    state.counters["ms_per_frame"] = ms / double(state.iterations());
}
BENCHMARK(BM_SpectrogramResultFrame)->Unit(benchmark::kMillisecond);
} // namespace
