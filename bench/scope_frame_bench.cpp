// The oscilloscope's per-result work: one record of the simulated instrument's tone
// burst (1000 points) decoded into the polyline with its delay word, then the whole
// 1280 x 800 frame painted with the mode's own time and voltage labels. 20 results a
// second leave 50 ms each; the frame should take no more than 2 ms of it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

#include "bench/BenchApp.h"
#include "core/InstrumentVariant.h"
#include "modes/ultrasonic/TD_Scope.h"
#include "sim/ScopeModel.h"
#include "tests/core/FramePainter.h"
#include "tests/core/TestModeSupport.h"

namespace {

std::vector<uint32_t> BurstRecord(DspCommandPacket& packet, sim::ScopeRun& run, uint32_t seed)
{
    std::array<uint8_t, 128> setup{};
    packet.ReadBytes(DspCommandPacket::kSetupOffset, setup.data(), setup.size());
    std::array<uint32_t, 5> settings{};
    for (int w = 0; w < 5; ++w)
        settings[size_t(w)] = packet.SettingsWord(w);
    std::mt19937 random(seed);
    const std::vector<uint8_t> bytes = sim::ScopeResult(setup, settings, run, random);
    std::vector<uint32_t> words((bytes.size() + 3) / 4, 0);
    for (size_t i = 0; i < bytes.size(); ++i)
        words[i / 4] |= uint32_t(bytes[i]) << (8 * (i % 4));
    return words;
}

void BM_ScopeResultFrame(benchmark::State& state)
{
    BenchApp();
    StartFreshRun(InstrumentVariant::kHxt);
    DspCommandPacket packet;
    RecordingMainWindow window;
    TD_Scope mode(&window, &packet, nullptr);
    packet.SetU32(ScopeSetup::kTxHz, 500000);
    packet.SetByte(ScopeSetup::kTxCycles, 2);
    std::array<uint8_t, 128> setup{};
    packet.ReadBytes(DspCommandPacket::kSetupOffset, setup.data(), setup.size());
    sim::ScopeRun run;
    const uint16_t points = sim::PlanScope(setup, run);
    packet.WriteBytes(DspCommandPacket::kSetupOffset, setup.data(), setup.size());
    LayOutFrame(mode);
    mode.SetExtraWords(1);
    mode.AllocTraceBuffers(points, 1, FrameGeometry::kX0, 0);
    mode.OnMeasurementStart();
    const std::vector<uint32_t> results[2] = {BurstRecord(packet, run, 1), BurstRecord(packet, run, 2)};

    BenchFrame frame;
    size_t i = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(mode.ProcessTrace(results[i++ & 1]));
        PaintFrame(mode, frame.dc, frame.pens, FrameGeometry::kWidth, FrameGeometry::kHeight);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["ms_per_result"] = ms / double(state.iterations());
}
BENCHMARK(BM_ScopeResultFrame)->Unit(benchmark::kMillisecond);
} // namespace
