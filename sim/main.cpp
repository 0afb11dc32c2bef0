// vka-dspsim: the simulated DSP as a program, for demos and for tests that run the
// programs as processes.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "sim/DspSimulator.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

void Usage()
{
    std::fprintf(stderr,
                 "usage: vka-dspsim [--address A.B.C.D] [--port N] [--variant 1|2|3]\n"
                 "                  [--booted | --not-booted] [--seed N] [--verbose]\n"
                 "  --address   loopback address to answer on (default 127.0.0.5)\n"
                 "  --port      UDP port (default 53124)\n"
                 "  --variant   1 ultrasonic (HXT), 2 RF analyser (VKA), 3 network analyser (PEB)\n"
                 "  --booted    the DSP program is running (default)\n"
                 "  --not-booted the DSP waits for its program image\n"
                 "  --seed      seed of the simulated signals\n");
}

bool ParseNumber(const char* text, unsigned long max, unsigned long& out)
{
    char* end = nullptr;
    out = std::strtoul(text, &end, 10);
    return end != text && *end == '\0' && out <= max;
}
} // namespace

int main(int argc, char** argv)
{
    sim::SimOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        unsigned long n = 0;
        bool hasValue = i + 1 < argc;
        if (arg == "--address" && hasValue) {
            options.address = argv[++i];
        } else if (arg == "--port" && hasValue && ParseNumber(argv[i + 1], 65535, n)) {
            options.port = uint16_t(n);
            ++i;
        } else if (arg == "--variant" && hasValue && ParseNumber(argv[i + 1], 3, n) && n >= 1) {
            options.variant = uint8_t(n);
            ++i;
        } else if (arg == "--seed" && hasValue && ParseNumber(argv[i + 1], 0xFFFFFFFFul, n)) {
            options.seed = uint32_t(n);
            ++i;
        } else if (arg == "--booted") {
            options.booted = true;
        } else if (arg == "--not-booted") {
            options.booted = false;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else {
            Usage();
            return 2;
        }
    }
    if (options.address.rfind("127.", 0) != 0) {
        std::fprintf(stderr, "vka-dspsim: %s is not a loopback address\n", options.address.c_str());
        return 2;
    }

    sim::DspSimulator simulator(options);
    if (!simulator.Start()) {
        std::fprintf(stderr, "vka-dspsim: cannot bind %s:%u\n", options.address.c_str(), options.port);
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("vka-dspsim: variant %u, %s, answering on %s:%u\n", options.variant,
                options.booted ? "DSP program running" : "waiting for the DSP program", options.address.c_str(),
                simulator.Port());
    std::fflush(stdout);
    while (!g_stop)
        pause();
    simulator.Stop();
    return 0;
}
