// The pulse-echo test's per-result work: one result of the simulated plate (1001 points)
// decoded into the polyline, then the whole 1280 x 800 frame painted with the mode's own
// time and depth labels. A result costs both steps; 20 results a second leave 50 ms each,
// and the frame should take no more than 2 ms of it.
#include <benchmark/benchmark.h>


#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>

#include "core/InstrumentVariant.h"
#include "modes/ultrasonic/ECSND_Test.h"
#include "sim/EchoModel.h"
#include "bench/BenchApp.h"
#include "tests/core/FramePainter.h"
#include "tests/core/TestModeSupport.h"

namespace {

// Two results of the plate as the simulated instrument sends them, as result words.
std::vector<uint32_t> PlateResult(DspCommandPacket& packet, uint32_t seed)
{
    std::array<uint8_t, 128> setup{};
    packet.ReadBytes(DspCommandPacket::kSetupOffset, setup.data(), setup.size());
    std::array<uint32_t, 5> settings{};
    for (int w = 0; w < 5; ++w)
        settings[size_t(w)] = packet.SettingsWord(w);
    std::mt19937 random(seed);
    const std::vector<uint8_t> bytes = sim::EchoTestResult(setup, settings, random);
    std::vector<uint32_t> words((bytes.size() + 3) / 4, 0);
    for (size_t i = 0; i < bytes.size(); ++i)
        words[i / 4] |= uint32_t(bytes[i]) << (8 * (i % 4));
    return words;
}

void BM_EchoTestResultFrame(benchmark::State& state)
{
    BenchApp();
    StartFreshRun(InstrumentVariant::kHxt);
    DspCommandPacket packet;
    RecordingMainWindow window;
    ECSND_Test mode(&window, &packet, nullptr);
    std::array<uint8_t, 128> setup{};
    packet.ReadBytes(DspCommandPacket::kSetupOffset, setup.data(), setup.size());
    const uint16_t points = sim::PlanEchoTest(setup);
    packet.WriteBytes(DspCommandPacket::kSetupOffset, setup.data(), setup.size());
    LayOutFrame(mode);
    mode.AllocTraceBuffers(points, 1, FrameGeometry::kX0, 0);
    mode.OnMeasurementStart();
    const std::vector<uint32_t> results[2] = {PlateResult(packet, 1), PlateResult(packet, 2)};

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
BENCHMARK(BM_EchoTestResultFrame)->Unit(benchmark::kMillisecond);

// The same mode drawing its trace as one polyline through all its points.
class PolylineEcsnd : public ECSND_Test {
public:
    using ECSND_Test::ECSND_Test;
    void DrawTraces(CDC* dc, CPen* const* pens, int colourIndex) override { TestBase::DrawTraces(dc, pens, colourIndex); }
};

// What a result costs the window, whose other layers are kept as a picture: the decoding
// and the trace over the graph. Argument 0: the mode as it draws (column by column); 1:
// one polyline through all the points, for comparison.
void BM_EchoTestTraces(benchmark::State& state)
{
    BenchApp();
    StartFreshRun(InstrumentVariant::kHxt);
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<ECSND_Test> mode = state.range(0) == 0 ? std::make_unique<ECSND_Test>(&window, &packet, nullptr)
                                                           : std::make_unique<PolylineEcsnd>(&window, &packet, nullptr);
    std::array<uint8_t, 128> setup{};
    packet.ReadBytes(DspCommandPacket::kSetupOffset, setup.data(), setup.size());
    const uint16_t points = sim::PlanEchoTest(setup);
    packet.WriteBytes(DspCommandPacket::kSetupOffset, setup.data(), setup.size());
    LayOutFrame(*mode);
    mode->AllocTraceBuffers(points, 1, FrameGeometry::kX0, 0);
    mode->OnMeasurementStart();
    const std::vector<uint32_t> results[2] = {PlateResult(packet, 1), PlateResult(packet, 2)};
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(nullptr, FrameGeometry::kWidth, FrameGeometry::kHeight);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    FramePens pens;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(mode->ProcessTrace(results[i++ & 1]));
        PaintTraces(*mode, dc, pens);
    }
    dc.SelectObject(static_cast<CBitmap*>(nullptr));
}
BENCHMARK(BM_EchoTestTraces)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace
