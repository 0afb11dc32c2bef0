#pragma once
// A bare peer of the simulated DSP: writes command packets by hand and reads what comes
// back, so that the simulator is checked without the programs' own link code.
#include <cstdint>
#include <vector>

#include "platform/Sockets.h"

class RawPeer {
public:
    // Connected to the address (network byte order) and port.
    RawPeer(uint32_t address, uint16_t port);
    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    // A 168-byte command packet with the code, sequence and argument, all else zero.
    void Send(uint8_t code, uint8_t sequence, uint32_t argument = 0);
    // A command packet as given (168 bytes; the caller fills every field).
    void SendPacket(const std::vector<uint8_t>& packet);
    // The next datagram, or an empty vector after the time ran out.
    std::vector<uint8_t> Receive(int timeoutMs = 1000);

private:
    SOCKET s_;
};
