// The nonlinear ultrasound test's per-result work: one spectrum of the simulated
// instrument about a 2 MHz tone (the two tones and their third-order products) decoded,
// its result word kept, then the whole 1280 x 800 frame painted with it. The frame is to
// stay under 2 ms.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "bench/BenchApp.h"
#include "core/InstrumentVariant.h"
#include "modes/ultrasonic/US_IMD3_test.h"
#include "sim/IntermodulationModel.h"
#include "tests/core/FramePainter.h"
#include "tests/core/TestModeSupport.h"

namespace {

std::vector<uint32_t> ImdResult(const sim::IntermodulationRun& run, uint32_t seed)
{
    std::mt19937 random(seed);
    const std::vector<uint8_t> bytes =
        sim::IntermodulationResult(run, sim::MeasurementWord(run.kind), run.spacingKhz, 1, random);
    return DatagramWords(bytes);
}

void BM_IntermodulationDecodeAndDrawFrame(benchmark::State& state)
{
    BenchApp();
    StartFreshRun(InstrumentVariant::kHxt);
    DspCommandPacket packet;
    RecordingMainWindow window;
    US_IMD3_test mode(&window, &packet, nullptr);
    std::array<uint8_t, 128> setup{};
    packet.ReadBytes(DspCommandPacket::kSetupOffset, setup.data(), setup.size());
    const sim::IntermodulationRun run = sim::PlanIntermodulation(setup);
    packet.WriteBytes(DspCommandPacket::kSetupOffset, setup.data(), setup.size());
    const std::vector<uint32_t> results[2] = {ImdResult(run, 1), ImdResult(run, 2)};

    LayOutFrame(mode);
    mode.SetExtraWords(sim::Intermodulation::kExtraWords);
    mode.AllocTraceBuffers(run.points, 1, FrameGeometry::kX0, 0);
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
BENCHMARK(BM_IntermodulationDecodeAndDrawFrame)->Unit(benchmark::kMillisecond);

} // namespace
