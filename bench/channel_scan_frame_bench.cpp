// The channel scan's work per result: decoding one channel result of the simulated DSP
// (the channel record and a 504-point correlation trace) into the table's column and the
// trace, and painting the whole 1280 x 800 frame with the table into a memory bitmap.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "bench/BenchApp.h"
#include "core/DefaultSettingsImage.h"
#include "core/InstrumentVariant.h"
#include "modes/cellular/ChScan_Test.h"
#include "sim/ChannelScanModel.h"
#include "tests/core/FramePainter.h"
#include "tests/core/TestModeSupport.h"

namespace {
// Builds the channel scan mode with its split graph and makes one simulated result per channel
// before any timing starts, so the timed loops only decode and paint.
struct ChannelScanBench {
    ChannelScanBench()
    {
        StartFreshRun(InstrumentVariant::kVka);
        mode = std::make_unique<ChScan_Test>(&window, &packet, InstrumentVariant::kVka, nullptr);
        // The table takes the top 62 % of the graph's height, rounded down by the integer
        // division, and the correlation graph fills the rest below it.
        const CRect second(FrameGeometry::kX0, FrameGeometry::kY0, FrameGeometry::kX0 + FrameGeometry::kGraphWidth,
                           FrameGeometry::kY0 + FrameGeometry::kGraphHeight * 62 / 100);
        const CRect main(second.left, second.bottom, second.right, FrameGeometry::kY0 + FrameGeometry::kGraphHeight);
        mode->SetGraphArea(main, second, FrameGeometry::kDivX, FrameGeometry::kDivY, second.top, second.Height(),
                           main.Height());
        mode->AllocGraticuleBuffers();
        mode->BuildGraticule();
        mode->SetExtraWords(sim::kChannelScanExtraWords);
        mode->AllocTraceBuffers(sim::ChannelScanPoints(mode->Technology()), 1, FrameGeometry::kX0, 0);
        // The setup bytes are read from the packet only after the mode is made, so the simulated
        // results follow the setup the mode is working with.
        packet.ReadBytes(DspCommandPacket::kSetupOffset, setup.data(), setup.size());
        // One result per channel lets the timed loops fill each of the table's columns in turn.
        for (int k = 0; k < mode->ChannelCount(); ++k) {
            const std::vector<uint8_t> bytes = sim::ChannelScanResult(run, setup, settings, 100, 0, random);
            std::vector<uint32_t> words((bytes.size() + 3) / 4, 0);
            std::memcpy(words.data(), bytes.data(), bytes.size());
            results.push_back(std::move(words));
        }
    }
    sim::ChannelScanRun run;
    std::array<uint8_t, 128> setup{};
    std::array<uint32_t, 5> settings{0, 0, 0, 0, 26u << 4};
    // A fixed seed makes the results the same on every run, so timings can be compared.
    std::mt19937 random{7};
    // Declared before mode, so the mode, which holds their addresses, is destroyed first.
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<ChScan_Test> mode;
    std::vector<std::vector<uint32_t>> results;
};

void BM_ChannelScanDecode(benchmark::State& state)
{
    BenchApp(); // the table's face
    ChannelScanBench b;
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(b.mode->ProcessTrace(b.results[i++ % b.results.size()]));
}
BENCHMARK(BM_ChannelScanDecode)->Unit(benchmark::kMicrosecond);

// Decode and a whole frame, as each result costs on the screen.
void BM_ChannelScanResultFrame(benchmark::State& state)
{
    BenchApp();
    ChannelScanBench b;
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(nullptr, FrameGeometry::kWidth, FrameGeometry::kHeight);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    FramePens pens;
    size_t i = 0;
    // The clock spans the whole loop, including the benchmark's own bookkeeping, and is divided by
    // the iteration count below.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        b.mode->ProcessTrace(b.results[i++ % b.results.size()]);
        PaintFrame(*b.mode, dc, pens, FrameGeometry::kWidth, FrameGeometry::kHeight);
        // The grid texts come after PaintFrame so they are painted over the frame.
        b.mode->DrawGridTexts(&dc);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Deselects the bitmap so it is no longer in the device context when both go.
    dc.SelectObject(static_cast<CBitmap*>(nullptr));
    state.counters["ms_per_frame"] = ms / double(state.iterations());
}
BENCHMARK(BM_ChannelScanResultFrame)->Unit(benchmark::kMillisecond);
} // namespace
