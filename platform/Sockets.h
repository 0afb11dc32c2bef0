#pragma once
// UDP sockets on POSIX with the few socket-library names the link code is written in.
#include <cstddef>
#include <cstdint>
#include <sys/ioctl.h>

class WakeEvent;

using SOCKET = int;
inline constexpr SOCKET INVALID_SOCKET = -1;

int closesocket(SOCKET s);
// FIONBIO with a nonzero argument makes the socket non-blocking.
int ioctlsocket(SOCKET s, unsigned long command, unsigned long* argument);

// Lets sockets that all allow it share an address and port (the simulated DSP beside the
// console client's boot socket). The GUI's DSP socket never allows it: one program owns
// the DSP port at a time.
bool SetReuseAddress(SOCKET s);
bool SetReceiveBufferSize(SOCKET s, int bytes);

// Sends one datagram on a connected socket; true when the whole datagram went out. A
// pending port-unreachable error from an earlier datagram is cleared and the send retried
// once, so a peer that was briefly absent does not fail the next exchange.
bool SendDatagram(SOCKET s, const void* data, size_t length);
// Reads one waiting datagram without blocking: its length (a longer datagram is cut to
// capacity), or 0 or less when nothing waits.
int ReceiveDatagram(SOCKET s, void* buffer, size_t capacity);
// Waits until a datagram can be read or the time runs out; true when one can be read.
bool WaitReadable(SOCKET s, int timeoutMs);
// The same wait, ended early when the event is raised (it stays raised: the caller
// lowers it).
bool WaitReadable(SOCKET s, const WakeEvent& wake, int timeoutMs);

// The local IPv4 address (network byte order) that datagrams to the address and port
// leave from, as the routing table chooses it; false when there is no route. Nothing is
// sent.
bool RouteSourceAddress(uint32_t address, uint16_t port, uint32_t& source);

// The IPv4 address "a.b.c.d" packed as it travels (network byte order); 0 on a bad text.
uint32_t PackIPv4(const char* text);
