// The multi-channel power mode's work per result: decoding one channel result of the
// simulated DSP (the channel record and the channel's 500-point spectrum) into the table
// row, the trace and the trigger line, and painting the whole 1280 x 800 frame with the
// table into a memory bitmap; and the same while a recording is replayed, where each
// result reads the next record of the "*.spr" file instead.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "bench/BenchApp.h"
#include "core/DefaultSettingsImage.h"
#include "core/DeviceInfoBlock.h"
#include "core/InstrumentVariant.h"
#include "modes/cellular/MCHPWR_test.h"
#include "sim/DspSimulator.h"
#include "sim/MultiChannelPowerModel.h"

namespace {
struct MultiChannelPowerBench {
    MultiChannelPowerBench()
    {
        StartFreshRun(InstrumentVariant::kVka);
        // The simulated instrument's span and RBW tables.
        sim::SimOptions options;
        options.port = 0;
        const std::array<uint8_t, 256> info = sim::DspSimulator(options).DeviceInfo();
        DeviceInfoBlock block;
        std::copy(info.begin(), info.end(), block.bytes.begin());
        g_deviceInfo.Set(block);
        mode = std::make_unique<MCHPWR_test>(&window, &packet, InstrumentVariant::kVka, nullptr);
        const CRect second(FrameGeometry::kX0, FrameGeometry::kY0, FrameGeometry::kX0 + FrameGeometry::kGraphWidth,
                           FrameGeometry::kY0 + FrameGeometry::kGraphHeight * MCHPWR_test::kSecondGraphShare / 100);
        const CRect main(second.left, second.bottom, second.right, FrameGeometry::kY0 + FrameGeometry::kGraphHeight);
        mode->SetGraphArea(main, second, FrameGeometry::kDivX, FrameGeometry::kDivY, second.top, second.Height(),
                           main.Height());
        mode->AllocGraticuleBuffers();
        mode->BuildGraticule();
        packet.ReadBytes(DspCommandPacket::kSetupOffset, setup.data(), 64);
        run = sim::PlanMultiChannelPower(setup, info);
        mode->UpdateSpanParameters();
        mode->SetExtraWords(sim::kMultiChannelPowerExtraWords);
        mode->AllocTraceBuffers(run.points, 1, FrameGeometry::kX0, 0);
        for (int k = 0; k < mode->ChannelCount(); ++k)
            results.push_back(DatagramWords(sim::MultiChannelPowerResult(run, setup, 1000 * k, random)));
    }
    sim::MultiChannelPowerRun run;
    std::array<uint8_t, 128> setup{};
    std::mt19937 random{7};
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<MCHPWR_test> mode;
    std::vector<std::vector<uint32_t>> results;
};

void Frames(benchmark::State& state, MultiChannelPowerBench& b)
{
    BenchFrame frame;
    size_t i = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        b.mode->ProcessTrace(b.results[i++ % b.results.size()]);
        PaintFrame(*b.mode, frame.dc, frame.pens, FrameGeometry::kWidth, FrameGeometry::kHeight);
        b.mode->DrawGridTexts(&frame.dc);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["ms_per_frame"] = ms / double(state.iterations());
}

void BM_MultiChannelPowerDecode(benchmark::State& state)
{
    BenchApp(); // the table's face
    MultiChannelPowerBench b;
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(b.mode->ProcessTrace(b.results[i++ % b.results.size()]));
}
BENCHMARK(BM_MultiChannelPowerDecode)->Unit(benchmark::kMicrosecond);

// Decode and a whole frame, as each result costs on the screen.
void BM_MultiChannelPowerResultFrame(benchmark::State& state)
{
    BenchApp();
    MultiChannelPowerBench b;
    Frames(state, b);
}
BENCHMARK(BM_MultiChannelPowerResultFrame)->Unit(benchmark::kMillisecond);

// The replay: each result reads the next of 200 records from the file, then the frame.
void BM_MultiChannelPowerReplayFrame(benchmark::State& state)
{
    BenchApp();
    MultiChannelPowerBench b;
    sim::SpectrumRecording recording;
    for (int k = 0; k < 200; ++k)
        recording.Add(sim::MakeChannelRecord(b.run, 881500, 10, sim::MultiChannelSpectrum(b.run, 881500, 2, b.random),
                                             sim::RecordStamp{}));
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "vka_bench_replay.spr";
    const std::vector<uint8_t> bytes = recording.Bytes();
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    if (!b.mode->StartReplay(file.string()).empty()) {
        state.SkipWithError("the recording cannot be replayed");
        return;
    }
    Frames(state, b);
    std::filesystem::remove(file);
}
BENCHMARK(BM_MultiChannelPowerReplayFrame)->Unit(benchmark::kMillisecond);
} // namespace
