#include <gtest/gtest.h>

#include <netinet/in.h>
#include <unistd.h>

#include "app/DspDiscovery.h"
#include "platform/Sockets.h"
#include "sim/DspSimulator.h"

namespace {
uint32_t Address(int a, int b, int c, int d) { return uint32_t(a) | uint32_t(b) << 8 | uint32_t(c) << 16 | uint32_t(d) << 24; }

// A loopback network of this test process's own, so that tests running side by side
// never answer each other.
int OwnNetwork() { return 100 + getpid() % 100; }

std::unique_ptr<sim::DspSimulator> SimulatorAt(uint32_t address, uint16_t port, uint8_t variant = 2)
{
    sim::SimOptions o;
    o.address = std::to_string(address & 0xFF) + "." + std::to_string((address >> 8) & 0xFF) + "." +
                std::to_string((address >> 16) & 0xFF) + "." + std::to_string(address >> 24);
    o.port = port;
    o.variant = variant;
    auto dsp = std::make_unique<sim::DspSimulator>(o);
    EXPECT_TRUE(dsp->Start());
    return dsp;
}

class DspDiscoveryTest : public ::testing::Test {
protected:
    void TearDown() override { SetLocalAddressesForTesting(std::nullopt); }
    const int net = OwnNetwork();
};
} // namespace

TEST_F(DspDiscoveryTest, HostByteOnEachLocalNetworkInOrder)
{
    // Two interfaces; the DSP (host 5) sits on the second one's network.
    SetLocalAddressesForTesting(std::vector<uint32_t>{Address(127, net, 1, 20), Address(127, net, 2, 30)});
    auto dsp = SimulatorAt(Address(127, net, 2, 5), 0);
    DspConnection c;
    c.port = dsp->Port();
    c.localPort = 0;
    EXPECT_EQ(ConnectDsp(c, Address(0, 0, 0, 5), 300, false), 5);
    EXPECT_EQ(c.lastAddress, Address(127, net, 2, 5));
    EXPECT_NE(c.socket, INVALID_SOCKET);
}

TEST_F(DspDiscoveryTest, ConfiguredAddressIsUsedAsIs)
{
    SetLocalAddressesForTesting(std::vector<uint32_t>{Address(127, net, 3, 1)});
    auto dsp = SimulatorAt(Address(127, net, 4, 9), 0, 1);
    DspConnection c;
    c.port = dsp->Port();
    c.localPort = 0;
    EXPECT_EQ(ConnectDsp(c, Address(127, net, 4, 9), 300, false), 4);
    EXPECT_EQ(c.lastAddress, Address(127, net, 4, 9));
}

TEST_F(DspDiscoveryTest, NoDspAndTheRetry)
{
    SetLocalAddressesForTesting(std::vector<uint32_t>{Address(127, net, 5, 1)});
    DspConnection c;
    c.port = 9; // nothing answers there
    c.localPort = 0;
    std::vector<uint32_t> pinged;
    c.ping = [&](uint32_t a) {
        pinged.push_back(a);
        return 1; // no echo
    };
    EXPECT_EQ(ConnectDsp(c, Address(0, 0, 0, 5), 300, false), 0);
    EXPECT_TRUE(pinged.empty());
    EXPECT_EQ(ConnectDsp(c, Address(0, 0, 0, 5), 300, true), 0);
    EXPECT_EQ(pinged, std::vector<uint32_t>{Address(127, net, 5, 5)});

    // A ping that cannot even run ends the retry at once.
    c.ping = [](uint32_t) { return -1; };
    EXPECT_EQ(ConnectDsp(c, Address(127, net, 5, 5), 300, true), 0);

    // No local address at all.
    SetLocalAddressesForTesting(std::vector<uint32_t>{});
    EXPECT_EQ(ConnectDsp(c, Address(0, 0, 0, 5), 300, false), 0);
}
