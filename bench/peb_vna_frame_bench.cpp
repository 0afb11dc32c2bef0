// The network analyser's per-result work on a time scale: one time response of the
// simulated instrument (1001 points at 50 points per 20 ns) decoded, then the whole
// 1280 x 800 frame painted with it and the marker read-out made. The frame is to stay
// under 2 ms.
#include <benchmark/benchmark.h>


#include <cstdlib>
#include <cstring>
#include <random>

#include "core/InstrumentVariant.h"
#include "modes/spectrum/PEB_VNA_spana.h"
#include "sim/SignalModel.h"
#include "sim/TimeScaleModel.h"
#include "bench/BenchApp.h"
#include "tests/core/FramePainter.h"
#include "tests/core/TestModeSupport.h"

namespace {

constexpr uint32_t kPoints = 1001, kScale = 50;

std::vector<uint32_t> TimeResponse(uint32_t seed)
{
    std::mt19937 random(seed);
    const std::vector<float> levels = sim::TimeResponseTrace(kPoints, kScale, 1, 0, random);
    const auto [top, bottom] = sim::LevelWindow(levels);
    const std::vector<uint8_t> bytes = sim::EncodeTraceResult(levels, 2, top, bottom);
    return DatagramWords(bytes);
}

void BM_PebVnaTimeResponseDecodeAndDrawFrame(benchmark::State& state)
{
    BenchApp();
    StartFreshRun(InstrumentVariant::kPeb);
    const std::vector<uint32_t> results[2] = {TimeResponse(1), TimeResponse(2)};
    DspCommandPacket packet;
    RecordingMainWindow window;
    PEB_VNA_spana mode(&window, &packet, InstrumentVariant::kPeb, nullptr);
    packet.SetSetupSetting(SettingsField{2, 18, 7}, kScale);
    LayOutFrame(mode);
    mode.SetExtraWords(2);
    mode.AllocTraceBuffers(int(kPoints), 1, FrameGeometry::kX0, 0);
    mode.OnMeasurementStart();

    BenchFrame frame;
    size_t i = 0;
    for (auto _ : state) {
        mode.ProcessTrace(results[i++ & 1]);
        PaintFrame(mode, frame.dc, frame.pens, FrameGeometry::kWidth, FrameGeometry::kHeight);
        benchmark::DoNotOptimize(mode.GetMarkerText(0, 25));
    }
}
BENCHMARK(BM_PebVnaTimeResponseDecodeAndDrawFrame)->Unit(benchmark::kMillisecond);

} // namespace
