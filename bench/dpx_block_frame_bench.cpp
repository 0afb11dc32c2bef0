// The block density mode's work per result at its dearest: every result of the simulated
// DSP (eight traces as wide as the graph) ends a block, so each one makes a whole new
// normalised image, which is then drawn into a 1280 x 800 memory bitmap as the main window
// does for each result.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>

#include "bench/BenchApp.h"
#include "core/InstrumentVariant.h"
#include "core/ToolKeyHooks.h"
#include "modes/spectrum/DPX_block.h"
#include "sim/DensityModel.h"
#include "tests/core/FramePainter.h"
#include "tests/core/TestModeSupport.h"

namespace {
void BM_DpxBlockResultFrame(benchmark::State& state)
{
    BenchApp();
    StartFreshRun(InstrumentVariant::kVka);
    DspCommandPacket packet;
    RecordingMainWindow window;
    DPX_block mode(&window, &packet, InstrumentVariant::kVka, nullptr);
    const CRect main(FrameGeometry::kX0, FrameGeometry::kY0, FrameGeometry::kX0 + FrameGeometry::kGraphWidth,
                     FrameGeometry::kY0 + FrameGeometry::kGraphHeight);
    mode.SetGraphArea(main, CRect(), FrameGeometry::kDivX, FrameGeometry::kDivY, main.top, 0, main.Height());
    mode.SetExtraWords(1);
    const uint16_t points = uint16_t(main.Width());
    mode.AllocTraceBuffers(points, sim::kDensityTracesPerResult, FrameGeometry::kX0, 0);
    std::mt19937 random(7);
    uint32_t traceNumber = 0;
    std::vector<uint32_t> results[8];
    for (size_t k = 0; k < 8; ++k) {
        std::vector<uint8_t> bytes = sim::DensityResult(points, traceNumber, random);
        bytes[0] = uint8_t(k); // a new block number
        bytes[1] = 1;          // and its end
        results[k].assign((bytes.size() + 3) / 4, 0);
        std::memcpy(results[k].data(), bytes.data(), bytes.size());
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
        g_screenCaptureRequest = {}; // no window here takes the capture
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    dc.SelectObject(static_cast<CBitmap*>(nullptr));
    state.counters["ms_per_frame"] = ms / double(state.iterations());
}
BENCHMARK(BM_DpxBlockResultFrame)->Unit(benchmark::kMillisecond);
} // namespace
