#pragma once
// UDP sockets on POSIX with the few socket-library names the link code is written in.
#include <cstddef>
#include <cstdint>
#include <sys/ioctl.h>

using SOCKET = int;
inline constexpr SOCKET INVALID_SOCKET = -1;

int closesocket(SOCKET s);
// FIONBIO with a nonzero argument makes the socket non-blocking.
int ioctlsocket(SOCKET s, unsigned long command, unsigned long* argument);

// Lets a wildcard bind of a port live beside another socket bound to one address at the
// same port (the GUI on port 53124 and a simulated DSP on a loopback address).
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

// The IPv4 address "a.b.c.d" packed as it travels (network byte order); 0 on a bad text.
uint32_t PackIPv4(const char* text);
