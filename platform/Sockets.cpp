/*
 * Wraps BSD sockets under the Winsock names the link code uses, where SOCKET is a plain
 * descriptor. Waits use poll, optionally also watching a WakeEvent's descriptor so another thread
 * can end a wait early. Receives never block; callers pair them with a wait. Address helpers keep
 * IPv4 values in network byte order.
 */
#include "platform/Sockets.h"

#include "platform/WakeEvent.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

int closesocket(SOCKET s) { return ::close(s); }

int ioctlsocket(SOCKET s, unsigned long command, unsigned long* argument)
{
    // Only FIONBIO is handled. Any other command fails with -1.
    if (command != FIONBIO || argument == nullptr)
        return -1;
    int flags = ::fcntl(s, F_GETFL, 0);
    if (flags < 0)
        return -1;
    flags = *argument ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(s, F_SETFL, flags) < 0 ? -1 : 0;
}

bool SetReuseAddress(SOCKET s)
{
    int one = 1;
    return ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0;
}

bool SetReceiveBufferSize(SOCKET s, int bytes)
{
    return ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

bool SendDatagram(SOCKET s, const void* data, size_t length)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        // MSG_NOSIGNAL makes a failed send return an error instead of raising SIGPIPE.
        ssize_t sent = ::send(s, data, length, MSG_NOSIGNAL);
        if (sent == ssize_t(length))
            return true;
        if (sent < 0 && errno == ECONNREFUSED)
            continue; // the error belonged to an earlier datagram and is now cleared
        // A partial send or any other error fails at once without a retry.
        return false;
    }
    return false;
}

int ReceiveDatagram(SOCKET s, void* buffer, size_t capacity)
{
    // MSG_DONTWAIT keeps this non-blocking even on a blocking socket. When nothing waits, recv
    // fails and -1 is returned.
    ssize_t got = ::recv(s, buffer, capacity, MSG_DONTWAIT);
    return got < 0 ? -1 : int(got);
}

bool WaitReadable(SOCKET s, int timeoutMs)
{
    pollfd p{s, POLLIN, 0};
    // A negative timeout becomes an immediate poll, not an endless wait.
    int r = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
    // POLLERR counts as readable, so the caller's next receive picks up the pending error.
    return r > 0 && (p.revents & (POLLIN | POLLERR));
}

bool WaitReadable(SOCKET s, const WakeEvent& wake, int timeoutMs)
{
    pollfd p[2] = {{s, POLLIN, 0}, {wake.Descriptor(), POLLIN, 0}};
    // Without a wake descriptor, only the socket is polled.
    const int r = ::poll(p, wake.Descriptor() >= 0 ? 2 : 1, timeoutMs < 0 ? 0 : timeoutMs);
    // A wake alone returns false; only the socket's own state counts.
    return r > 0 && (p[0].revents & (POLLIN | POLLERR));
}

bool RouteSourceAddress(uint32_t address, uint16_t port, uint32_t& source)
{
    // Connecting a datagram socket only looks up the route; getsockname then tells the
    // local address it picked.
    SOCKET probe = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (probe < 0)
        return false;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = address;
    remote.sin_port = htons(port);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    const bool found = ::connect(probe, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0 &&
                       ::getsockname(probe, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
                       local.sin_addr.s_addr != 0;
    ::close(probe);
    if (found)
        source = local.sin_addr.s_addr;
    return found;
}

uint32_t PackIPv4(const char* text)
{
    in_addr a{};
    if (::inet_pton(AF_INET, text, &a) != 1)
        return 0;
    return a.s_addr;
}
