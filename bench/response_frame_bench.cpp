// The response and deconvolution tests' per-result work: one result of the simulated
// transducer decoded, then the whole 1280 x 800 frame painted with it. The response test
// in the frequency domain (820 points over 10 MHz) and in the time domain (5000 points
// over 100 us); the deconvolution test calibrated, its reference trace beside the
// measured one. The frame is to stay under 2 ms.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>

#include "bench/BenchApp.h"
#include "core/InstrumentVariant.h"
#include "modes/ultrasonic/GRESP_test.h"
#include "modes/ultrasonic/HRESP_test.h"
#include "sim/ResponseModel.h"
#include "tests/core/FramePainter.h"
#include "tests/core/TestModeSupport.h"

namespace {

enum Kind { kFrequency, kTime, kDeconvolution };

void BM_ResponseDecodeAndDrawFrame(benchmark::State& state)
{
    BenchApp();
    StartFreshRun(InstrumentVariant::kHxt);
    const Kind kind = Kind(state.range(0));
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<GRESP_test> mode;
    if (kind == kDeconvolution)
        mode = std::make_unique<HRESP_test>(&window, &packet, nullptr);
    else
        mode = std::make_unique<GRESP_test>(&window, &packet, nullptr);
    packet.SetByte(ResponseSetup::kDomain, kind == kTime ? 1 : 0);
    packet.SetByte(ResponseSetup::kTimeSpanTens, 10);

    // The setup as the instrument completes it, and two results of it.
    std::array<uint8_t, 128> setup{};
    packet.ReadBytes(DspCommandPacket::kSetupOffset, setup.data(), setup.size());
    const sim::ResponseRun run = sim::PlanResponse(setup, kind == kDeconvolution);
    packet.WriteBytes(DspCommandPacket::kSetupOffset, setup.data(), setup.size());
    std::array<uint32_t, 5> settings{};
    for (int i = 0; i < 5; ++i)
        settings[size_t(i)] = packet.SettingsWord(i);
    std::mt19937 random(1);
    std::vector<uint32_t> results[2];
    for (auto& words : results) {
        const std::vector<uint8_t> bytes = sim::ResponseResult(run, setup, settings, 3, random);
        words.assign((bytes.size() + 3) / 4, 0);
        std::memcpy(words.data(), bytes.data(), bytes.size());
    }

    LayOutFrame(*mode);
    mode->SetExtraWords(kind == kDeconvolution ? 6 : 0);
    mode->AllocTraceBuffers(run.points, 1, FrameGeometry::kX0, 0);
    mode->OnMeasurementStart();

    BenchFrame frame;
    size_t i = 0;
    for (auto _ : state) {
        mode->ProcessTrace(results[i++ & 1]);
        PaintFrame(*mode, frame.dc, frame.pens, FrameGeometry::kWidth, FrameGeometry::kHeight);
    }
    state.counters["points"] = run.points;
    state.counters["traces"] = mode->TraceMode() == TestBase::kTwoTraces ? 2 : 1;
}
BENCHMARK(BM_ResponseDecodeAndDrawFrame)->Arg(kFrequency)->Arg(kTime)->Arg(kDeconvolution)->Unit(benchmark::kMillisecond);

} // namespace
