/*
 * Runs the time-sync handshake against a simulated instrument over a real socket, and checks the
 * packet it sends, the answer code it returns and how it retries. Each test connects through the
 * fixture, may shape the simulator's replies with a filter or silence, then calls SendTimeSync
 * with a sequence byte passed by reference and read back afterwards. TearDown restores the wall
 * clock and factory mode, so the cases that override them do not reach later tests.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <future>

#include "core/DspLink.h"
#include "core/GlobalSettings.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "tests/support/SimulatorFixture.h"

namespace {
// Builds milliseconds since the Unix epoch from a calendar time read as UTC by timegm; tm_year
// counts from 1900 and tm_mon from 0, hence the offsets.
int64_t UnixMs(int year, int month, int day, int h, int m, int s, int ms)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    return int64_t(timegm(&t)) * 1000 + ms;
}

class TimeSyncTest : public ::testing::Test {
protected:
    void Connect(sim::SimOptions options = {})
    {
        // Each call starts a fresh simulator, replacing any earlier one held in dsp.
        dsp = StartSimulator(options);
        socket = OpenDspSocket(dsp->Address(), dsp->Port(), 0);
        ASSERT_NE(socket, INVALID_SOCKET);
    }
    void TearDown() override
    {
        SetWallClockForTesting({});
        g_factoryMode = 0;
        closesocket(socket);
    }

    std::unique_ptr<sim::DspSimulator> dsp;
    SOCKET socket = INVALID_SOCKET;
};
} // namespace

TEST_F(TimeSyncTest, PacketCarriesUtcTimeDateFactoryFlagAndVersion)
{
    Connect();
    struct Case {
        int guiType;
        int year;
        uint8_t byte2;
        uint8_t yearByte;
    } cases[] = {{300, 2026, 1, 2}, {400, 2026, 0, 2}, {347, 2023, 1, 0}};
    for (const Case& c : cases) {
        dsp->ClearReceived();
        SetWallClockForTesting([&] { return UnixMs(c.year, 12, 31, 23, 59, 58, 999); });
        g_factoryMode = 0xA55A;
        // The packet carries the sequence after its increment, so 254 goes out as 255 in byte 3.
        uint8_t sequence = 254;
        EXPECT_EQ(SendTimeSync(sequence, c.guiType, socket), 5);
        EXPECT_EQ(sequence, 255);

        auto sent = CommandsReceived(*dsp);
        ASSERT_EQ(sent.size(), 1u);
        std::vector<uint8_t> expected(168, 0);
        expected[0] = 0x39;
        expected[1] = 4;
        expected[2] = c.byte2;
        expected[3] = 255;
        WriteU16(&expected[134], 0xA55A);
        WriteU32(&expected[144], 23 * 3600000 + 59 * 60000 + 58 * 1000); // no milliseconds
        expected[148] = c.yearByte;
        expected[150] = 12;
        expected[151] = 31;
        WriteU32(&expected[152], 0x0135264B);
        EXPECT_EQ(sent[0], expected) << "GUI type " << c.guiType << ", year " << c.year;
    }
}

TEST_F(TimeSyncTest, AnswerCodeTellsVariantAndState)
{
    struct Case {
        uint8_t variant;
        bool booted;
        int code;
    } cases[] = {{1, false, 2}, {1, true, 4}, {2, false, 3}, {2, true, 5}, {3, false, 6}, {3, true, 7}};
    for (const Case& c : cases) {
        sim::SimOptions options;
        options.variant = c.variant;
        options.booted = c.booted;
        Connect(options);
        uint8_t sequence = 0;
        EXPECT_EQ(SendTimeSync(sequence, 300, socket), c.code) << "variant " << int(c.variant);
        // Each case reconnects, so its socket is closed here and TearDown closes only the last
        // one.
        closesocket(socket);
    }
    Connect();
    dsp->SetVersionMismatch(true);
    uint8_t sequence = 0;
    EXPECT_EQ(SendTimeSync(sequence, 300, socket), 1);
}

// Only an answer of type 0xF0, or of type 0 with exactly four payload bytes, counts.
TEST_F(TimeSyncTest, AnswersOfTheWrongShapeAreIgnored)
{
    Connect();
    int mangled = 0;
    // Only the first reply is replaced, by two malformed copies, so the handshake gets a proper
    // answer only on its second attempt: two commands sent and a sequence of 2.
    dsp->SetReplyFilter([&](std::vector<uint8_t> answer) {
        if (mangled++ > 0)
            return std::vector<std::vector<uint8_t>>{answer};
        std::vector<uint8_t> five = answer; // type 0 with a payload of five bytes
        five.push_back(0);
        WriteU16(&five[30], 5);
        std::vector<uint8_t> other = answer; // another reply type
        other[3] = 0xF4;
        return std::vector<std::vector<uint8_t>>{five, other};
    });
    uint8_t sequence = 0;
    EXPECT_EQ(SendTimeSync(sequence, 300, socket), 5);
    EXPECT_EQ(WaitForCommands(*dsp, 2).size(), 2u) << "the first answers should not have counted";
    EXPECT_EQ(sequence, 2);

    // A text reply (0xF0) carries the answer code as well.
    dsp->ClearReceived();
    dsp->SetReplyFilter([](std::vector<uint8_t> answer) {
        answer[3] = 0xF0;
        // A 0xF0 reply carries its answer code at byte 33.
        answer[33] = 7;
        return std::vector<std::vector<uint8_t>>{answer};
    });
    EXPECT_EQ(SendTimeSync(sequence, 300, socket), 7);
}

TEST_F(TimeSyncTest, SilentInstrumentGetsNineAttempts)
{
    Connect();
    dsp->SetSilent(true);
    // Every attempt raises the sequence before sending, so the first carries 251 and the ninth
    // wraps to 3; with no answer the result is 0.
    uint8_t sequence = 250;
    EXPECT_EQ(SendTimeSync(sequence, 300, socket), 0);
    EXPECT_EQ(sequence, 3); // 250 + 9, wrapping
    auto sent = WaitForCommands(*dsp, 9);
    ASSERT_EQ(sent.size(), 9u);
    EXPECT_EQ(sent.front()[3], 251);
    EXPECT_EQ(sent.back()[3], 3);
}

// The window closes while its handshake goes unanswered: the handshake ends without its
// further attempts.
TEST_F(TimeSyncTest, CancelledHandshakeMakesNoFurtherAttempt)
{
    Connect();
    dsp->SetSilent(true);
    std::atomic<bool> cancel{false};
    uint8_t sequence = 20;
    // The handshake runs on another thread, and the flag is set only after the simulator has seen
    // the first command.
    auto handshake = std::async(std::launch::async, [&] { return SendTimeSync(sequence, 300, socket, &cancel); });
    ASSERT_EQ(WaitForCommands(*dsp, 1).size(), 1u);
    cancel = true;
    EXPECT_EQ(handshake.get(), 0);
    // One attempt, or the next one too if it began as the close came.
    const int attempts = uint8_t(sequence - 20);
    EXPECT_GE(attempts, 1);
    EXPECT_LE(attempts, 2);
    EXPECT_EQ(WaitForCommands(*dsp, size_t(attempts)).size(), size_t(attempts));
}
