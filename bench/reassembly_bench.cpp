// Result reception over loopback: results reassembled and dispatched by the link, next
// to a plain receive loop on the same socket, which is the limit the link can reach.
#include <benchmark/benchmark.h>

#include "core/CommandCode.h"
#include "core/DspCommandPacket.h"
#include "core/DspLink.h"
#include "sim/DspSimulator.h"

namespace {
constexpr int kResultsPerBatch = 20; // fits the socket's receive buffer: none is lost
constexpr uint16_t kPoints = 1001;
constexpr uint8_t kTraces = 3;
// Two extra words, the top and bottom level and one byte per point: three fragments.
constexpr size_t kResultBytes = 4 * 2 + 8 + size_t(kPoints) * kTraces;

// Owns the simulator, the socket and the link built on it; Start must return true before SendBatch
// is called, and each result buffer is prepared once so that only reception is timed.
struct Bench {
    std::unique_ptr<sim::DspSimulator> dsp;
    SOCKET socket = INVALID_SOCKET;
    DspCommandPacket packet;
    std::unique_ptr<DspLink> link;
    std::vector<std::vector<uint8_t>> batch;

    bool Start()
    {
        sim::SimOptions options;
        options.address = "127.0.0.1";
        options.port = 0;
        options.streamResults = false;
        dsp = std::make_unique<sim::DspSimulator>(options);
        if (!dsp->Start())
            return false;
        socket = OpenDspSocket(dsp->Address(), dsp->Port(), 0);
        link = std::make_unique<DspLink>(socket, packet);
        // This exchange must be acknowledged with 0 before any result is sent, or Start fails and
        // the benchmark is skipped.
        packet.SetCode(CommandCode::kApplySetup); // the simulator learns the sequence and where to send
        if (link->SendCommandWaitAck() != 0)
            return false;
        packet.ClearCommand();
        // Sized to match the fragments made below: kPoints points, kTraces traces and two extra
        // words.
        link->AllocateResultBuffer(kPoints, kTraces, 2);
        // 3019 bytes (8 + 8 + 1001 x 3) filled with one byte value, split into fragments once for
        // all iterations.
        std::vector<uint8_t> result(kResultBytes, 0x5A);
        for (int r = 0; r < kResultsPerBatch; ++r)
            for (auto& f : dsp->MakeResultFragments(0, result, kTraces, 2, kPoints))
                batch.push_back(std::move(f));
        return true;
    }
    void SendBatch()
    {
        for (const auto& d : batch)
            dsp->SendRaw(d);
        // Waits up to 1000 ms for the first datagram to become readable before the timed receive
        // starts.
        WaitReadable(socket, 1000);
    }
    ~Bench()
    {
        // The link is released before the socket it was given is closed.
        link.reset();
        if (socket != INVALID_SOCKET)
            closesocket(socket);
    }
};

void BM_ReassembleAndDispatch(benchmark::State& state)
{
    Bench b;
    if (!b.Start()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    int64_t results = 0;
    std::string text;
    for (auto _ : state) {
        // Sending is excluded from the timing, so each iteration measures only the receive side.
        state.PauseTiming();
        b.SendBatch();
        state.ResumeTiming();
        int got = 0;
        while (got < kResultsPerBatch) {
            // A return of 1 means one whole result was reassembled; otherwise the loop waits up to
            // 100 ms for more data, and a timeout ends the iteration with fewer results counted.
            if (b.link->ReceiveResult(false, text) == 1)
                ++got;
            else if (!WaitReadable(b.socket, 100))
                break; // a datagram was lost on the way
        }
        results += got;
    }
    // With three fragments per result and 20 results, the batch holds 60 datagrams, which gives 3.
    const double fragmentsPerResult = double(b.batch.size()) / kResultsPerBatch;
    // kIsRate divides the total by the elapsed time, which UseRealTime makes wall time.
    state.counters["results_per_s"] = benchmark::Counter(double(results), benchmark::Counter::kIsRate);
    state.counters["fragments_per_s"] =
        benchmark::Counter(double(results) * fragmentsPerResult, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReassembleAndDispatch)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PlainReceiveLoop(benchmark::State& state)
{
    Bench b;
    if (!b.Start()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    std::array<uint8_t, 1472> buffer;
    int64_t datagrams = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.SendBatch();
        state.ResumeTiming();
        size_t got = 0;
        while (got < b.batch.size()) {
            if (ReceiveDatagram(b.socket, buffer.data(), buffer.size()) > 0)
                ++got;
            else if (!WaitReadable(b.socket, 100))
                break;
        }
        datagrams += int64_t(got);
    }
    const double fragmentsPerResult = double(b.batch.size()) / kResultsPerBatch;
    // Results are derived from the datagram count so both benchmarks report the same two counters.
    state.counters["results_per_s"] =
        benchmark::Counter(double(datagrams) / fragmentsPerResult, benchmark::Counter::kIsRate);
    state.counters["fragments_per_s"] = benchmark::Counter(double(datagrams), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainReceiveLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
