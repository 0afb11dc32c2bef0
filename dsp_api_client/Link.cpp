// The client's socket, the acknowledged request and the search for the DSP.
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "dsp_api_client/ApiClient.h"
#include "platform/Clock.h"

namespace api {
namespace {
constexpr int kAnswerWindowMs = 500;
constexpr int kResendEveryMs = 64;
constexpr size_t kMaxHostAddresses = 8;

// Splits at commas and drops every entry PackIPv4 turns into 0. Empty text or "a,,b" yields only
// the parseable addresses.
std::vector<uint32_t> ParseAddressList(const char* text)
{
    std::vector<uint32_t> out;
    std::string all(text);
    size_t start = 0;
    while (start <= all.size()) {
        size_t comma = all.find(',', start);
        std::string one = all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (uint32_t a = PackIPv4(one.c_str()); a != 0)
            out.push_back(a);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return out;
}

// Reads every waiting datagram; true (with the reply in the link's buffer and its length)
// as soon as one answers the given sequence.
bool ReadAnswer(ApiLink& link, uint8_t sequence, size_t& length)
{
    // The socket is non-blocking: false means nothing is waiting now. Datagrams that do not answer
    // the sequence are consumed and discarded.
    for (;;) {
        int got = ReceiveDatagram(link.socket, link.receive.data(), link.receive.size());
        if (got <= 0)
            return false;
        if (IsCompleteReply(link.receive.data(), size_t(got)) && link.receive[kReplySequence] == sequence) {
            length = size_t(got);
            return true;
        }
    }
}

} // namespace

uint32_t TakeAnswer(ApiLink& link)
{
    const uint8_t* r = link.receive.data();
    const size_t payload = ReadU16(r + kReplyPayloadLength);
    // The 20 echoed settings bytes (w0..w4) are copied into the packet for every reply type,
    // before the type is checked.
    std::memcpy(link.packet + kSettings, r + kSettings, 20);
    const uint8_t type = r[kReplyType];
    // Status replies return 100 plus the payload's second byte. FindDsp treats 103 and 102 as
    // boards to boot with the two images.
    if (type == kTypeText || (type == 0 && payload == 4))
        return payload >= 2 ? uint32_t(r[33]) + 100 : 0;
    switch (type) {
    case kTypeDeviceInfo:
        if (payload < 256)
            return 0;
        std::memcpy(link.deviceInfo.data(), r + 32, 256);
        return 1;
    // Needs 432 payload bytes, because the last field read ends at reply byte 464. It also
    // replaces the packet's mode and its 144 setup bytes from reply byte 312 onward.
    case kTypeDeviceInfoWithSetup:
        if (payload < 464 - kReplyHeaderSize)
            return 0;
        std::memcpy(link.deviceInfo.data(), r + 32, 256);
        link.packet[kMode] = r[290];
        std::memcpy(link.packet + kSetup, r + 312, kPacketSize - kSetup);
        link.iqPairsPerBlock = ReadU32(r + 460);
        link.recordWords = ReadU32(link.deviceInfo.data() + 100);
        return 2;
    case kTypeGnss:
        if (payload < 32)
            return 0;
        std::memcpy(link.gnss.data(), r + 32, 32);
        return 3;
    case kTypeValue:
        // The value itself is returned, not a type code.
        return payload >= 4 ? ReadU32(r + 32) : 0;
    default:
        return 0;
    }
}
ClientEnvironment ClientEnvironment::FromProcess()
{
    ClientEnvironment env;
    if (const char* list = std::getenv("VKA_API_CLIENT_ADDRESSES"))
        env.hostAddresses = ParseAddressList(list);
    if (const char* bind = std::getenv("VKA_API_CLIENT_BIND"))
        env.bindAddress = PackIPv4(bind);
    return env;
}

std::vector<uint32_t> LocalHostAddresses()
{
    std::vector<uint32_t> out;
    // Zero-filled and passed one byte short, so the name stays terminated.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return out;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0)
        return out;
    // The resolver's order is kept, and the list is cut at eight addresses.
    for (addrinfo* a = found; a != nullptr && out.size() < kMaxHostAddresses; a = a->ai_next)
        if (a->ai_family == AF_INET)
            out.push_back(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(found);
    return out;
}

SOCKET OpenClientSocket(uint32_t address, uint16_t remotePort, uint16_t localPort, uint32_t bindAddress)
{
    SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s < 0)
        return INVALID_SOCKET;
    unsigned long nonBlocking = 1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(localPort);
    local.sin_addr.s_addr = bindAddress;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(remotePort);
    remote.sin_addr.s_addr = address;
    // Address reuse lets the boot port live beside a simulated DSP on the same host.
    SetReuseAddress(s);
    SetReceiveBufferSize(s, 0x7FFFFFFF); // the system caps it at its own limit
    // Any failure closes the socket and returns INVALID_SOCKET. Connect makes the socket send to
    // the DSP and take datagrams only from its address and port.
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0 ||
        ::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(s, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

uint32_t ApiClient::Transact(ApiLink& link)
{
    // Empties the backlog first, so the answer search starts on datagrams that arrive after this
    // request.
    while (ReceiveDatagram(link.socket, link.receive.data(), link.receive.size()) > 0) {
    }
    uint8_t* p = link.packet;
    // Wraps from 255 to 0. The constructor's 255 makes the first request 0.
    p[kSequence] = uint8_t(p[kSequence] + 1);
    p[0] = kRequestMarker;
    if (!SendDatagram(link.socket, p, kPacketSize))
        return 0;
    // The same packet is resent every 64 ms within a 500 ms window: sends at 0, 64 … 448 ms, eight
    // in all. Then it gives up with 0.
    const int64_t start = SteadyMilliseconds();
    int64_t nextResend = start + kResendEveryMs;
    const int64_t deadline = start + kAnswerWindowMs;
    size_t length = 0;
    for (;;) {
        if (ReadAnswer(link, p[kSequence], length))
            return TakeAnswer(link);
        int64_t now = SteadyMilliseconds();
        if (now >= deadline)
            return 0;
        if (now >= nextResend) { // the same packet, the same sequence
            if (!SendDatagram(link.socket, p, kPacketSize))
                return 0;
            nextResend += kResendEveryMs;
            continue;
        }
        // Sleeps until a datagram arrives or until the earlier of the next resend and the
        // deadline.
        WaitReadable(link.socket, int(std::min(deadline, nextResend) - now));
    }
}

bool ApiClient::FindDsp(ApiLink& link, bool boot, const ClientEnvironment& env)
{
    std::vector<uint32_t> hosts = env.hostAddresses.empty() ? LocalHostAddresses() : env.hostAddresses;
    if (hosts.size() > kMaxHostAddresses)
        hosts.resize(kMaxHostAddresses);
    for (uint32_t host : hosts) {
        const uint32_t dsp = (host & htonl(0xFFFFFF00u)) | htonl(5);
        // Booting uses port 53124 on both sides. A normal search sends to 53125 from local port
        // 53126.
        link.socket = boot ? OpenClientSocket(dsp, kBootPort, kBootPort, env.bindAddress)
                           : OpenClientSocket(dsp, kDspApiPort, kClientPort, env.bindAddress);
        if (link.socket == INVALID_SOCKET)
            continue;
        // Code 4 asks for device information. Answer 2 (device information with setup) means a
        // booted DSP, and the open socket stays in the link.
        link.packet[kCode] = 4;
        const uint32_t answer = Transact(link);
        if (answer == 2)
            return true;
        // A board booted here still has its socket closed below, so the caller must search again
        // to get a link.
        if (boot && answer == 103)
            BootDsp(link);
        else if (boot && answer == 102)
            BootHxt(link);
        closesocket(link.socket);
        link.socket = INVALID_SOCKET;
    }
    return false;
}

ApiClient::ApiClient()
{
    packet_[kSequence] = 255; // the first request carries sequence 0
    // The link works on the client's own packet. Copying is deleted, so this pointer stays with
    // the object it points into.
    link_.packet = packet_.data();
}

ApiClient::~ApiClient()
{
    if (link_.socket != INVALID_SOCKET)
        closesocket(link_.socket);
}

std::unique_ptr<ApiClient> ApiClient::Open(const ClientEnvironment& env)
{
    auto client = std::make_unique<ApiClient>();
    // Open searches without booting: a board that answers with a status code instead of 2 gives
    // null.
    if (!FindDsp(client->link_, false, env))
        return nullptr;
    return client;
}

} // namespace api
