// The simulated DSP's console port, driven by hand.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/ByteOrder.h"
#include "platform/Sockets.h"
#include "tests/support/SimulatorFixture.h"

namespace {
class ConsolePeer {
public:
    ConsolePeer(const std::string& dsp)
    {
        s_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = PackIPv4(dsp.c_str());
        a.sin_port = htons(53125);
        ::connect(s_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~ConsolePeer() { closesocket(s_); }
    void Send(uint8_t code, uint8_t sequence, uint32_t argument = 0)
    {
        std::vector<uint8_t> p(168, 0);
        p[0] = 0x39;
        p[1] = code;
        p[3] = sequence;
        WriteU32(&p[152], argument);
        SendDatagram(s_, p.data(), p.size());
    }
    std::vector<uint8_t> Receive(int timeoutMs = 1000)
    {
        std::vector<uint8_t> r(1472);
        if (!WaitReadable(s_, timeoutMs))
            return {};
        int got = ReceiveDatagram(s_, r.data(), r.size());
        r.resize(got > 0 ? size_t(got) : 0);
        return r;
    }

private:
    SOCKET s_;
};

std::unique_ptr<sim::DspSimulator> StartOnOwnNetwork(std::string& address, bool booted = true)
{
    sim::SimOptions options;
    address = OwnLoopbackNetwork() + "5";
    options.address = address;
    options.booted = booted;
    auto dsp = std::make_unique<sim::DspSimulator>(options);
    EXPECT_TRUE(dsp->Start());
    return dsp;
}
} // namespace

TEST(ApiClientService, ProbeIsAnsweredWithDeviceInformationOnlyWhenRunning)
{
    std::string address;
    auto unbooted = StartOnOwnNetwork(address, false);
    ConsolePeer early(address);
    early.Send(4, 0);
    EXPECT_TRUE(early.Receive(200).empty());

    auto dsp = StartOnOwnNetwork(address);
    ConsolePeer peer(address);
    peer.Send(4, 0);
    std::vector<uint8_t> r = peer.Receive();
    ASSERT_EQ(r.size(), 464u);
    EXPECT_EQ(r[3], 0xF2);
    EXPECT_EQ(ReadU16(&r[30]), 432u);
    EXPECT_EQ(r[32 + 1], 2); // the family
    EXPECT_EQ(ReadU32(&r[460]), sim::DspSimulator::kIqPairsPerBlock);
}

// The client resends with the same sequence: the answer comes again, the toggle acts once.
TEST(ApiClientService, RepeatedRequestIsAnsweredWithoutActingTwice)
{
    std::string address;
    auto dsp = StartOnOwnNetwork(address);
    ConsolePeer peer(address);
    peer.Send(16, 1); // GNSS on
    ASSERT_FALSE(peer.Receive().empty());
    peer.Send(16, 1);
    std::vector<uint8_t> again = peer.Receive();
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again[1], 1);
    peer.Send(0xF0, 2);
    std::vector<uint8_t> fix = peer.Receive();
    ASSERT_EQ(fix.size(), 64u);
    EXPECT_EQ(fix[3], 0xF3);
    EXPECT_EQ(fix[48], 9); // still on: satellites in view
}
