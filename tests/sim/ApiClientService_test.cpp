// The simulated DSP's console port, driven by hand.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/ByteOrder.h"
#include "platform/Sockets.h"
#include "tests/support/RawPeer.h"
#include "tests/support/SimulatorFixture.h"

namespace {
// The console's side of the simulator's console port.
class ConsolePeer : public RawPeer {
public:
    explicit ConsolePeer(const std::string& dsp) : RawPeer(PackIPv4(dsp.c_str()), 53125) {}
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
