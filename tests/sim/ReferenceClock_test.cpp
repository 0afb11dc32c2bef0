// The reference command as the instrument takes it: the reference state in the echo, and
// the GNSS receiver's fixes, whose UTC time is the host's, whatever time it was given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "tests/support/RawPeer.h"
#include "tests/support/SimulatorFixture.h"

namespace {

std::vector<uint8_t> ReferenceCommand(uint8_t sequence, uint8_t choice, uint8_t flags,
                                      std::array<uint8_t, 6> time = {6, 4, 27, 23, 59, 58})
{
    std::vector<uint8_t> p(168, 0);
    p[0] = 0x39;
    p[1] = 16;
    p[3] = sequence;
    std::copy(time.begin(), time.end(), p.begin() + 88);
    p[94] = flags;
    p[95] = choice;
    return p;
}

// Milliseconds of the host's UTC day now.
double HostUtcDayMs()
{
    SYSTEMTIME t{};
    GetSystemTime(&t);
    return ((double(t.wHour) * 60 + t.wMinute) * 60 + t.wSecond) * 1000 + t.wMilliseconds;
}

// How far apart two times of day are, across midnight.
double DayMsApart(double a, double b)
{
    const double d = std::fabs(a - b);
    return std::min(d, 86400000.0 - d);
}

uint32_t ReferenceNibble(const std::vector<uint8_t>& reply) { return ReadU32(&reply[20]) & 0xF; }

// Waits for the next GNSS report, skipping other datagrams.
std::vector<uint8_t> NextFix(RawPeer& peer)
{
    for (int i = 0; i < 10; ++i) {
        std::vector<uint8_t> d = peer.Receive(2500);
        if (d.empty() || (d.size() >= 64 && d[3] == 0xF3))
            return d;
    }
    return {};
}

TEST(ReferenceClock, EachChoiceSetsTheEchoedReferenceState)
{
    auto dsp = StartSimulator();
    RawPeer peer(dsp->Address(), dsp->Port());
    struct Case {
        uint8_t choice;
        uint32_t state;
    } const cases[] = {{1, 1}, {0, 0}, {4, 4}, {3, 0}, {2, 2}, {7, 2} /* unknown: unchanged */, {0, 0}};
    uint8_t sequence = 0;
    for (const Case& c : cases) {
        peer.SendPacket(ReferenceCommand(++sequence, c.choice, 1));
        std::vector<uint8_t> ack;
        do
            ack = peer.Receive();
        while (!ack.empty() && ack[3] != 0xF4);
        ASSERT_FALSE(ack.empty()) << "choice " << int(c.choice);
        EXPECT_EQ(ack[1], sequence);
        EXPECT_EQ(ReferenceNibble(ack), c.state) << "choice " << int(c.choice);
    }
}

// A cold start reports no position for a few seconds; the time of day is the host's UTC,
// not the time it was given (here seconds before midnight, as an operator's confirmed time
// is seconds old). A start from the stored position has one at once, and switching the
// receiver off ends the reports.
TEST(ReferenceClock, ReceiverReportsFixesWithTheHostsTime)
{
    auto dsp = StartSimulator();
    RawPeer peer(dsp->Address(), dsp->Port());
    peer.SendPacket(ReferenceCommand(1, 4, 1));
    for (int k = 0; k < 4; ++k) {
        std::vector<uint8_t> fix = NextFix(peer);
        ASSERT_FALSE(fix.empty()) << "report " << k;
        EXPECT_LT(DayMsApart(ReadU32(&fix[44]), HostUtcDayMs()), 1000.0) << "report " << k;
        if (k < 3) {
            EXPECT_EQ(fix[48], 0) << "no position yet, report " << k;
        } else {
            EXPECT_EQ(fix[48], 9) << "satellites";
            EXPECT_EQ(int32_t(ReadU32(&fix[32])), 37774929);
            EXPECT_EQ(int32_t(ReadU32(&fix[36])), -122419416);
        }
    }
    peer.SendPacket(ReferenceCommand(2, 0, 0));
    peer.SendPacket(ReferenceCommand(3, 2, 3, {6, 1, 1, 12, 0, 0}));
    std::vector<uint8_t> fix = NextFix(peer);
    ASSERT_FALSE(fix.empty());
    EXPECT_EQ(fix[48], 9) << "a start from the stored position";
    EXPECT_LT(DayMsApart(ReadU32(&fix[44]), HostUtcDayMs()), 1000.0);
    peer.SendPacket(ReferenceCommand(4, 3, 0));
    peer.Receive();
    EXPECT_TRUE(NextFix(peer).empty()) << "no reports once the receiver is off";
}

} // namespace
