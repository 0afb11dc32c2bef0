#pragma once
// Finding the DSP: at its configured address, or at the configured host byte on each of
// this computer's own /24 networks; the handshake tells who answered.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/Sockets.h"

// This computer's IPv4 addresses (network byte order) as its host name resolves, in the
// order given, at most 8.
std::vector<uint32_t> LocalIPv4Addresses();
// Tests give the list instead; nullopt returns to the host name.
void SetLocalAddressesForTesting(std::optional<std::vector<uint32_t>> addresses);

// Sends a few echo requests to the address and waits for them to end; the program's exit
// status, or -1 when it could not be run or was broken off (`cancel`, when given, set).
int PingAddress(uint32_t address, const std::atomic<bool>* cancel = nullptr);

struct DspConnection {
    SOCKET socket = INVALID_SOCKET;
    uint32_t lastAddress = 0;   // the address last tried
    uint8_t sequence = 255;     // sequence byte of the handshake packets
    uint16_t port = 53124;      // remote and local port
    uint16_t localPort = 53124;
    // Set by the owner when it goes (its window closes): the search, its handshakes and
    // the ping then give up within a few tens of ms.
    const std::atomic<bool>* cancel = nullptr;
    std::function<int(uint32_t)> ping = [this](uint32_t address) { return PingAddress(address, cancel); };

    DspConnection() = default;
    DspConnection(const DspConnection&) = delete; // the ping refers to this one's cancel
    DspConnection& operator=(const DspConnection&) = delete;
    ~DspConnection();
    void Close();
    bool Cancelled() const { return cancel != nullptr && cancel->load(); }
};

// The handshake code of the DSP found (1..255), 0 when none answered (or the retry's ping
// could not run, or the connection's cancel was set), -1 when the socket to a configured
// address could not be opened. With `retry`, the address last tried is pinged first.
int ConnectDsp(DspConnection& connection, uint32_t configuredAddress, int guiType, bool retry);

// The instrument variant (InstrumentVariant) that the low seven bits of a handshake code
// name: 2 and 4 the ultrasonic one, 3 and 5 the RF analyser, 6 and 7 the network analyser;
// 0 for any other code.
uint8_t VariantOfHandshake(int code);

// Opens the socket anew to the address last used and handshakes there: the DSP that was
// found is looked for again. The handshake code, 0 when none answered, -1 when the socket
// could not be opened. `cancel` (when given) ends the handshake early, as for SendTimeSync.
int ReopenDspConnection(DspConnection& connection, int guiType, const std::atomic<bool>* cancel = nullptr);
