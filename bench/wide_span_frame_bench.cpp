// The wide-span analyser's per-result work: decoding one swept trace as the simulated
// instrument sends it (2000 points for 200 MHz, 16000 for the whole 8000 MHz band) and
// painting the whole 1280 x 800 frame with it. The frame is to stay under 2 ms.
#include <benchmark/benchmark.h>


#include <cstdlib>
#include <cstring>
#include <random>

#include "core/DeviceInfoBlock.h"
#include "core/InstrumentVariant.h"
#include "modes/spectrum/WSPANA_Test.h"
#include "platform/ByteOrder.h"
#include "sim/SignalModel.h"
#include "sim/WideSpanModel.h"
#include "bench/BenchApp.h"
#include "tests/core/FramePainter.h"
#include "tests/core/TestModeSupport.h"

namespace {

// One result of the swept span `index` at RBW code `code`, as the instrument sends it.
std::vector<uint32_t> SweptResult(uint32_t index, uint32_t code, uint32_t& points, uint32_t seed)
{
    std::array<uint8_t, 256> info{};
    const uint8_t spans[6] = {2, 5, 10, 20, 40, 80}, divisors[6] = {1, 2, 5, 10, 20, 50};
    std::memcpy(&info[DeviceInfoBlock::kWideSpanTableOffset], spans, 6);
    std::memcpy(&info[DeviceInfoBlock::kWideRbwDivisorOffset], divisors, 6);
    std::array<uint8_t, 128> setup{};
    WriteU32(&setup[0], index | (code << 28));
    std::mt19937 random(seed);
    const sim::WideSpanSweep sweep = sim::PlanWideSpanSweep(info, setup, 875000);
    const std::vector<float> levels = sim::WideSpanTrace(sweep, 1, 0, random);
    const auto [top, bottom] = sim::LevelWindow(levels);
    const std::vector<uint8_t> bytes = sim::EncodeTraceResult(levels, 2, top, bottom);
    std::vector<uint32_t> words = DatagramWords(bytes);
    points = sweep.points;
    return words;
}

void BM_WideSpanDecodeAndDrawFrame(benchmark::State& state)
{
    BenchApp();
    StartFreshRun(InstrumentVariant::kVka);
    DeviceInfoBlock info;
    const uint8_t spans[6] = {2, 5, 10, 20, 40, 80}, divisors[6] = {1, 2, 5, 10, 20, 50};
    std::memcpy(&info.bytes[DeviceInfoBlock::kWideSpanTableOffset], spans, 6);
    std::memcpy(&info.bytes[DeviceInfoBlock::kWideRbwDivisorOffset], divisors, 6);
    g_deviceInfo.Set(info);
    const uint32_t index = uint32_t(state.range(0)), code = uint32_t(state.range(1));
    uint32_t points = 0;
    const std::vector<uint32_t> results[2] = {SweptResult(index, code, points, 1), SweptResult(index, code, points, 2)};

    DspCommandPacket packet;
    RecordingMainWindow window;
    WSPANA_Test mode(&window, &packet, InstrumentVariant::kVka, nullptr);
    packet.SetSetupSetting(WideSpanSetup::kSpanIndex, index);
    packet.SetSetupSetting(WideSpanSetup::kRbwCode, code);
    LayOutFrame(mode);
    mode.SetExtraWords(2);
    mode.AllocTraceBuffers(int(points), 1, FrameGeometry::kX0, 0);
    mode.OnMeasurementStart();

    BenchFrame frame;
    size_t i = 0;
    for (auto _ : state) {
        mode.ProcessTrace(results[i++ & 1]);
        PaintFrame(mode, frame.dc, frame.pens, FrameGeometry::kWidth, FrameGeometry::kHeight);
    }
    state.counters["points"] = points;
}
// 200 MHz at 100 kHz per point, 8000 MHz at 500 kHz per point.
BENCHMARK(BM_WideSpanDecodeAndDrawFrame)->Args({0, 2})->Args({5, 0})->Unit(benchmark::kMillisecond);

} // namespace
