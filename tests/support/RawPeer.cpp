/*
 * Sends and receives datagrams on one UDP socket connected to a single peer, so Send, SendPacket
 * and Receive need no address. Send builds a zeroed 168-byte packet with the marker, code,
 * sequence and argument.
 */
#include "tests/support/RawPeer.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/ByteOrder.h"

RawPeer::RawPeer(uint32_t address, uint16_t port)
{
    s_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    // The port is converted to network order here; the address arrives already in it.
    a.sin_port = htons(port);
    ::connect(s_, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

RawPeer::~RawPeer() { closesocket(s_); }

void RawPeer::Send(uint8_t code, uint8_t sequence, uint32_t argument)
{
    std::vector<uint8_t> p(168, 0);
    p[0] = 0x39;
    p[1] = code;
    p[3] = sequence;
    // The argument goes at offset 152, past the fixed header bytes.
    WriteU32(&p[152], argument);
    SendDatagram(s_, p.data(), p.size());
}

void RawPeer::SendPacket(const std::vector<uint8_t>& packet) { SendDatagram(s_, packet.data(), packet.size()); }

std::vector<uint8_t> RawPeer::Receive(int timeoutMs)
{
    std::vector<uint8_t> r(1472);
    if (!WaitReadable(s_, timeoutMs))
        return {};
    int got = ReceiveDatagram(s_, r.data(), r.size());
    // A failed receive yields an empty vector, the same as a timeout.
    r.resize(got > 0 ? size_t(got) : 0);
    return r;
}
