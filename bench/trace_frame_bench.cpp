// The per-result work of a mode: decoding one result of 1001 points x 3 traces into the
// polylines, painting a whole 1280 x 800 frame (graticule, axis labels, title and three
// traces) into a memory bitmap, and painting a result as the main window does, over the
// kept picture of the unchanging layers. A 60 Hz display leaves 16.7 ms per frame.
#include <benchmark/benchmark.h>


#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "core/InstrumentVariant.h"
#include "bench/BenchApp.h"
#include "tests/core/FramePainter.h"
#include "tests/core/TestModeSupport.h"

namespace {
constexpr int kPoints = 1001;
constexpr int kTraces = 3;

// Noise around -80 dB with a few carriers, as bytes of a 0..-100 dB result.
std::vector<uint32_t> NoisyResult(uint32_t seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(-80.0f, 3.0f);
    std::vector<uint8_t> bytes;
    for (int t = 0; t < kTraces; ++t)
        for (int j = 0; j < kPoints; ++j) {
            float level = noise(random);
            for (int carrier : {200, 500, 760})
                level = std::max(level, -20.0f - 10.0f * t - 0.5f * float(std::abs(j - carrier)));
            bytes.push_back(uint8_t(std::clamp(-level * 2.55f, 0.0f, 255.0f)));
        }
    return MakeResult(0.0f, -100.0f, bytes, 2);
}

struct BenchMode {
    BenchMode()
    {
        StartFreshRun(InstrumentVariant::kVka);
        mode = std::make_unique<ProbeMode>(&window, &packet, InstrumentVariant::kVka, nullptr);
        LayOutFrame(*mode);
        mode->SetTraceMode(TestBase::kThreeTraces);
        mode->SetExtraWords(2);
        mode->AllocTraceBuffers(kPoints, kTraces, FrameGeometry::kX0, 0);
        mode->UpdateStartFrequency(875000);
    }
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<ProbeMode> mode;
};

void BM_DecodeAndPlotResult(benchmark::State& state)
{
    BenchMode b;
    const std::vector<uint32_t> results[2] = {NoisyResult(1), NoisyResult(2)};
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(b.mode->ProcessTrace(results[i++ & 1]));
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints * kTraces);
}
BENCHMARK(BM_DecodeAndPlotResult)->Unit(benchmark::kMicrosecond);

void BM_DrawFullFrame(benchmark::State& state)
{
    BenchApp();
    BenchMode b;
    b.mode->ProcessTrace(NoisyResult(1));
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(nullptr, FrameGeometry::kWidth, FrameGeometry::kHeight);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    FramePens pens;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        PaintFrame(*b.mode, dc, pens, FrameGeometry::kWidth, FrameGeometry::kHeight);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    dc.SelectObject(static_cast<CBitmap*>(nullptr));
    state.counters["pct_of_60Hz_budget"] = ms / double(state.iterations()) / (1000.0 / 60.0) * 100.0;
}
BENCHMARK(BM_DrawFullFrame)->Unit(benchmark::kMillisecond);

// What one result costs on screen as the main window paints it: the unchanging layers are
// kept as a picture and only checked (their fingerprint), then the picture is copied back
// where the last and this result's traces lie, and the new traces are drawn.
void BM_DrawResultOverKeptLayers(benchmark::State& state)
{
    BenchApp();
    BenchMode b;
    const std::vector<uint32_t> results[2] = {NoisyResult(1), NoisyResult(2)};
    FramePens pens;
    CBitmap kept, frame;
    kept.CreateCompatibleBitmap(nullptr, FrameGeometry::kWidth, FrameGeometry::kHeight);
    frame.CreateCompatibleBitmap(nullptr, FrameGeometry::kWidth, FrameGeometry::kHeight);
    CDC keptDc, frameDc;
    keptDc.CreateCompatibleDC(nullptr);
    keptDc.SelectObject(&kept);
    PaintStaticLayers(*b.mode, keptDc, pens, FrameGeometry::kWidth, FrameGeometry::kHeight);
    uint64_t keptFingerprint = 0;
    {
        CDC probe;
        probe.SetFingerprintSink(&keptFingerprint);
        PaintStaticLayers(*b.mode, probe, pens, FrameGeometry::kWidth, FrameGeometry::kHeight);
    }
    frameDc.CreateCompatibleDC(nullptr);
    frameDc.SelectObject(&frame);
    frameDc.BitBlt(0, 0, FrameGeometry::kWidth, FrameGeometry::kHeight, &keptDc, 0, 0, SRCCOPY);
    DrawnArea last;
    size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.mode->ProcessTrace(results[i++ & 1]);
        state.ResumeTiming();
        uint64_t fingerprint = 0;
        {
            CDC probe;
            probe.SetFingerprintSink(&fingerprint);
            PaintStaticLayers(*b.mode, probe, pens, FrameGeometry::kWidth, FrameGeometry::kHeight);
        }
        if (fingerprint != keptFingerprint)
            state.SkipWithError("the unchanging layers changed");
        DrawnArea drawn;
        {
            CDC probe;
            probe.SetDrawnAreaSink(&drawn);
            PaintTraces(*b.mode, probe, pens);
        }
        DrawnArea stale = last;
        stale.Add(drawn);
        for (const CRect& r : stale.Rects())
            frameDc.BitBlt(r.left, r.top, r.Width(), r.Height(), &keptDc, r.left, r.top, SRCCOPY);
        PaintTraces(*b.mode, frameDc, pens);
        last = drawn;
    }
    frameDc.SelectObject(static_cast<CBitmap*>(nullptr));
    keptDc.SelectObject(static_cast<CBitmap*>(nullptr));
}
BENCHMARK(BM_DrawResultOverKeptLayers)->Unit(benchmark::kMillisecond);
} // namespace
