// The pulsed test's per-result work: one result of the simulated instrument (the burst
// against time and two pulse spectra of 1001 points each) decoded and mapped into both
// graphs, then the whole 1280 x 800 frame painted with it. The frame is to stay under 2 ms.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "bench/BenchApp.h"
#include "core/DeviceInfoBlock.h"
#include "core/InstrumentVariant.h"
#include "modes/ultrasonic/PHD2_test.h"
#include "sim/PulsedHarmonicModel.h"
#include "tests/core/FramePainter.h"
#include "tests/core/TestModeSupport.h"

namespace {

std::vector<uint32_t> PulsedResult(const sim::PulsedRun& run, uint32_t seed)
{
    std::array<uint32_t, 5> settings{};
    settings[0] = 1; // averaging
    std::mt19937 random(seed);
    const std::vector<uint8_t> bytes = sim::PulsedTestResult(run, settings, random);
    return DatagramWords(bytes);
}

void BM_PulsedHarmonicDecodeAndDrawFrame(benchmark::State& state)
{
    BenchApp();
    StartFreshRun(InstrumentVariant::kHxt);
    DspCommandPacket packet;
    RecordingMainWindow window;
    PHD2_test mode(&window, &packet, nullptr);
    std::array<uint8_t, 128> setup{};
    packet.ReadBytes(DspCommandPacket::kSetupOffset, setup.data(), setup.size());
    const sim::PulsedRun run = sim::PlanPulsedTest(setup);
    packet.WriteBytes(DspCommandPacket::kSetupOffset, setup.data(), setup.size());
    const std::vector<uint32_t> results[2] = {PulsedResult(run, 1), PulsedResult(run, 2)};

    // Both graphs as the main window lays them out at 1280 x 800.
    const CRect second(80, 60, 1080, 372), main(80, 372, 1080, 660);
    mode.SetGraphArea(main, second, 100, 28, 60, second.Height(), main.Height());
    mode.AllocGraticuleBuffers();
    mode.BuildGraticule();
    mode.SetExtraWords(sim::PulsedTest::kExtraWords);
    mode.AllocTraceBuffers(run.points, sim::PulsedTest::kTraces, FrameGeometry::kX0, 0);
    mode.OnMeasurementStart();

    BenchFrame frame;
    size_t i = 0;
    for (auto _ : state) {
        mode.ProcessTrace(results[i++ & 1]);
        PaintFrame(mode, frame.dc, frame.pens, FrameGeometry::kWidth, FrameGeometry::kHeight);
        benchmark::DoNotOptimize(mode.GetResultText());
    }
    state.counters["points"] = run.points;
}
BENCHMARK(BM_PulsedHarmonicDecodeAndDrawFrame)->Unit(benchmark::kMillisecond);

} // namespace
