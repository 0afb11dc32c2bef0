#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

#include "platform/Sockets.h"
#include "platform/WakeEvent.h"

namespace {
// A datagram socket on a loopback port of its own, connected to itself.
class OwnSocket {
public:
    OwnSocket()
    {
        s_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        ::bind(s_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::getsockname(s_, reinterpret_cast<sockaddr*>(&a), &length);
        ::connect(s_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~OwnSocket() { closesocket(s_); }
    SOCKET get() const { return s_; }

private:
    SOCKET s_;
};

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

// The work thread waits a long time for the DSP; a command queued or a stop asked for by
// another thread must end that wait, not the next datagram.
TEST(WakeEvent, ARaiseFromAnotherThreadEndsAWaitThatNoDatagramEnds)
{
    OwnSocket socket;
    WakeEvent wake;
    ASSERT_GE(wake.Descriptor(), 0);
    const auto start = std::chrono::steady_clock::now();
    std::thread raiser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        wake.Raise();
    });
    EXPECT_FALSE(WaitReadable(socket.get(), wake, 60000)) << "no datagram came";
    raiser.join();
    EXPECT_LT(SecondsSince(start), 30.0) << "the raise did not end the wait";

    // It stays raised until the waiter lowers it, so a raise while the waiter was busy
    // is not lost; once lowered, only a datagram or the time ends a wait.
    EXPECT_FALSE(WaitReadable(socket.get(), wake, 60000));
    wake.Lower();
    EXPECT_FALSE(WaitReadable(socket.get(), wake, 0));
    const char byte = 1;
    ASSERT_TRUE(SendDatagram(socket.get(), &byte, 1));
    EXPECT_TRUE(WaitReadable(socket.get(), wake, 60000));
    wake.Raise();
    EXPECT_TRUE(WaitReadable(socket.get(), wake, 60000)) << "a waiting datagram is reported while raised too";
    EXPECT_LT(SecondsSince(start), 30.0);
}
