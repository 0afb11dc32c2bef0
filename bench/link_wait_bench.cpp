// What waiting for the DSP costs: an exchange with an instrument that never answers
// waits through six sends. The figure of interest is the CPU time the waiting thread
// spends per second of waiting.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include "core/CommandCode.h"
#include "core/DspCommandPacket.h"
#include "core/DspLink.h"
#include "platform/Clock.h"
#include "sim/DspSimulator.h"

namespace {
double ThreadCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_utime.tv_sec * 1e3 + u.ru_utime.tv_usec / 1e3 + u.ru_stime.tv_sec * 1e3 + u.ru_stime.tv_usec / 1e3;
}

void BM_ExchangeWithSilentInstrument(benchmark::State& state)
{
    sim::SimOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    sim::DspSimulator dsp(options);
    if (!dsp.Start()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    dsp.SetSilent(true);
    SOCKET s = OpenDspSocket(dsp.Address(), dsp.Port(), 0);
    DspCommandPacket packet;
    DspLink link(s, packet);
    link.SetResendIntervalForTesting(int(state.range(0)));
    double cpuMs = 0, wallMs = 0;
    for (auto _ : state) {
        packet.SetCode(CommandCode::kAveraging);
        double cpu0 = ThreadCpuMs();
        int64_t wall0 = SteadyMilliseconds();
        benchmark::DoNotOptimize(link.SendCommandWaitAck());
        cpuMs += ThreadCpuMs() - cpu0;
        wallMs += double(SteadyMilliseconds() - wall0);
    }
    state.counters["cpu_ms_per_s_waiting"] = wallMs > 0 ? cpuMs / (wallMs / 1000.0) : 0;
    closesocket(s);
}
// 6 sends x 200 ms: about one second of waiting per exchange.
BENCHMARK(BM_ExchangeWithSilentInstrument)->Arg(200)->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace
