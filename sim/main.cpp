// vka-dspsim: the simulated DSP as a program, for demos and for tests that run the
// programs as processes.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

#include "platform/ByteOrder.h"
#include "sim/BootImage.h"
#include "sim/DspSimulator.h"

namespace {
// Set only from signal handlers and polled by the main loop; sig_atomic_t keeps those writes well
// defined.
volatile std::sig_atomic_t g_stop = 0;
volatile std::sig_atomic_t g_countAsked = 0;
void OnSignal(int) { g_stop = 1; }
void OnCountSignal(int) { g_countAsked = 1; }

void Usage()
{
    std::fprintf(stderr,
                 "usage: vka-dspsim [--address A.B.C.D] [--port N] [--variant 1|2|3]\n"
                 "                  [--booted | --not-booted] [--seed N] [--verbose] [--api-port N]\n"
                 "  --address   loopback address to answer on (default 127.0.0.5)\n"
                 "  --port      UDP port (default 53124)\n"
                 "  --variant   1 ultrasonic (HXT), 2 RF analyser (VKA), 3 network analyser (PEB)\n"
                 "  --booted    the DSP program is running (default)\n"
                 "  --not-booted the DSP waits for its program image\n"
                 "  --seed      seed of the simulated signals\n"
                 "  --write-image FILE  write a program image the simulated DSP boots from, and exit\n"
                 "  --push-mode N       once the GUI shows results, ask it to switch to mode N (a mode\n"
                 "                      change, reply 0xF5); prints a line when the GUI starts mode N\n"
                 "  --push-setup FILE   the 64 setup bytes that go with that mode change (default: zeros)\n"
                 "  --time-scale S      network analyser (variant 3): once the GUI shows results, hand it\n"
                 "                      its setup back with time scale S (1-127 points per 20 ns) as a\n"
                 "                      mode change, so that it shows the time response\n"
                 "  --dump-seconds S    the debug dump (command 19) streams for S seconds (a packet\n"
                 "                      of 1024 bytes every 10 ms) instead of a short one\n"
                 "  --auto-capture-second MS  a second of the block density display's automatic\n"
                 "                      capture interval lasts MS ms (default 1000)\n"
                 "  --pps-sync          the reference is synchronised to the GNSS pulse per second\n"
                 "                      (reference state 5 in the settings echo)\n"
                 "  --density-traces N  the continuous and block density displays send N traces a\n"
                 "                      result (1-64; default 8)\n"
                 "SIGUSR1 prints the number of results sent so far.\n"
                 "  --api-port  UDP port of the console client (default 53125; 0: none;\n"
                 "              with --port 0 none unless given)\n"
                 "faults (times in seconds from the start, decimals allowed):\n"
                 "  --silence-at S      fall silent: no answers, no results, commands not taken\n"
                 "  --silence-for S     ... for this long, then carry on (default: for good)\n"
                 "  --silence-at-command C  fall silent when the GUI's command C arrives (it goes\n"
                 "                      unanswered), for --silence-for if given\n"
                 "  --reboot-at S       restart: the DSP program must be loaded again, no mode runs\n"
                 "  --answer-delay MS   every answer leaves this many ms after its request\n"
                 "  --duplicate-answers every answer is sent twice\n"
                 "  --old-sequence      answers carry the sequence of the request before\n");
}

// Accepts only a whole decimal string with nothing after it and a value no larger than max; out is
// written even when the check fails.
bool ParseNumber(const char* text, unsigned long max, unsigned long& out)
{
    char* end = nullptr;
    out = std::strtoul(text, &end, 10);
    return end != text && *end == '\0' && out <= max;
}
// Seconds (decimals allowed) as ms, at most a day.
bool ParseSeconds(const char* text, int64_t& outMs)
{
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    // The negated range test also rejects NaN.
    if (end == text || *end != '\0' || !(seconds >= 0.0 && seconds <= 86400.0))
        return false;
    // Rounds to the nearest millisecond: "1.5" becomes 1500 and "0.0004" becomes 0.
    outMs = int64_t(seconds * 1000.0 + 0.5);
    return true;
}

// A mode change the instrument asks of the GUI.
struct ModePush {
    int mode = -1; // none
    // A push without --push-setup sends 64 zero bytes.
    std::vector<uint8_t> setup = std::vector<uint8_t>(64, 0);
};

bool ReadSetup(const char* path, std::vector<uint8_t>& setup)
{
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr)
        return false;
    // The file must hold exactly setup.size() bytes. A short read fails on the count, and a longer
    // file fails because fgetc still finds a byte.
    const size_t n = std::fread(setup.data(), 1, setup.size(), f);
    const bool atEnd = std::fgetc(f) == EOF;
    std::fclose(f);
    return n == setup.size() && atEnd;
}

// The GUI's command packet as the simulator reads it back from what it received.
constexpr size_t kCommandSize = 168, kCode = 1, kMode = 2, kSetup = 24, kSetupSize = 64;
constexpr uint8_t kStart = 1;

// Reads the GUI's commands from `from` on: true when the latest start among them starts
// `mode`.
bool StartedMode(const sim::DspSimulator& simulator, size_t& from, uint8_t mode)
{
    // Only packets the simulator received on its own port with the command size are read as GUI
    // commands; byte kCode equal to kStart marks a start.
    const auto received = simulator.Received();
    bool started = false;
    // `from` moves past every command read, so each one is looked at once across calls. A later
    // start of another mode resets the answer to false.
    for (; from < received.size(); ++from) {
        const auto& d = received[from].bytes;
        if (received[from].port == simulator.Port() && d.size() == kCommandSize && d[kCode] == kStart)
            started = d[kMode] == mode;
    }
    return started;
}

// The 64 setup bytes of the GUI's newest start of `mode`; false when it has not started it.
bool LatestStartSetup(const sim::DspSimulator& simulator, uint8_t mode, std::vector<uint8_t>& setup)
{
    const auto received = simulator.Received();
    // The scan runs newest first, so the most recent start of the mode wins. Its setup is bytes
    // 24..87 of that command.
    for (auto it = received.rbegin(); it != received.rend(); ++it) {
        const auto& d = it->bytes;
        if (it->port == simulator.Port() && d.size() == kCommandSize && d[kCode] == kStart && d[kMode] == mode) {
            setup.assign(d.begin() + kSetup, d.begin() + kSetup + kSetupSize);
            return true;
        }
    }
    return false;
}

// The network analyser's time scale: setup word 2 bits 18-24.
constexpr size_t kTimeScaleWord = 8;
constexpr int kTimeScaleShift = 18;
// Seven bits, so scales 1..127 fit, matching the range --time-scale accepts.
constexpr uint32_t kTimeScaleMask = 0x7Fu << kTimeScaleShift;
uint32_t TimeScaleIn(const std::vector<uint8_t>& setup)
{
    return (ReadU32(&setup[kTimeScaleWord]) & kTimeScaleMask) >> kTimeScaleShift;
}
void SetTimeScale(std::vector<uint8_t>& setup, uint32_t scale)
{
    // Clears the old scale bits before ORing in the new ones; scale must fit in 7 bits or it would
    // spill into the bits above.
    WriteU32(&setup[kTimeScaleWord], (ReadU32(&setup[kTimeScaleWord]) & ~kTimeScaleMask) | (scale << kTimeScaleShift));
}

// The reference state of an instrument synchronised to the GNSS pulse per second.
constexpr uint8_t kPpsReferenceState = 5;

struct Faults {
    // -1 means not given. A silenceForMs of 0 means the silence lasts for good, as Usage states.
    int64_t silenceAtMs = -1, silenceForMs = 0, rebootAtMs = -1;
    int silenceAtCommand = -1;
    unsigned long answerDelayMs = 0;
    bool duplicate = false, oldSequence = false;
};

int WriteImage(const char* path)
{
    std::vector<uint8_t> image = sim::MakeBootImageFile(24, 1024, 1);
    std::FILE* f = std::fopen(path, "wb");
    // The file is closed even when the write failed, and a failing fclose also counts as failure.
    // The exit status is 0 on success and 1 otherwise.
    bool ok = f != nullptr && std::fwrite(image.data(), 1, image.size(), f) == image.size();
    if (f != nullptr)
        ok = std::fclose(f) == 0 && ok;
    if (!ok)
        std::fprintf(stderr, "vka-dspsim: cannot write %s\n", path);
    return ok ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    sim::SimOptions options;
    bool apiPortGiven = false;
    Faults faults;
    ModePush push;
    uint32_t timeScale = 0; // none
    bool ppsSync = false;
    int dumpSeconds = 0; // 0: the usual short debug dump
    unsigned long densityTraces = sim::kDensityTracesPerResult;
    unsigned long autoCaptureSecondMs = 0; // 0: a second lasts a second
    // Each option that takes a value checks it before consuming argv[i + 1]. A missing or
    // out-of-range value falls through to Usage and exit status 2.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        unsigned long n = 0;
        bool hasValue = i + 1 < argc;
        if (arg == "--address" && hasValue) {
            options.address = argv[++i];
        } else if (arg == "--port" && hasValue && ParseNumber(argv[i + 1], 65535, n)) {
            options.port = uint16_t(n);
            ++i;
        } else if (arg == "--write-image" && hasValue) {
            // Returns at once, so options after --write-image are never parsed and those before it
            // have no effect.
            return WriteImage(argv[++i]);
        } else if (arg == "--api-port" && hasValue && ParseNumber(argv[i + 1], 65535, n)) {
            options.apiPort = uint16_t(n);
            apiPortGiven = true;
            ++i;
        } else if (arg == "--variant" && hasValue && ParseNumber(argv[i + 1], 3, n) && n >= 1) {
            options.variant = uint8_t(n);
            ++i;
        } else if (arg == "--push-mode" && hasValue && ParseNumber(argv[i + 1], 255, n)) {
            push.mode = int(n);
            ++i;
        } else if (arg == "--push-setup" && hasValue) {
            // The setup file is read during parsing, so a bad file ends the program before
            // anything is bound.
            if (!ReadSetup(argv[++i], push.setup)) {
                std::fprintf(stderr, "vka-dspsim: %s does not hold %zu setup bytes\n", argv[i], push.setup.size());
                return 2;
            }
        } else if (arg == "--time-scale" && hasValue && ParseNumber(argv[i + 1], 127, n) && n >= 1) {
            timeScale = uint32_t(n);
            ++i;
        } else if (arg == "--seed" && hasValue && ParseNumber(argv[i + 1], 0xFFFFFFFFul, n)) {
            options.seed = uint32_t(n);
            ++i;
        } else if (arg == "--density-traces" && hasValue &&
                   ParseNumber(argv[i + 1], sim::kDensityMaxTracesPerResult, densityTraces) && densityTraces >= 1) {
            ++i;
        } else if (arg == "--pps-sync") {
            ppsSync = true;
        } else if (arg == "--booted") {
            options.booted = true;
        } else if (arg == "--not-booted") {
            options.booted = false;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--silence-at" && hasValue && ParseSeconds(argv[i + 1], faults.silenceAtMs)) {
            ++i;
        } else if (arg == "--dump-seconds" && hasValue && ParseNumber(argv[i + 1], 3600, n) && n >= 1) {
            dumpSeconds = int(n);
            ++i;
        } else if (arg == "--auto-capture-second" && hasValue && ParseNumber(argv[i + 1], 60000, n) && n >= 1) {
            autoCaptureSecondMs = n;
            ++i;
        } else if (arg == "--silence-at-command" && hasValue && ParseNumber(argv[i + 1], 255, n)) {
            faults.silenceAtCommand = int(n);
            ++i;
        } else if (arg == "--silence-for" && hasValue && ParseSeconds(argv[i + 1], faults.silenceForMs)) {
            ++i;
        } else if (arg == "--reboot-at" && hasValue && ParseSeconds(argv[i + 1], faults.rebootAtMs)) {
            ++i;
        } else if (arg == "--answer-delay" && hasValue && ParseNumber(argv[i + 1], 60000, faults.answerDelayMs)) {
            ++i;
        } else if (arg == "--duplicate-answers") {
            faults.duplicate = true;
        } else if (arg == "--old-sequence") {
            faults.oldSequence = true;
        } else {
            Usage();
            return 2;
        }
    }
    // --silence-for needs either --silence-at or --silence-at-command to give its start.
    if (faults.silenceForMs > 0 && faults.silenceAtMs < 0 && faults.silenceAtCommand < 0) {
        Usage(); // a silence needs its start
        return 2;
    }
    // The time-scale push always asks for mode 0, so it cannot be combined with an explicit
    // --push-mode.
    if (timeScale != 0 && (options.variant != 3 || push.mode >= 0)) {
        std::fprintf(stderr, "vka-dspsim: --time-scale is for the network analyser (--variant 3), without --push-mode\n");
        return 2;
    }
    // With port 0 the console client port is dropped unless --api-port was given explicitly.
    if (options.port == 0 && !apiPortGiven)
        options.apiPort = 0;
    // Accepts only an address that begins with "127.".
    if (options.address.rfind("127.", 0) != 0) {
        std::fprintf(stderr, "vka-dspsim: %s is not a loopback address\n", options.address.c_str());
        return 2;
    }

    // A long debug dump streams at a packet every 10 ms.
    constexpr int kDumpPacketGapMs = 10;
    constexpr size_t kDumpPacketBytes = 1024;
    if (dumpSeconds > 0)
        options.debugDumpBytes = size_t(dumpSeconds) * (1000 / kDumpPacketGapMs) * kDumpPacketBytes;
    sim::DspSimulator simulator(options);
    if (autoCaptureSecondMs > 0)
        simulator.SetAutoCaptureSecond(int(autoCaptureSecondMs));
    // Dump packets go out kDumpPacketGapMs apart, so a dump of this size lasts about the requested
    // seconds.
    if (dumpSeconds > 0) {
        sim::CaptureFaults paced;
        paced.packetGapMs = kDumpPacketGapMs;
        simulator.SetCaptureFaults(paced);
    }
    if (!simulator.Start()) {
        // errno is saved before fprintf and strerror run, since those calls may change it.
        const int error = errno;
        std::fprintf(stderr, "vka-dspsim: cannot bind %s:%u%s: %s%s\n", options.address.c_str(), options.port,
                     options.apiPort != 0 ? " and its console client port" : "", std::strerror(error),
                     error == EADDRINUSE ? " (another vka-dspsim or program holds that address)" : "");
        return 1;
    }
    // When both are given, the timed silence is used and --silence-at-command is ignored.
    if (faults.silenceAtMs >= 0)
        simulator.ScheduleSilence(faults.silenceAtMs, faults.silenceForMs);
    else if (faults.silenceAtCommand >= 0)
        simulator.SilenceAtCommand(faults.silenceAtCommand, faults.silenceForMs);
    if (faults.rebootAtMs >= 0)
        simulator.ScheduleReboot(faults.rebootAtMs);
    if (ppsSync)
        simulator.SetReferenceState(kPpsReferenceState);
    simulator.SetDensityTracesPerResult(uint8_t(densityTraces));
    simulator.SetAnswerDelay(int(faults.answerDelayMs));
    simulator.SetDuplicateAnswers(faults.duplicate);
    simulator.SetAnswerWithOldSequence(faults.oldSequence);
    // The handlers only set flags; the loop below does the printing and shutting down.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGUSR1, OnCountSignal);
    std::printf("vka-dspsim: variant %u, %s, answering on %s:%u\n", options.variant,
                options.booted ? "DSP program running" : "waiting for the DSP program", options.address.c_str(),
                simulator.Port());
    if (simulator.ApiPort() != 0)
        std::printf("vka-dspsim: console client port %s:%u\n", options.address.c_str(), simulator.ApiPort());
    std::fflush(stdout);
    // The mode change is asked for after a second of results of the GUI's first mode
    // (unless that is already the mode asked for); then the GUI's start of it is awaited.
    constexpr int kResultsBeforePush = 20;
    enum class PushState { kNone, kWaitForResults, kWaitForStart };
    // kWaitForResults waits for enough results before sending the mode change; kWaitForStart waits
    // for the GUI to start the requested mode; kNone means nothing is left to do.
    PushState state = push.mode < 0 ? PushState::kNone : PushState::kWaitForResults;
    if (timeScale != 0) {
        push.mode = 0; // the analyser, handed its own setup back on the time scale
        state = PushState::kWaitForResults;
    }
    // Index of the next received command StartedMode will read, so earlier commands are not
    // scanned again.
    size_t seen = 0;
    while (!g_stop) {
        // Polled, so that a signal between the checks and the wait is not left lying.
        if (g_countAsked) {
            g_countAsked = 0;
            std::printf("vka-dspsim: %d results sent\n", simulator.ResultsSent());
            std::fflush(stdout);
        }
        // Polling every 50 ms also bounds how long SIGINT or SIGTERM waits to end the loop.
        usleep(50000);
        if (state == PushState::kNone)
            continue;
        if (timeScale != 0) {
            std::vector<uint8_t> setup;
            // Waits until the GUI has started mode 0 at least once and kResultsBeforePush results
            // have gone out; the GUI's newest setup is the one handed back.
            if (!LatestStartSetup(simulator, 0, setup) || simulator.ResultsSent() < kResultsBeforePush)
                continue;
            // Done once the GUI's newest mode-0 start carries the requested scale. The same check
            // also catches a GUI that was already on that scale, in which case no push is sent.
            if (TimeScaleIn(setup) == timeScale) {
                std::printf("vka-dspsim: the GUI started mode 0 on time scale %u\n", timeScale);
                std::fflush(stdout);
                state = PushState::kNone;
            } else if (state == PushState::kWaitForResults) {
                SetTimeScale(setup, timeScale);
                push.setup = setup;
                state = PushState::kWaitForStart;
                // payload[0] stays 0, which asks for mode 0; the altered setup follows from byte
                // 4.
                std::vector<uint8_t> payload(4 + push.setup.size(), 0);
                std::copy(push.setup.begin(), push.setup.end(), payload.begin() + 4);
                simulator.SendRaw(simulator.MakeReply(0xF5, payload));
            }
            continue;
        }
        // Checked before the result count, so a GUI that starts the requested mode by itself needs
        // no push.
        if (StartedMode(simulator, seen, uint8_t(push.mode))) {
            std::printf("vka-dspsim: the GUI started mode %d\n", push.mode);
            std::fflush(stdout);
            state = PushState::kNone;
        } else if (state == PushState::kWaitForResults && simulator.ResultsSent() >= kResultsBeforePush) {
            // The mode in the first byte, the setup from the fifth on.
            std::vector<uint8_t> payload(4 + push.setup.size(), 0);
            payload[0] = uint8_t(push.mode);
            std::copy(push.setup.begin(), push.setup.end(), payload.begin() + 4);
            simulator.SendRaw(simulator.MakeReply(0xF5, payload));
            state = PushState::kWaitForStart;
        }
    }
    // Reached after SIGINT or SIGTERM sets g_stop.
    simulator.Stop();
    return 0;
}
