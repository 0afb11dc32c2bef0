// vka-linkcheck: talks to a DSP (real or simulated) the way the GUI's start-up does and
// prints what it answers. Used by the demo until the operator's window exists.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/CommandCode.h"
#include "core/DspCommandPacket.h"
#include "core/DspLink.h"
#include "core/DefaultSettingsImage.h"
#include "core/InstrumentVariant.h"

namespace {
const char* Meaning(int code)
{
    switch (code) {
    case 0: return "no answer";
    case 1: return "DSP and GUI software version mismatch";
    case 2: return "ultrasonic variant, DSP program not loaded";
    case 3: return "RF variant, DSP program not loaded";
    case 4: return "ultrasonic variant, DSP program running";
    case 5: return "RF variant, DSP program running";
    case 6: return "network-analyser variant, DSP program not loaded";
    case 7: return "network-analyser variant, DSP program running";
    default: return "other answer";
    }
}

void PrintEcho(const char* what, const DspLink& link)
{
    CommonSettingsBlock echo = link.SettingsEcho();
    std::printf("%-28s averaging %u, centre %u kHz, gain code %u, digital gain %u\n", what,
                echo.Get(Settings::kAveragingCount), echo.Get(Settings::kCenterFrequencyKhz),
                echo.Get(Settings::kReceiverGainCode), echo.Get(Settings::kDigitalGain));
}
} // namespace

int main(int argc, char** argv)
{
    const char* address = argc > 1 ? argv[1] : "127.0.0.5";
    uint16_t port = argc > 2 ? uint16_t(std::atoi(argv[2])) : kDspPort;
    // A packed value of 0 is taken as an address that could not be read; that exit uses code 2,
    // every other failure code 1.
    uint32_t packed = PackIPv4(address);
    if (packed == 0) {
        std::fprintf(stderr, "vka-linkcheck: bad address %s\n", address);
        return 2;
    }
    SOCKET s = OpenDspSocket(packed, port, 0);
    if (s == INVALID_SOCKET) {
        std::fprintf(stderr, "vka-linkcheck: cannot open a socket to %s:%u\n", address, port);
        return 1;
    }
    uint8_t sequence = 0;
    // Only answers 4, 5 and 7, a variant whose DSP program is running as Meaning spells out, let
    // the check go on; the socket is closed on every early exit.
    int answer = SendTimeSync(sequence, 300, s);
    std::printf("handshake with %s:%u: answer %d (%s)\n", address, port, answer, Meaning(answer));
    if (answer != 4 && answer != 5 && answer != 7) {
        closesocket(s);
        return 1;
    }

    DspCommandPacket packet;
    packet.SetSequence(255);
    // The defaults have to be built for the variant before their template is copied into the
    // packet, and sequence 255 is set before the link is made from the socket and packet.
    InitDspSettingsDefaults(InstrumentVariant::kVka);
    packet.SetSettings(g_defaultSettings.Template());
    auto link = std::make_unique<DspLink>(s, packet);
    // SendCommandWaitAck returns nonzero when no acknowledgement came; the start of mode 0 is the
    // first command, and its echo shows the settings the DSP took.
    packet.SetCode(CommandCode::kStart);
    if (link->SendCommandWaitAck() != 0) {
        std::printf("start of mode 0: no acknowledgement\n");
        closesocket(s);
        return 1;
    }
    packet.ClearCommand();
    PrintEcho("mode 0 started:", *link);

    struct Step { const char* name; uint8_t code; uint32_t argument; } steps[] = {
        {"averaging set to 16:", CommandCode::kAveraging, 16},
        {"centre set to 1842.5 MHz:", CommandCode::kCenterFrequency, 1842500},
        {"digital gain set to 10:", CommandCode::kDigitalGain, 10},
    };
    for (const Step& step : steps) {
        // The command is cleared right after each send, before the result is checked, so a later
        // send does not repeat it; 1842500 is in kHz, the unit the echo prints the centre in.
        packet.QueueCommand(step.code, step.argument);
        int failed = link->SendCommandWaitAck();
        packet.ClearCommand();
        if (failed) {
            std::printf("%s no acknowledgement\n", step.name);
            closesocket(s);
            return 1;
        }
        PrintEcho(step.name, *link);
    }
    // Close takes the link over together with the close command; the socket itself is closed
    // afterwards.
    DspLink::Close(std::move(link), CommandCode::kClose);
    std::printf("link closed\n");
    closesocket(s);
    return 0;
}
