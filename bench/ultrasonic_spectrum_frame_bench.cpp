// The ultrasonic spectrum analyser's per-result work: one spectrum of the simulated
// transducer with the TX tone on (819 points for 10 MHz, 8192 for 100 MHz at 12207 Hz
// per point) decoded, then the whole 1280 x 800 frame painted with it. The frame is to
// stay under 2 ms.
#include <benchmark/benchmark.h>


#include <cstdlib>
#include <cstring>
#include <random>

#include "core/DeviceInfoBlock.h"
#include "core/InstrumentVariant.h"
#include "modes/ultrasonic/US_spana.h"
#include "platform/ByteOrder.h"
#include "sim/SignalModel.h"
#include "sim/UltrasonicSpectrumModel.h"
#include "bench/BenchApp.h"
#include "tests/core/FramePainter.h"
#include "tests/core/TestModeSupport.h"

namespace {

// Span table copied into both the simulator's device info and g_deviceInfo; the benchmark argument
// indexes it, so 4 picks 10 and 0 picks 100, the 10 and 100 MHz spans named at the registration.
constexpr uint8_t kSpans[8] = {100, 50, 40, 20, 10, 5, 2, 1};
// SpectrumResult ORs the span index into the low bits of the first setup word, so the index must
// stay below bit 28.
constexpr uint32_t kSetup0 = 6u << 28, kSetup1 = (1u << 11) | (100u << 21);

// Builds a local device-info and setup image, plans the simulated run, draws one trace, encodes it
// against its own level window and returns it as datagram words; points receives the run's point
// count.
std::vector<uint32_t> SpectrumResult(uint32_t index, uint32_t& points, uint32_t seed)
{
    std::array<uint8_t, 256> info{};
    std::memcpy(&info[DeviceInfoBlock::kSpanTableOffset], kSpans, 8);
    std::array<uint8_t, 128> setup{};
    WriteU32(&setup[0], kSetup0 | index);
    WriteU32(&setup[4], kSetup1);
    WriteU32(&setup[16], 1000000);
    // The seed makes each result reproducible while seeds 1 and 2 give two different traces.
    std::mt19937 random(seed);
    const sim::UltrasonicSpectrumRun run = sim::PlanUltrasonicSpectrum(setup, info);
    const std::vector<float> levels = sim::UltrasonicSpectrumTrace(run, 1, 0, 0, random);
    // The level window comes from this trace's own levels, so each encoded result carries its own
    // top and bottom.
    const auto [top, bottom] = sim::LevelWindow(levels);
    const std::vector<uint8_t> bytes = sim::EncodeTraceResult(levels, 2, top, bottom);
    std::vector<uint32_t> words = DatagramWords(bytes);
    points = run.points;
    return words;
}

void BM_UltrasonicSpectrumDecodeAndDrawFrame(benchmark::State& state)
{
    BenchApp();
    StartFreshRun(InstrumentVariant::kHxt);
    DeviceInfoBlock info;
    std::memcpy(&info.bytes[DeviceInfoBlock::kSpanTableOffset], kSpans, 8);
    // The mode reads the span table from g_deviceInfo, so it must hold the same spans the
    // simulator was planned with.
    g_deviceInfo.Set(info);
    const uint32_t index = uint32_t(state.range(0));
    uint32_t points = 0;
    // Both calls write points; with the same index the second overwrites it with the same count.
    const std::vector<uint32_t> results[2] = {SpectrumResult(index, points, 1), SpectrumResult(index, points, 2)};

    DspCommandPacket packet;
    RecordingMainWindow window;
    US_spana mode(&window, &packet, nullptr);
    // These settings mirror the simulator's setup so the mode decodes the result with the same
    // span.
    packet.SetSetupSetting(UltrasonicSpectrumSetup::kSpanIndex, index);
    packet.SetSetupSetting(UltrasonicSpectrumSetup::kExponent, 6);
    packet.SetSetupSetting(UltrasonicSpectrumSetup::kDivider, 1);
    packet.SetSetupSetting(UltrasonicSpectrumSetup::kRate, 100);
    // Buffers are sized from the simulated point count after layout, and the measurement starts
    // only once they exist.
    LayOutFrame(mode);
    mode.SetExtraWords(2);
    mode.AllocTraceBuffers(int(points), 1, FrameGeometry::kX0, 0);
    mode.OnMeasurementStart();

    BenchFrame frame;
    size_t i = 0;
    for (auto _ : state) {
        // i++ & 1 alternates the two results, so each decode differs from the trace already drawn.
        mode.ProcessTrace(results[i++ & 1]);
        PaintFrame(mode, frame.dc, frame.pens, FrameGeometry::kWidth, FrameGeometry::kHeight);
    }
    state.counters["points"] = points;
}
// The 10 MHz and the 100 MHz span.
BENCHMARK(BM_UltrasonicSpectrumDecodeAndDrawFrame)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
