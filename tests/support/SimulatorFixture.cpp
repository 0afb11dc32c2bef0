/*
 * Starts simulators on loopback ports chosen by the system and reads back the command datagrams
 * they received, filtering them by size and marker. WaitForCommands polls that list until a count
 * is reached. OwnLoopbackNetwork hands each process and call its own 127.x.y. prefix.
 */
#include "tests/support/SimulatorFixture.h"

#include <atomic>
#include <chrono>
#include <unistd.h>
#include <thread>

std::unique_ptr<sim::DspSimulator> StartSimulator(sim::SimOptions options)
{
    options.address = "127.0.0.1";
    // Port 0 lets the system pick a free port, so tests running side by side do not collide.
    options.port = 0;
    options.apiPort = 0; // the console client's fixed port would be shared between tests
    auto dsp = std::make_unique<sim::DspSimulator>(options);
    // ADD_FAILURE does not stop the test, so the simulator is returned even when it failed to
    // start.
    if (!dsp->Start())
        ADD_FAILURE() << "the simulated DSP did not start";
    return dsp;
}

std::vector<std::vector<uint8_t>> CommandsReceived(const sim::DspSimulator& dsp)
{
    std::vector<std::vector<uint8_t>> out;
    for (const auto& d : dsp.Received())
        if (d.bytes.size() == 168 && d.bytes[0] == 0x39)
            out.push_back(d.bytes);
    return out;
}

std::vector<std::vector<uint8_t>> WaitForCommands(const sim::DspSimulator& dsp, size_t count, int timeoutMs)
{
    auto commands = CommandsReceived(dsp);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The list is rebuilt every millisecond and returned as it stands at the deadline, possibly
    // short of count.
    while (commands.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        commands = CommandsReceived(dsp);
    }
    return commands;
}

std::string OwnLoopbackNetwork()
{
    static std::atomic<unsigned> counter{0};
    // n runs from 0 to 63999, so the second octet runs from 1 to 250: pid 100 with counter 3 gives
    // n = 803, which makes "127.4.35.".
    const unsigned n = (unsigned(::getpid()) * 8u + counter++) % (250u * 256u);
    return "127." + std::to_string(1 + n / 256) + "." + std::to_string(n % 256) + ".";
}

size_t CommandCount(const sim::DspSimulator& dsp, uint8_t code)
{
    size_t n = 0;
    for (const auto& c : CommandsReceived(dsp))
        n += c[1] == code;
    return n;
}
