// Results through the client process: the tabulated print and the saved trace, results
// pushed after a redirection, listen mode, and the DSP misbehaving.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cmath>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/ByteOrder.h"
#include "platform/Sockets.h"
#include "tests/dsp_api_client/ClientHarness.h"

namespace {
// The lines after the first one that equals `from`, up to the next response line.
std::vector<std::string> Section(const std::vector<std::string>& lines, const std::string& from)
{
    auto it = std::find(lines.begin(), lines.end(), from);
    std::vector<std::string> out;
    for (; it != lines.end() && it->rfind("Response code", 0) != 0; ++it)
        out.push_back(*it);
    return out;
}

std::vector<std::string> Prefixes(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    for (const auto& l : lines)
        out.push_back(l.substr(0, l.find('=')));
    return out;
}
} // namespace

// The saved spectrum has the points of the span and resolution the client chose: its own
// start (the widest RBW row: 1000 points), and 20 MHz at 100 kHz (200 points).
TEST(ClientResults, SpectrumResultIsSavedAsLevelsOfTheChosenSetup)
{
    const struct {
        const char* input;
        size_t points;
    } cases[] = {{"4,0,0,0\n", 1000}, {"8,20,100,1\n4,0,0,0\n", 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        ClientSession session;
        ChildProcess& client = session.StartClient();
        client.WriteInput(c.input);
        client.CloseInput();
        auto lines = ClientSession::ReadAll(client);
        EXPECT_EQ(Section(lines, "tid=0"),
                  (std::vector<std::string>{"tid=0", "Results saved to results.txt"}));
        std::ifstream in(session.Folder().File("results.txt"));
        std::vector<double> values;
        for (double v; in >> v;)
            values.push_back(v);
        ASSERT_EQ(values.size(), c.points);
        for (double v : values)
            ASSERT_TRUE(v <= -20.0 && v >= -120.0) << v;
    }
}

TEST(ClientResults, CellResultsArePrintedPerCell)
{
    ClientSession session;
    ChildProcess& client = session.StartClient();
    client.WriteInput("15,0,0,0\n2,0,0,0\n17,0,0,0\n2,0,0,0\n");
    client.CloseInput();
    auto lines = ClientSession::ReadAll(client);

    auto lte = Section(lines, "tid=8");
    const std::vector<std::string> cell = {"CID",    "PSS_pwr(dly)", "SNR", "SSS_pwr", "SNR", "RSRQ",
                                           "RS_pwr", "SNR",          "PBCH_pwr", "SNR", "SFN(df)", "MIB"};
    std::vector<std::string> shape = {"tid", "cc"};
    shape.insert(shape.end(), cell.begin(), cell.end());
    shape.insert(shape.end(), cell.begin(), cell.end());
    ASSERT_EQ(Prefixes(lte), shape);
    EXPECT_EQ(lte[1], "cc=2");
    EXPECT_EQ(lte[2], "CID=123");
    EXPECT_EQ(lte[4], "SNR=16.2 dB"); // quality 64000 / 65535
    EXPECT_EQ(lte[7], "RSRQ=-10 dB");
    EXPECT_EQ(lte[14], "CID=301");
    // The frame number follows from the MIB printed with it.
    uint32_t mib = uint32_t(std::stoul(lte[13].substr(4), nullptr, 16));
    EXPECT_EQ(lte[12], "SFN(df)=" + std::to_string((mib >> 8) & 0x3FC) + "(45)");

    auto nr = Section(lines, "tid=9");
    ASSERT_GE(nr.size(), 3u);
    EXPECT_EQ(nr[2], "CID(BIX)=123(2)");
}

// The GSM burst result's last BSIC is a signed byte: -1 (none yet) prints as -1.
TEST(ClientResults, TheLastBsicIsPrintedWithItsSign)
{
    constexpr uint8_t kGsmMode = 11;
    constexpr size_t kBsicAt = 32 + 256; // result byte 256, in the first fragment
    struct Case {
        int stored; // -1: as the instrument sends it
        const char* printed;
    } cases[] = {{-1, "last BSIC=43"}, {0xFF, "last BSIC=-1"}, {0x3F, "last BSIC=63"}, {0x80, "last BSIC=-128"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        ClientSession session;
        std::atomic<int> changed{0};
        session.Dsp().SetReplyFilter([&](std::vector<uint8_t> reply) {
            if (c.stored >= 0 && reply.size() > kBsicAt && reply[0] == 0x93 && reply[3] == kGsmMode && reply[29] == 0) {
                reply[kBsicAt] = uint8_t(c.stored);
                ++changed;
            }
            return std::vector<std::vector<uint8_t>>{reply};
        });
        ChildProcess& client = session.StartClient();
        client.WriteInput("19,0,0,0\n2,0,0,0\n");
        client.CloseInput();
        auto gsm = Section(ClientSession::ReadAll(client), "tid=11");
        ASSERT_EQ(gsm.size(), 2u);
        EXPECT_EQ(gsm[1], c.printed);
        EXPECT_EQ(client.Wait(5000), 0);
        if (c.stored >= 0) {
            EXPECT_GT(changed.load(), 0);
        }
    }
}

// Command 29 hands the results to the client: the GUI sees the stop request in its echo
// and gets nothing more, the client takes one pushed result, and a listener on the
// client's host follows the spectrum records.
TEST(ClientResults, RedirectedResultsReachTheClientAndTheListener)
{
    ClientSession session;
    // A GUI with a running measurement, on a port of its own.
    SOCKET gui = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = PackIPv4(session.HostAddress().c_str());
    ASSERT_EQ(::bind(gui, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    a.sin_port = htons(53124);
    a.sin_addr.s_addr = PackIPv4(session.DspAddress().c_str());
    ASSERT_EQ(::connect(gui, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    std::vector<uint8_t> start(168, 0);
    start[0] = 0x39;
    start[1] = 1;
    start[3] = 7;
    WriteU32(&start[12], 20); // 20 results per second
    SendDatagram(gui, start.data(), start.size());

    ChildProcess& client = session.StartClient();
    client.WriteInput("24,0,0,0\n29,0,0,0\n30,0,0,0\n");
    std::vector<std::string> lines;
    ASSERT_TRUE(ClientSession::ReadUntil(client, "Results obtained, but change this to your handling.....", &lines));
    EXPECT_TRUE(session.Dsp().Redirected());

    // The GUI: the last result it got carries event 12 with a new counter and the
    // redirection bit; after it nothing more comes.
    std::vector<uint8_t> d(1472), last;
    while (WaitReadable(gui, 300)) {
        int got = ReceiveDatagram(gui, d.data(), d.size());
        if (got >= 32 && d[0] == 0x93 && d[3] == 0)
            last.assign(d.begin(), d.begin() + got);
    }
    ASSERT_FALSE(last.empty());
    const uint32_t w2 = ReadU32(&last[12]), w4 = ReadU32(&last[20]);
    EXPECT_EQ((w2 >> 23) & 0x1F, 12u);
    EXPECT_EQ(w2 >> 28, 1u);
    EXPECT_EQ((w4 >> 28) & 1, 1u);
    EXPECT_FALSE(WaitReadable(gui, 300));

    ChildProcess& listener = session.StartClient({"listen"});
    EXPECT_EQ(listener.ReadLine(), "connected to VKA-208 of IP=" + session.DspAddress() + " @ port=53125 ");
    for (int i = 0; i < 3; ++i) {
        std::string line = listener.ReadLine();
        EXPECT_EQ(line.rfind("dpnts: 200, tpwr=-45.500000 dBm, ppwr=-38.200000 dBm, ns=9, ts=", 0), 0u) << line;
        EXPECT_NE(line.find(", lat=37774929, lon=-122419416, day="), std::string::npos) << line;
    }
    // The GUI takes the instrument back: the records stop long before the listener's 99.
    // It says so and fails, so that a script can tell a short run from a whole one.
    start[3] = 8;
    SendDatagram(gui, start.data(), start.size());
    closesocket(gui);
    const std::string rest = listener.ReadToEnd(30000);
    EXPECT_NE(rest.find("Socket error\n"), std::string::npos) << rest;
    EXPECT_LT(std::count(rest.begin(), rest.end(), '\n'), 90);
    EXPECT_EQ(listener.Wait(5000), 1);

    client.CloseInput();
    EXPECT_EQ(client.Wait(5000), 0);
    EXPECT_FALSE(session.Dsp().Redirected());
}

// Truncated, foreign and stale datagrams around every answer change nothing.
TEST(ClientResults, MalformedDatagramsAreIgnored)
{
    ClientSession session;
    session.Dsp().SetReplyFilter([](std::vector<uint8_t> reply) {
        std::vector<uint8_t> truncated(reply.begin(), reply.begin() + 20);
        std::vector<uint8_t> overlong = reply; // announces more payload than it carries
        WriteU16(&overlong[30], uint16_t(ReadU16(&overlong[30]) + 1));
        std::vector<uint8_t> foreign = reply;
        foreign[0] = 0x55;
        std::vector<std::vector<uint8_t>> out = {truncated, overlong, foreign};
        if (reply[3] > 18) { // an answer to an older request, with another value
            std::vector<uint8_t> stale = reply;
            stale[1] = uint8_t(stale[1] - 1);
            WriteU32(&stale[32], 0xDEAD);
            out.push_back(stale);
        }
        out.push_back(reply);
        return out;
    });
    ChildProcess& client = session.StartClient();
    client.WriteInput("7,5,0,0\n4,0,0,0\n");
    client.CloseInput();
    auto lines = ClientSession::ReadAll(client);
    EXPECT_EQ(client.Wait(5000), 0);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Response code: hex=7, dec=7"), lines.end());
    EXPECT_EQ(Section(lines, "tid=0"), (std::vector<std::string>{"tid=0", "Results saved to results.txt"}));
}

// A result whose last fragment is lost is never taken: the client asks again and saves
// the complete one (the GSM burst trace, 1250 points, comes in two fragments).
TEST(ClientResults, ResultWithALostFragmentIsRequestedAgain)
{
    ClientSession session;
    bool dropped = false;
    session.Dsp().SetReplyFilter([&dropped](std::vector<uint8_t> reply) {
        if (!dropped && reply[3] == 11 && reply[28] == 2 && reply[29] == 1) {
            dropped = true;
            return std::vector<std::vector<uint8_t>>{};
        }
        return std::vector<std::vector<uint8_t>>{reply};
    });
    ChildProcess& client = session.StartClient();
    client.WriteInput("19,0,0,0\n3,0,0,0\n");
    client.CloseInput();
    auto lines = ClientSession::ReadAll(client);
    EXPECT_EQ(client.Wait(5000), 0);
    EXPECT_TRUE(dropped);
    int requests = 0;
    for (const auto& p : session.Commands())
        requests += p[1] == 3;
    EXPECT_EQ(requests, 2);
    std::ifstream in(session.Folder().File("results.txt"));
    int values = 0;
    for (double v; in >> v;)
        ++values;
    EXPECT_EQ(values, 1250);
}

// A DSP that keeps sending the first pieces of results that never complete holds no
// request past its deadline: each of the five requests gives up after its wait, and the
// results command answers 0 with nothing printed.
TEST(ClientResults, EndlessIncompleteResultsEndAtTheDeadline)
{
    ClientSession session;
    session.Dsp().SetIncompleteResultStream(true);
    std::atomic<int> pieces{0};
    session.Dsp().SetReplyFilter([&pieces](std::vector<uint8_t> reply) {
        pieces += reply[3] == 0 && reply[28] > 1;
        return std::vector<std::vector<uint8_t>>{reply};
    });
    ChildProcess& client = session.StartClient();
    ASSERT_TRUE(ClientSession::ReadUntil(client, "cmd,param1,param2,parm3:"));
    client.WriteInput("2,0,0,0\n");
    std::vector<std::string> lines;
    ASSERT_TRUE(ClientSession::ReadUntil(client, "Response code: hex=0, dec=0", &lines, 40000));
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("tid=", 0) == 0; }),
              0);
    int requests = 0;
    int64_t first = 0, last = 0;
    for (const auto& d : session.Dsp().Received()) {
        if (d.port == 53125 && d.bytes.size() == 168 && d.bytes[1] == 3) {
            first = requests++ == 0 ? d.atMs : first;
            last = d.atMs;
        }
    }
    EXPECT_EQ(requests, 5) << "a request is sent again only after the wait of the one before";
    EXPECT_GE(last - first, 4 * 4900);
    EXPECT_GT(pieces.load(), 1000) << "the pieces kept coming all the while";
    session.Dsp().SetIncompleteResultStream(false);
    client.CloseInput();
    EXPECT_EQ(client.Wait(5000), 0);
}
