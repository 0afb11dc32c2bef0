#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "platform/Sockets.h"
#include "tests/support/Process.h"
#include "tests/support/RawPeer.h"
#include "tests/support/SimulatorFixture.h"

namespace {
uint32_t EchoWord(const std::vector<uint8_t>& reply, int word) { return ReadU32(&reply[4 + 4 * size_t(word)]); }
} // namespace

// Each command changes the field of the echo that the GUI expects to see changed.
TEST(DspSimulator, AcknowledgementEchoesTheChangedSetting)
{
    auto dsp = StartSimulator();
    RawPeer peer(dsp->Address(), dsp->Port());
    struct Case {
        uint8_t code;
        uint32_t argument;
        int word, shift, width;
        uint32_t expected;
    } cases[] = {
        {7, 64, 0, 0, 9, 64},      {7, 900, 0, 0, 9, 511},  {8, 0x300F4240, 1, 0, 32, 0x300F4240},
        {9, 80, 0, 9, 7, 80},      {11, 30, 0, 16, 5, 30},  {20, 1, 0, 21, 2, 1},
        {37, 0, 3, 11, 1, 1},      {59, 0, 3, 1, 1, 1},     {43, 10, 4, 18, 4, 10},
        {53, 84, 3, 4, 7, 84},     {55, 9, 4, 22, 4, 9},    {58, 60, 3, 26, 1, 1},
        {57, 30, 3, 27, 2, 2},     {10, 21, 0, 27, 5, 21},  {15, 250, 4, 18, 8, 250},
    };
    dsp->SetDeviceInfoAnswers({});
    uint8_t sequence = 0;
    for (const Case& c : cases) {
        peer.Send(c.code, ++sequence, uint32_t(c.argument));
        std::vector<uint8_t> ack = peer.Receive();
        ASSERT_GE(ack.size(), 32u) << "code " << int(c.code);
        EXPECT_EQ(ack[0], 0x93);
        EXPECT_EQ(ack[1], sequence);
        uint32_t mask = c.width == 32 ? 0xFFFFFFFFu : (1u << c.width) - 1;
        EXPECT_EQ((EchoWord(ack, c.word) >> c.shift) & mask, c.expected) << "code " << int(c.code);
    }
}

TEST(DspSimulator, StaleSequenceNumbersAreIgnored)
{
    auto dsp = StartSimulator();
    RawPeer peer(dsp->Address(), dsp->Port());
    peer.Send(7, 10, 5);
    EXPECT_FALSE(peer.Receive().empty());
    peer.Send(7, 9, 6);  // older
    peer.Send(7, 10, 6); // repeated
    EXPECT_TRUE(peer.Receive(200).empty());
    peer.Send(7, 11, 6);
    std::vector<uint8_t> ack = peer.Receive();
    ASSERT_FALSE(ack.empty());
    EXPECT_EQ(ack[1], 11);
    EXPECT_EQ(EchoWord(ack, 0) & 0x1FF, 6u);
    // A handshake starts afresh whatever its sequence.
    peer.Send(4, 0, 0x0135264B);
    ack = peer.Receive();
    ASSERT_EQ(ack.size(), 36u);
    EXPECT_EQ(ack[33], 5);
}

TEST(DspSimulator, CloseIsTakenWithoutAnswer)
{
    auto dsp = StartSimulator();
    RawPeer peer(dsp->Address(), dsp->Port());
    for (uint8_t s = 1; s <= 3; ++s)
        peer.Send(45, s, 0);
    EXPECT_TRUE(peer.Receive(200).empty());
    EXPECT_EQ(WaitForCommands(*dsp, 3).size(), 3u);
}

TEST(DspSimulatorProgram, AnswersOnTheAddressItWasGiven)
{
    ChildProcess program("sim/vka-dspsim", {"--address", "127.0.0.1", "--port", "0", "--variant", "1", "--not-booted"});
    ASSERT_TRUE(program.Started());
    std::string banner = program.ReadLine();
    auto colon = banner.rfind(':');
    ASSERT_NE(colon, std::string::npos) << banner;
    uint16_t port = uint16_t(std::stoi(banner.substr(colon + 1)));
    RawPeer peer(htonl(INADDR_LOOPBACK), port);
    peer.Send(4, 1, 0x0135264B);
    std::vector<uint8_t> answer = peer.Receive();
    ASSERT_EQ(answer.size(), 36u);
    EXPECT_EQ(answer[33], 2); // ultrasonic variant, program not loaded
    EXPECT_EQ(program.Stop(), 0);
}

// One simulator per address: a second one on a taken address and port says so and fails,
// so that a demo's "is it in use?" check fires; the first one keeps answering.
TEST(DspSimulatorProgram, ASecondSimulatorOnATakenAddressFails)
{
    const std::vector<std::string> args = {"--address", "127.0.0.93", "--port", "53193", "--api-port", "0"};
    ChildProcess first("sim/vka-dspsim", args);
    ASSERT_TRUE(first.Started());
    ASSERT_NE(first.ReadLine().find("answering on 127.0.0.93:53193"), std::string::npos);

    ChildOptions withErrors;
    withErrors.standardErrorToo = true;
    ChildProcess second("sim/vka-dspsim", args, withErrors);
    ASSERT_TRUE(second.Started());
    const std::string said = second.ReadToEnd();
    EXPECT_NE(second.Wait(), 0);
    EXPECT_NE(said.find("cannot bind 127.0.0.93:53193"), std::string::npos) << said;
    EXPECT_NE(said.find("in use"), std::string::npos) << said;

    RawPeer peer(PackIPv4("127.0.0.93"), 53193);
    peer.Send(4, 1, 0x0135264B);
    EXPECT_EQ(peer.Receive().size(), 36u);
    EXPECT_EQ(first.Stop(), 0);
}

// The network analyser started with a time scale hands the GUI its own analyser setup back
// with that scale, as a mode change, once results flow: the demo's road to the time view.
TEST(DspSimulatorProgram, HandsTheAnalyserItsSetupBackOnATimeScale)
{
    ChildProcess program("sim/vka-dspsim", {"--address", "127.0.0.1", "--port", "0", "--api-port", "0", "--variant",
                                            "3", "--time-scale", "50"});
    ASSERT_TRUE(program.Started());
    std::string banner = program.ReadLine();
    const auto colon = banner.rfind(':');
    ASSERT_NE(colon, std::string::npos) << banner;
    RawPeer peer(htonl(INADDR_LOOPBACK), uint16_t(std::stoi(banner.substr(colon + 1))));
    std::vector<uint8_t> start(168, 0);
    start[0] = 0x39;
    start[1] = 1; // start, mode 0
    start[3] = 1;
    WriteU32(&start[4], 1u | (60u << 9) | (4u << 16));
    WriteU32(&start[8], 875000);
    WriteU32(&start[24], 0x40000001u);
    WriteU32(&start[32], 0x12345678u & ~(0x7Fu << 18)); // setup word 2, frequency scale
    start[80] = 0xA5;                                    // a byte far into the setup
    peer.SendPacket(start);

    std::vector<uint8_t> push;
    for (int datagrams = 0; datagrams < 2000 && push.empty(); ++datagrams) {
        std::vector<uint8_t> d = peer.Receive(3000);
        ASSERT_FALSE(d.empty()) << "no mode change after " << datagrams << " datagrams";
        if (d.size() >= 100 && d[3] == 0xF5)
            push = d;
    }
    ASSERT_FALSE(push.empty());
    EXPECT_EQ(push[32], 0); // the analyser
    const uint32_t word2 = ReadU32(&push[36 + 8]);
    EXPECT_EQ((word2 >> 18) & 0x7F, 50u);
    EXPECT_EQ(word2 & ~(0x7Fu << 18), 0x12345678u & ~(0x7Fu << 18));
    EXPECT_EQ(ReadU32(&push[36]), 0x40000001u);
    EXPECT_EQ(push[36 + 80 - 24], 0xA5);
    EXPECT_EQ(program.Stop(), 0);
}

// An instrument synchronised to the GNSS pulse per second says so in every echo (reference
// state 5, w4 bits 0-3), so that the time-domain mode's PPS alignment can be run live.
TEST(DspSimulatorProgram, ReportsThePpsReferenceWhenAskedTo)
{
    ChildProcess program("sim/vka-dspsim", {"--address", "127.0.0.1", "--port", "0", "--api-port", "0", "--pps-sync"});
    ASSERT_TRUE(program.Started());
    std::string banner = program.ReadLine();
    const auto colon = banner.rfind(':');
    ASSERT_NE(colon, std::string::npos) << banner;
    RawPeer peer(htonl(INADDR_LOOPBACK), uint16_t(std::stoi(banner.substr(colon + 1))));
    peer.Send(7, 1, 4); // averaging: any acknowledged command
    std::vector<uint8_t> answer = peer.Receive();
    ASSERT_GE(answer.size(), 32u);
    EXPECT_EQ(ReadU32(&answer[20]) & 0xF, 5u);
    EXPECT_EQ(program.Stop(), 0);
}

// The time scale belongs to the network analyser.
TEST(DspSimulatorProgram, RefusesATimeScaleForOtherInstruments)
{
    ChildProcess program("sim/vka-dspsim", {"--address", "127.0.0.1", "--port", "0", "--variant", "2", "--time-scale", "50"});
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.Wait(), 2);
}

TEST(DspSimulatorProgram, RefusesAddressesOffThisMachine)
{
    ChildProcess program("sim/vka-dspsim", {"--address", "192.168.1.5"});
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.Wait(), 2);
}

// The analyser's peak detectors (trace modes 2 and 3 with detector 3) raise or lower the
// noise against the plain trace.
TEST(DspSimulator, PeakDetectorsFollowTheTraceMode)
{
    auto dsp = StartSimulator();
    RawPeer peer(dsp->Address(), dsp->Port());
    uint8_t sequence = 0;
    {
        // Mode 0 with the analyser's factory setup: span index 1, RBW choice 4, and the
        // settings of a fresh run (0 dB gain, averaging 1, 875 MHz).
        std::vector<uint8_t> start(168, 0);
        start[0] = 0x39;
        start[1] = 1;
        start[3] = ++sequence;
        WriteU32(&start[4], 1u | (60u << 9) | (4u << 16));
        WriteU32(&start[8], 875000);
        WriteU32(&start[24], 0x40000001u);
        peer.SendPacket(start);
    }
    auto meanOfPoints = [&](int results) {
        double sum = 0;
        size_t n = 0;
        for (int got = 0; got < results;) {
            std::vector<uint8_t> d = peer.Receive();
            if (d.size() < 32 || d[3] != 0 || d[28] != 1)
                continue; // acknowledgements and longer results
            const size_t first = 32 + 4 * size_t(d[25]) + 8;
            for (size_t i = first; i < d.size(); ++i, ++n)
                sum += d[i];
            ++got;
        }
        return sum / double(n);
    };
    auto traceMode = [&](uint8_t mode, uint8_t detector) {
        std::vector<uint8_t> p(168, 0);
        p[0] = 0x39;
        p[1] = 40;
        p[3] = ++sequence;
        p[140] = mode;
        p[141] = detector;
        peer.SendPacket(p);
    };
    const double plain = meanOfPoints(5);
    traceMode(2, 3);
    meanOfPoints(2); // results already on the way
    const double positive = meanOfPoints(5);
    traceMode(3, 3);
    meanOfPoints(2);
    const double negative = meanOfPoints(5);
    // A byte counts down from the top of the window: higher levels, smaller bytes.
    EXPECT_LT(positive, plain);
    EXPECT_GT(negative, plain);
}

namespace {
// Reads datagrams until one fragment of a result of mode 0 (type 0 with more than the
// handshake's 4 bytes); false when none came in time.
bool ResultArrives(RawPeer& peer, int timeoutMs)
{
    const int64_t deadline = SteadyMilliseconds() + timeoutMs;
    for (int64_t left = timeoutMs; left > 0; left = deadline - SteadyMilliseconds()) {
        std::vector<uint8_t> d = peer.Receive(int(left));
        if (d.size() > 36 && d[0] == 0x93 && d[3] == 0)
            return true;
    }
    return false;
}
void Drain(RawPeer& peer)
{
    while (!peer.Receive(100).empty()) {
    }
}
} // namespace

// Silence in the middle of a run stops the results; switched off, they come again at once
// without waiting for a request. A silence scheduled for a while ends by itself.
TEST(DspSimulator, ResultsStopInSilenceAndComeBackAfterIt)
{
    auto dsp = StartSimulator();
    RawPeer peer(dsp->Address(), dsp->Port());
    peer.Send(1, 1, 0);
    ASSERT_TRUE(ResultArrives(peer, 1000));

    dsp->SetSilent(true);
    Drain(peer);
    EXPECT_FALSE(ResultArrives(peer, 300));
    dsp->SetSilent(false);
    EXPECT_TRUE(ResultArrives(peer, 300));

    dsp->ScheduleSilence(0, 800);
    Drain(peer);
    EXPECT_FALSE(ResultArrives(peer, 300));
    EXPECT_TRUE(ResultArrives(peer, 1000));
}

// A restart drops the program and the run: no more results, the handshake says "not
// loaded", and a command is still acknowledged, whatever its sequence, without starting
// anything.
TEST(DspSimulator, RebootForgetsTheProgramAndTheRun)
{
    auto dsp = StartSimulator();
    RawPeer peer(dsp->Address(), dsp->Port());
    peer.Send(1, 10, 0);
    ASSERT_TRUE(ResultArrives(peer, 1000));
    dsp->Reboot();
    Drain(peer);
    EXPECT_FALSE(dsp->Booted());

    peer.Send(7, 3, 5); // older than before the restart
    std::vector<uint8_t> ack = peer.Receive();
    ASSERT_GE(ack.size(), 36u);
    EXPECT_EQ(ack[1], 3);
    EXPECT_EQ(ack[3], 0xF4);
    EXPECT_FALSE(ResultArrives(peer, 300));

    peer.Send(4, 4, 0x0135264B);
    std::vector<uint8_t> answer = peer.Receive();
    ASSERT_EQ(answer.size(), 36u);
    EXPECT_EQ(answer[33], 3); // RF analyser, program not loaded
}

TEST(DspSimulator, DuplicateAnswersComeTwice)
{
    auto dsp = StartSimulator();
    dsp->SetDuplicateAnswers(true);
    RawPeer peer(dsp->Address(), dsp->Port());
    peer.Send(7, 1, 5);
    std::vector<uint8_t> first = peer.Receive(), second = peer.Receive();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    EXPECT_TRUE(peer.Receive(200).empty());
}
