// The capacitor and impedance test's per-result work: one impedance trace of the simulated
// capacitor with its figures record decoded, the tolerance band over it, then the whole
// 1280 x 800 frame painted with the three traces (998 points for 10 MHz, 4998 for 50 MHz
// at 10 kHz per point). The frame is to stay under 2 ms.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "core/InstrumentVariant.h"
#include "modes/ultrasonic/Gain_Resp_test.h"
#include "platform/ByteOrder.h"
#include "sim/CapacitorModel.h"
#include "bench/BenchApp.h"
#include "tests/core/FramePainter.h"
#include "tests/core/TestModeSupport.h"

namespace {

std::vector<uint32_t> CapacitorResult(const std::array<uint8_t, 128>& setup, uint32_t& points)
{
    const sim::CapacitorRun run = sim::PlanCapacitorTest(setup);
    sim::CapacitorInstrument instrument;
    std::array<uint8_t, 128> calibrate = setup;
    calibrate[sim::CapacitorSetupBytes::kAction] = 52;
    instrument.OnApplySetup(calibrate);
    std::vector<uint8_t> bytes;
    for (int k = 0; k <= sim::CapacitorPiece::kCalibrationResults; ++k)
        bytes = instrument.Result(run, setup, {});
    std::vector<uint32_t> words = DatagramWords(bytes);
    points = run.points;
    return words;
}

void BM_CapacitorDecodeAndDrawFrame(benchmark::State& state)
{
    BenchApp();
    StartFreshRun(InstrumentVariant::kHxt);
    DspCommandPacket packet;
    RecordingMainWindow window;
    Gain_Resp_test mode(&window, &packet, nullptr);
    packet.SetU16(CapacitorSetup::kHalfSpanKhz, uint16_t(state.range(0)));
    std::array<uint8_t, 128> setup{};
    packet.ReadBytes(DspCommandPacket::kSetupOffset, setup.data(), 20);
    uint32_t points = 0;
    const std::vector<uint32_t> result = CapacitorResult(setup, points);

    LayOutFrame(mode);
    mode.SetExtraWords(sim::CapacitorPiece::kExtraWords);
    mode.AllocTraceBuffers(int(points), 1, FrameGeometry::kX0, mode.GetExtraPointCount());
    mode.OnMeasurementStart();
    std::string caption;
    mode.OnSoftKey10(caption); // the tolerance band

    BenchFrame frame;
    size_t textLength = 0;
    for (auto _ : state) {
        mode.ProcessTrace(result);
        textLength += mode.GetResultText().size();
        PaintFrame(mode, frame.dc, frame.pens, FrameGeometry::kWidth, FrameGeometry::kHeight);
    }
    benchmark::DoNotOptimize(textLength);
    state.counters["points"] = points;
}
// Half spans of 5000 kHz (10 MHz) and 25000 kHz (50 MHz).
BENCHMARK(BM_CapacitorDecodeAndDrawFrame)->Arg(5000)->Arg(25000)->Unit(benchmark::kMillisecond);

} // namespace
