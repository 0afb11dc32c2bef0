// Listen mode: the DSP reaches the client on its own, and the client follows its results.
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

#include "dsp_api_client/ApiClient.h"
#include "platform/Clock.h"

namespace api {
namespace {
constexpr int kCycles = 99;
constexpr int kFirstContactMs = 60000;
constexpr int kResultWaitMs = 10000;

int16_t ReadI16(const uint8_t* p) { return int16_t(ReadU16(p)); }

// Reads datagrams until a result is complete; false when none completed within the
// wait, however many pieces of results arrived meanwhile.
bool ReceiveListenResult(SOCKET s, FragmentAssembler& results, std::array<uint8_t, kMaxDatagram>& buffer)
{
    const int64_t deadline = SteadyMilliseconds() + kResultWaitMs;
    for (;;) {
        int got = ReceiveDatagram(s, buffer.data(), buffer.size());
        if (got > 0 && results.Add(buffer.data(), size_t(got)))
            return true;
        const int64_t left = deadline - SteadyMilliseconds();
        if (left <= 0)
            return false;
        if (got <= 0)
            WaitReadable(s, int(left));
    }
}
} // namespace

// A spectrum record as the instrument records it, printed as one line.
void PrintListenRecord(const uint8_t* r, size_t bytes)
{
    if (bytes < 40)
        return;
    std::printf("dpnts: %u, tpwr=%f dBm, ppwr=%f dBm, ns=%d, ts=%u, lat=%d, lon=%d, day=%d\n", unsigned(ReadU16(r + 36)),
                ReadI16(r + 32) * 0.01, ReadI16(r + 34) * 0.01, int(r[18] & 0x3F), ReadU32(r + 4), ReadI32(r + 8),
                ReadI32(r + 12), int(r[31]));
}

int ListenForDsp(const ClientEnvironment& env)
{
    SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(kListenPort);
    local.sin_addr.s_addr = env.bindAddress;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        std::printf("Socket error\n");
        if (s >= 0)
            closesocket(s);
        return 1;
    }
    auto results = std::make_unique<FragmentAssembler>();
    std::array<uint8_t, kMaxDatagram> buffer{};
    sockaddr_in dsp{};
    socklen_t dspLength = sizeof dsp;
    int got = -1;
    if (WaitReadable(s, kFirstContactMs))
        got = int(::recvfrom(s, buffer.data(), buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&dsp),
                             &dspLength));
    if (got < 0 || ::connect(s, reinterpret_cast<sockaddr*>(&dsp), dspLength) != 0) {
        std::printf("Socket error\n");
        closesocket(s);
        return 1;
    }
    results->Add(buffer.data(), size_t(got));
    std::array<uint8_t, kPacketSize> packet{};
    packet[0] = kRequestMarker;
    packet[kMode] = kTypeValue;
    if (!SendDatagram(s, packet.data(), packet.size())) {
        std::printf("Socket error\n");
        closesocket(s);
        return 1;
    }
    const uint8_t* ip = reinterpret_cast<const uint8_t*>(&dsp.sin_addr.s_addr);
    std::printf("connected to VKA-208 of IP=%u.%u.%u.%u @ port=%u \n", ip[0], ip[1], ip[2], ip[3],
                unsigned(ntohs(dsp.sin_port)));
    // Every cycle is a result the caller counts on: results that stop early, or a send
    // that fails, are a failure of the run.
    int status = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        if (!ReceiveListenResult(s, *results, buffer)) {
            std::printf("Socket error\n");
            status = 1;
            break;
        }
        if (results->Info().type == 15)
            PrintListenRecord(results->Data(), results->Info().bytes);
        packet[kSequence] = uint8_t(packet[kSequence] + 1);
        packet[kCode] = 0;
        if (!SendDatagram(s, packet.data(), packet.size())) {
            std::printf("Socket error\n");
            status = 1;
            break;
        }
    }
    std::fflush(stdout);
    closesocket(s);
    return status;
}

} // namespace api
