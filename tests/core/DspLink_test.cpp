#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <netinet/in.h>
#include <sys/socket.h>

#include "core/CommandCode.h"
#include "core/DeviceInfoBlock.h"
#include "core/DspLink.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "tests/core/FakeLinkWindow.h"
#include "tests/support/SimulatorFixture.h"

namespace {
constexpr int kShortIntervalMs = 300;

class DspLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dsp = StartSimulator();
        socket = OpenDspSocket(dsp->Address(), dsp->Port(), 0);
        ASSERT_NE(socket, INVALID_SOCKET);
        link = std::make_unique<DspLink>(socket, packet);
        link->SetResendIntervalForTesting(kShortIntervalMs);
    }
    void TearDown() override
    {
        link.reset();
        closesocket(socket);
    }

    int Exchange(uint8_t code, uint32_t argument)
    {
        // The start and the stop are the link's own; the others are queued as keys queue them.
        if (code < CommandCode::kFirstQueuedCode) {
            packet.SetU32(DspCommandPacket::kArgumentOffset, argument);
            packet.SetCode(code);
        } else {
            EXPECT_TRUE(packet.QueueCommand(code, argument));
        }
        int result = link->SendCommandWaitAck();
        packet.ClearCommand();
        return result;
    }

    std::unique_ptr<sim::DspSimulator> dsp;
    SOCKET socket = INVALID_SOCKET;
    DspCommandPacket packet;
    std::unique_ptr<DspLink> link;
};

std::vector<uint8_t> Sequences(const std::vector<std::vector<uint8_t>>& commands)
{
    std::vector<uint8_t> s;
    for (const auto& c : commands)
        s.push_back(c[3]);
    return s;
}
} // namespace

TEST_F(DspLinkTest, AcknowledgedCommandTakesOverTheEcho)
{
    packet.SetSequence(41);
    EXPECT_EQ(Exchange(CommandCode::kAveraging, 16), 0);
    EXPECT_EQ(link->SettingsEcho().Get(Settings::kAveragingCount), 16u);
    EXPECT_EQ(packet.Sequence(), 42);
    auto sent = CommandsReceived(*dsp);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 0x39);
    EXPECT_EQ(sent[0][1], CommandCode::kAveraging);
    EXPECT_EQ(sent[0][3], 42);
    EXPECT_EQ(ReadU32(&sent[0][152]), 16u);
    EXPECT_FALSE(link->AcknowledgementFlag());
}

// A field the operator wrote is held against the instrument's echoes until the instrument
// has answered a packet sent after the write (a command, a start, a stop); the answer to a
// packet sent before the write leaves it held.
TEST_F(DspLinkTest, TheOperatorsFieldIsHeldUntilAPacketSentAfterItIsAnswered)
{
    const SettingsField field = Settings::kDisplayMode;
    struct Case {
        const char* what;
        uint8_t code;
        bool writtenWhileOnItsWay; // the write comes while the packet waits for its answer
        bool released;
    } const cases[] = {
        {"start", CommandCode::kStart, false, true},
        {"applied setup", CommandCode::kApplySetup, false, true},
        {"averaging", CommandCode::kAveraging, false, true},
        {"stop", CommandCode::kStop, false, true},
        {"averaging sent before the write", CommandCode::kAveraging, true, false},
        {"applied setup sent before the write", CommandCode::kApplySetup, true, false},
    };
    uint32_t value = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts with nothing held: a start carries what the last one held.
        EXPECT_EQ(Exchange(CommandCode::kStart, 0), 0);
        ASSERT_EQ(packet.HeldOperatorBits(field.word), 0u);
        value ^= 1;
        const auto write = [&] {
            DspCommandPacket::OperatorEdit edit(packet);
            packet.SetSetting(field, value);
        };
        if (!c.writtenWhileOnItsWay) {
            write();
            EXPECT_EQ(packet.HeldOperatorBits(field.word), field.Mask());
            EXPECT_EQ(Exchange(c.code, 1), 0);
        } else {
            const size_t before = CommandsReceived(*dsp).size();
            dsp->SetCommandDelay(kShortIntervalMs / 3); // answered before a resend
            EXPECT_TRUE(packet.QueueCommand(c.code, 1));
            auto exchange = std::async(std::launch::async, [&] { return link->SendCommandWaitAck(); });
            const int64_t until = SteadyMilliseconds() + 5000;
            while (CommandsReceived(*dsp).size() == before && SteadyMilliseconds() < until)
                Sleep(1);
            write();
            EXPECT_EQ(exchange.get(), 0);
            packet.ClearCommand();
            dsp->SetCommandDelay(0);
        }
        EXPECT_EQ(packet.HeldOperatorBits(field.word), c.released ? 0u : field.Mask());
        // An echo of the instrument's is taken around a held field only.
        CommonSettingsBlock echo = link->SettingsEcho();
        echo.Set(field, value ^ 1);
        echo.Set(Settings::kAveragingCount, 77);
        const CommonSettingsBlock kept = packet.KeepOperatorFields(echo);
        EXPECT_EQ(kept.Get(field), c.released ? value ^ 1 : value);
        EXPECT_EQ(kept.Get(Settings::kAveragingCount), 77u);
    }
}

// The instrument's own timing: six sends about 3 s apart, each with the next sequence
// (wrapping), and failure right after the sixth.
TEST_F(DspLinkTest, InstrumentThatNeverAnswersGetsSixSendsThreeSecondsApart)
{
    link->SetResendIntervalForTesting(DspLink::kResendIntervalMs);
    dsp->SetSilent(true);
    packet.SetSequence(252);
    int64_t start = SteadyMilliseconds();
    EXPECT_EQ(Exchange(CommandCode::kCenterFrequency, 1842500), 1);
    int64_t elapsed = SteadyMilliseconds() - start;

    ASSERT_EQ(WaitForCommands(*dsp, 6).size(), 6u);
    auto received = dsp->Received();
    EXPECT_EQ(Sequences(CommandsReceived(*dsp)), (std::vector<uint8_t>{253, 254, 255, 0, 1, 2}));
    for (size_t i = 1; i < received.size(); ++i) {
        int64_t gap = received[i].atMs - received[i - 1].atMs;
        EXPECT_GE(gap, 2900) << "send " << i + 1;
        EXPECT_LE(gap, 4000) << "send " << i + 1;
    }
    // No wait after the sixth send.
    EXPECT_LT(elapsed, 5 * DspLink::kResendIntervalMs + 1000);
    for (const auto& c : CommandsReceived(*dsp))
        EXPECT_EQ(ReadU32(&c[152]), 1842500u);
}

TEST_F(DspLinkTest, OnlyAnAnswerToTheLatestSendCounts)
{
    // The first send is answered, but only after the second went out.
    dsp->AnswerOnlySend(1);
    dsp->SetAnswerDelay(kShortIntervalMs + 150);
    packet.SetSequence(10);
    EXPECT_EQ(Exchange(CommandCode::kAveraging, 8), 1);
    EXPECT_EQ(WaitForCommands(*dsp, 6).size(), 6u);
    EXPECT_EQ(link->ReceivedLength(), 0) << "the late answer was taken";

    // An answer to the second send, in time, ends the exchange there.
    dsp->ClearReceived();
    dsp->SetAnswerDelay(0);
    dsp->AnswerOnlySend(2);
    uint8_t before = packet.Sequence();
    EXPECT_EQ(Exchange(CommandCode::kAveraging, 9), 0);
    EXPECT_EQ(CommandsReceived(*dsp).size(), 2u);
    EXPECT_EQ(link->ReceiveBuffer()[1], uint8_t(before + 2));
}

TEST_F(DspLinkTest, AnswersCarryingAnOlderSequenceAreIgnored)
{
    dsp->SetAnswerWithOldSequence(true);
    EXPECT_EQ(Exchange(CommandCode::kAveraging, 3), 1);
    EXPECT_EQ(WaitForCommands(*dsp, 6).size(), 6u);
}

// What is resent is what was sent first, whatever the GUI changes meanwhile.
TEST_F(DspLinkTest, ResendsAreCopiesOfTheFirstSend)
{
    dsp->AnswerOnlySend(3);
    ASSERT_TRUE(packet.QueueCommand(CommandCode::kDigitalGain, 10));
    auto exchange = std::async(std::launch::async, [&] { return link->SendCommandWaitAck(); });
    while (CommandsReceived(*dsp).empty())
        Sleep(1);
    packet.SetSetting(Settings::kAveragingCount, 77);
    packet.SetU32(DspCommandPacket::kArgumentOffset, 29);
    EXPECT_EQ(exchange.get(), 0);

    auto sent = CommandsReceived(*dsp);
    ASSERT_EQ(sent.size(), 3u);
    for (size_t i = 1; i < sent.size(); ++i) {
        std::vector<uint8_t> a = sent[0], b = sent[i];
        a[3] = b[3] = 0;
        EXPECT_EQ(a, b) << "send " << i + 1 << " differs from the first";
    }
}

// A new address (21) or ADC clock (57) answered with device information needs a new
// link: the exchange fails although it was answered. Any other command succeeds.
TEST_F(DspLinkTest, DeviceInformationAnswerFailsOnlyAddressAndClockChanges)
{
    dsp->SetDeviceInfoAnswers({CommandCode::kNewDspAddress, CommandCode::kAdcClock, CommandCode::kApplySetup});
    struct Case {
        uint8_t code;
        int expected;
    } cases[] = {{CommandCode::kNewDspAddress, 1}, {CommandCode::kAdcClock, 1}, {CommandCode::kApplySetup, 0}};
    for (const Case& c : cases) {
        dsp->ClearReceived();
        g_deviceInfo.Set(DeviceInfoBlock{});
        EXPECT_EQ(Exchange(c.code, 29), c.expected) << "code " << int(c.code);
        EXPECT_EQ(CommandsReceived(*dsp).size(), 1u) << "code " << int(c.code) << " was resent";
        EXPECT_TRUE(link->AcknowledgementFlag());
        EXPECT_EQ(g_deviceInfo.Get().bytes, dsp->DeviceInfo());
    }
    // The same codes with a plain acknowledgement succeed.
    dsp->SetDeviceInfoAnswers({});
    EXPECT_EQ(Exchange(CommandCode::kAdcClock, 28), 0);
    EXPECT_FALSE(link->AcknowledgementFlag());
}

// The start's answer tells the mode the DSP runs and its setup. Any other command's
// answer takes over the setup only when it names the mode that runs: one naming another
// mode would send every later command with a mode the window does not run.
TEST_F(DspLinkTest, DeviceInformationWithSetupReachesThePacket)
{
    std::vector<uint8_t> reply(32 + 432, 0);
    reply[0] = 0x93;
    reply[3] = 0xF2;
    WriteU16(&reply[30], 432);
    WriteU16(&reply[32 + 50], 6000);
    reply[290] = 7;
    for (int i = 0; i < 128; ++i)
        reply[312 + size_t(i)] = uint8_t(i + 1);
    WriteU32(&reply[460], 1000);
    dsp->SetReplyFilter([&](std::vector<uint8_t> ack) {
        reply[1] = ack[1];
        return std::vector<std::vector<uint8_t>>{reply};
    });
    EXPECT_EQ(Exchange(CommandCode::kStart, 0), 0);
    EXPECT_EQ(packet.ModeId(), 7);
    EXPECT_EQ(packet.Byte(24), 1);
    EXPECT_EQ(packet.Byte(151), 128);
    EXPECT_EQ(g_iqBlockSize.load(), 4u * 1000 + 32);
    EXPECT_EQ(g_deviceInfo.Get().HighestFrequencyMhz(), 6000);

    struct Case {
        const char* what;
        uint8_t namedMode;
        uint8_t expectedByte24;
    } cases[] = {{"another mode", 3, 0x40}, {"the running mode", 7, 0x41}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        packet.SetModeId(7);
        packet.SetByte(24, 0x40);
        reply[290] = c.namedMode;
        reply[312] = 0x41;
        WriteU16(&reply[32 + 50], 6100 + c.namedMode);
        EXPECT_EQ(Exchange(CommandCode::kApplySetup, 0), 0);
        EXPECT_EQ(packet.ModeId(), 7);
        EXPECT_EQ(packet.Byte(24), c.expectedByte24);
        EXPECT_EQ(g_deviceInfo.Get().HighestFrequencyMhz(), 6100 + c.namedMode) << "the tables are kept";
        EXPECT_TRUE(link->AcknowledgementFlag());
    }

    // Too short to hold the setup: still the acknowledgement, but nothing is taken over.
    packet.SetModeId(0);
    reply.resize(32 + 300);
    WriteU16(&reply[30], 300);
    reply[290] = 9;
    EXPECT_EQ(Exchange(CommandCode::kStart, 0), 0);
    EXPECT_EQ(packet.ModeId(), 0);
    EXPECT_FALSE(link->AcknowledgementFlag());
}

// The DSP's own replies carry the latest sequence too. A result (the first results of a
// start may leave before the start's answer), a GNSS fix or a mode change that arrives
// while a command waits is not its answer: the answer that follows is.
TEST_F(DspLinkTest, OnlyTheReplyThatAnswersTheCommandAcknowledgesIt)
{
    link->SetResendIntervalForTesting(DspLink::kResendIntervalMs);
    dsp->SetAnswerDelay(400);
    ASSERT_TRUE(packet.QueueCommand(CommandCode::kAveraging, 12));
    auto exchange = std::async(std::launch::async, [&] { return link->SendCommandWaitAck(); });
    ASSERT_EQ(WaitForCommands(*dsp, 1).size(), 1u);
    std::vector<uint8_t> modeChange(68, 0);
    modeChange[0] = 4;
    dsp->SendRaw(dsp->MakeResultFragments(0, std::vector<uint8_t>(400, 7), 1, 2, 100)[0]);
    dsp->SendRaw(dsp->MakeReply(0xF3, std::vector<uint8_t>(32, 1)));
    dsp->SendRaw(dsp->MakeReply(0xF5, modeChange));
    EXPECT_EQ(exchange.get(), 0);
    packet.ClearCommand();
    EXPECT_EQ(link->ReceiveBuffer()[3], 0xF4) << "the plain acknowledgement was the answer";
    EXPECT_EQ(link->SettingsEcho().Get(Settings::kAveragingCount), 12u);
    EXPECT_EQ(CommandsReceived(*dsp).size(), 1u) << "answered within the first wait: no resend";
}

// A start answered late, with results streaming before its answer: the answer is still
// the start acknowledgement, with the device information and the result geometry it
// carries, as when it is answered at once. A DSP may answer anywhere in the resend wait.
TEST_F(DspLinkTest, AStartAnsweredLateIsAcknowledgedByItsAnswer)
{
    link->SetResendIntervalForTesting(DspLink::kResendIntervalMs);
    std::optional<DspReplyHeader> prompt;
    for (int delayMs : {0, 30, 150, 500, 2500}) {
        SCOPED_TRACE(testing::Message() << "answer " << delayMs << " ms late");
        dsp->SetAnswerDelay(delayMs);
        g_deviceInfo.Set(DeviceInfoBlock{});
        const int resultsBefore = dsp->ResultsSent();
        packet.SetModeId(0);
        packet.SetSetting(Settings::kCenterFrequencyKhz, 875000);
        packet.SetSetting(Settings::kTraceRate, 100);
        EXPECT_EQ(Exchange(CommandCode::kStart, 0), 0);
        EXPECT_EQ(link->ReceiveBuffer()[3], 0xF2);
        EXPECT_EQ(g_deviceInfo.Get().bytes, dsp->DeviceInfo());
        const DspReplyHeader start = DspReplyHeader::Parse(link->ReceiveBuffer().data());
        if (delayMs == 0) {
            prompt = start;
        } else {
            ASSERT_TRUE(prompt);
            EXPECT_EQ(start.pointCount, prompt->pointCount);
            EXPECT_EQ(start.traceCount, prompt->traceCount);
            EXPECT_EQ(start.extraWords, prompt->extraWords);
            EXPECT_EQ(start.echo, prompt->echo);
            EXPECT_GT(dsp->ResultsSent(), resultsBefore) << "results came before the answer";
        }
        EXPECT_EQ(CommandsReceived(*dsp).size(), 1u) << "the start was resent";
        Exchange(CommandCode::kStop, 0);
        dsp->ClearReceived();
    }
}

// The handshake of a DSP slower than one attempt's wait: the answer to an earlier attempt
// of the same handshake is taken when it comes.
TEST_F(DspLinkTest, AHandshakeAnsweredLateConnects)
{
    // One sequence for all, as the window keeps it: the answers to the later attempts of
    // one handshake carry sequences the next handshake never takes.
    uint8_t sequence = 200;
    for (int delayMs : {0, 30, 150, 500, 1200}) {
        SCOPED_TRACE(testing::Message() << "answer " << delayMs << " ms late");
        dsp->SetAnswerDelay(delayMs);
        const int code = SendTimeSync(sequence, 300, socket);
        EXPECT_GE(code, 2) << "a DSP state, not a mismatch or nothing";
        EXPECT_LE(code, 7);
    }
}

// Datagrams that are not whole replies are dropped without touching the last echo.
TEST_F(DspLinkTest, MalformedDatagramsAreDropped)
{
    ASSERT_EQ(Exchange(CommandCode::kAveraging, 5), 0);
    const auto goodEcho = link->SettingsEcho();

    auto malformed = [](const std::vector<uint8_t>& ack) {
        std::vector<std::vector<uint8_t>> out;
        out.push_back(std::vector<uint8_t>(ack.begin(), ack.begin() + 20)); // shorter than the header
        std::vector<uint8_t> longer = ack;                                    // payload shorter than stated
        WriteU16(&longer[30], 100);
        out.push_back(longer);
        std::vector<uint8_t> marker = ack; // wrong marker byte
        marker[0] = 0x94;
        out.push_back(marker);
        std::vector<uint8_t> oversized(2000, 0xEE); // cut to 1472 on reading
        std::copy(ack.begin(), ack.begin() + 32, oversized.begin());
        WriteU16(&oversized[30], 1968);
        out.push_back(oversized);
        for (auto& d : out)
            for (size_t i = 4; i < 24 && i < d.size(); ++i)
                d[i] = 0xEE; // garbage where the echo sits
        return out;
    };
    dsp->SetReplyFilter(malformed);
    EXPECT_EQ(Exchange(CommandCode::kAveraging, 6), 1);
    EXPECT_EQ(link->SettingsEcho(), goodEcho);

    // The same garbage ahead of a good answer: the good one is taken.
    dsp->SetReplyFilter([&](std::vector<uint8_t> ack) {
        auto out = malformed(ack);
        out.push_back(ack);
        return out;
    });
    EXPECT_EQ(Exchange(CommandCode::kAveraging, 7), 0);
    EXPECT_EQ(link->SettingsEcho().Get(Settings::kAveragingCount), 7u);
}

// The window begins to close while a command goes unanswered (its close key, a signal):
// the exchange gives up at once instead of resending for the next quarter of a minute,
// and the link can still send its close.
TEST(DspLinkClosing, ExchangeWithASilentInstrumentEndsWhenTheWindowCloses)
{
    auto dsp = StartSimulator();
    SOCKET s = OpenDspSocket(dsp->Address(), dsp->Port(), 0);
    ASSERT_NE(s, INVALID_SOCKET);
    DspCommandPacket packet;
    FakeLinkWindow window;
    auto link = std::make_unique<DspLink>(s, packet, nullptr, &window);
    dsp->SetSilent(true);
    packet.SetSequence(10);
    ASSERT_TRUE(packet.QueueCommand(CommandCode::kCenterFrequency, 1842500));
    auto exchange = std::async(std::launch::async, [&] { return link->SendCommandWaitAck(); });
    ASSERT_EQ(WaitForCommands(*dsp, 1).size(), 1u);
    window.BeginClosing();
    EXPECT_EQ(exchange.get(), 1);
    EXPECT_EQ(CommandsReceived(*dsp).size(), 1u) << "no resend after the close began";
    EXPECT_EQ(packet.Sequence(), 11);
    EXPECT_EQ(window.statusTexts, std::vector<std::string>{});

    // A window already closing: the stop that ends a run is given up the same way, and
    // the instrument is told that the GUI has gone.
    packet.ClearCommand();
    DspLink::Close(std::move(link), CommandCode::kStop);
    const auto sent = WaitForCommands(*dsp, 5);
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[1][1], CommandCode::kStop);
    for (size_t i = 2; i < sent.size(); ++i)
        EXPECT_EQ(sent[i][1], CommandCode::kClose);
    closesocket(s);
}

TEST_F(DspLinkTest, CloseSendsThreeDatagramsWithoutWaiting)
{
    packet.SetSequence(100);
    int64_t start = SteadyMilliseconds();
    DspLink::Close(std::move(link), CommandCode::kClose);
    EXPECT_LT(SteadyMilliseconds() - start, kShortIntervalMs);
    auto sent = WaitForCommands(*dsp, 3);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(Sequences(sent), (std::vector<uint8_t>{101, 102, 103}));
    for (const auto& c : sent)
        EXPECT_EQ(c[1], CommandCode::kClose);
}

TEST_F(DspLinkTest, CloseWithAnotherCodeIsOneExchange)
{
    DspLink::Close(std::move(link), CommandCode::kStop);
    auto sent = CommandsReceived(*dsp);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][1], CommandCode::kStop);
}

// A stop the instrument answers, and one it never answers: the caller learns which, and
// hears once, as soon as the first send has waited in vain, that no answer came.
TEST_F(DspLinkTest, StopReportsWhetherItWasAnswered)
{
    struct Case {
        const char* name;
        bool silent;
        int result;
        size_t sends;
    };
    for (const Case c : {Case{"answered", false, 0, 1}, Case{"silent", true, 1, size_t(DspLink::kMaxSends)}}) {
        SCOPED_TRACE(c.name);
        dsp->ClearReceived();
        dsp->SetSilent(c.silent);
        auto stopped = std::make_unique<DspLink>(socket, packet);
        stopped->SetResendIntervalForTesting(kShortIntervalMs);
        int told = 0;
        size_t sentWhenTold = 0;
        const int result = DspLink::Close(std::move(stopped), CommandCode::kStop, [&] {
            ++told;
            sentWhenTold = CommandsReceived(*dsp).size();
        });
        EXPECT_EQ(result, c.result);
        const auto sent = WaitForCommands(*dsp, c.sends);
        EXPECT_EQ(sent.size(), c.sends);
        for (const auto& command : sent)
            EXPECT_EQ(command[1], CommandCode::kStop);
        EXPECT_EQ(told, c.silent ? 1 : 0);
        if (c.silent) {
            EXPECT_EQ(sentWhenTold, 1u) << "told before the first resend";
        }
    }
}

// A peer whose port is closed makes Linux report "connection refused" on the next send;
// the exchange keeps resending instead of failing at once.
TEST(DspLinkWithoutPeer, PortUnreachableDoesNotEndTheExchangeEarly)
{
    int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    closesocket(probe);

    SOCKET s = OpenDspSocket(htonl(INADDR_LOOPBACK), ntohs(a.sin_port), 0);
    ASSERT_NE(s, INVALID_SOCKET);
    DspCommandPacket packet;
    DspLink link(s, packet);
    link.SetResendIntervalForTesting(100);
    packet.SetCode(CommandCode::kApplySetup);
    int64_t start = SteadyMilliseconds();
    EXPECT_EQ(link.SendCommandWaitAck(), 1);
    EXPECT_GE(SteadyMilliseconds() - start, 5 * 100);
    EXPECT_EQ(packet.Sequence(), 6);
    closesocket(s);
}

TEST(OpenDspSocket, FailureLeavesNoSocketBound)
{
    const uint16_t port = 53999;
    // A broadcast peer is refused (nothing is sent).
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(OpenDspSocket(htonl(INADDR_BROADCAST), 9, port), INVALID_SOCKET);
    // A socket without address reuse can bind the port only if no socket was left on it.
    int plain = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(port);
    EXPECT_EQ(::bind(plain, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << "a failed open left the port bound";
    closesocket(plain);
}
