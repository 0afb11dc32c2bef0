// Starting the console client: finding the DSP, booting it, and the start's exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/ByteOrder.h"
#include "sim/BootImage.h"
#include "tests/dsp_api_client/ClientHarness.h"

namespace {
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}
} // namespace

// The client tries host byte 5 of each host network in order and opens the first DSP
// that answers its probe with device information.
TEST(ClientStart, FindsTheDspAtHostByteFiveOfTheSecondNetwork)
{
    ClientSession session;
    // A first network without a DSP (the loopback network 127.255.254.0/24 is ours alone).
    ChildProcess& client = session.StartClient({}, "127.255.254.7," + session.HostAddress());
    ASSERT_TRUE(ClientSession::ReadUntil(client, "cmd,param1,param2,parm3:"));
    auto commands = session.Commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0][1], 4);  // the probe
    // Sequence 0 went to the first network, where nothing answered.
    EXPECT_EQ(commands[0][3], 1);
    client.CloseInput();
    EXPECT_EQ(client.Wait(5000), 0);
}

// A DSP without its program: the client says so, boots it from "RF_DSP.bin" over the boot
// port with records padded to 64 bytes, starts the spectrum mode and opens the API.
TEST(ClientStart, BootsAnUnbootedDspAndConnects)
{
    sim::SimOptions options;
    options.booted = false;
    ClientSession session(options);
    WriteFile(session.Folder().File("RF_DSP.bin"), sim::MakeBootImageFile(3, 40, 7));
    ChildProcess& client = session.StartClient();
    std::vector<std::string> lines;
    ASSERT_TRUE(ClientSession::ReadUntil(client, "cmd,param1,param2,parm3:", &lines));
    const std::vector<std::string> expected = {
        "No connection to DSP, try booting DSP first", "Sending packet seq: 0", "Sending packet seq: 1",
        "Sending packet seq: 2", "All boot packets sent.", "Trying the API connection again", ""};
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + long(expected.size())), expected);
    EXPECT_TRUE(session.Dsp().Booted());

    std::vector<std::vector<uint8_t>> records;
    for (const auto& d : session.Dsp().Received())
        if (d.port == 53124 && d.bytes[0] == 0xB0)
            records.push_back(d.bytes);
    ASSERT_EQ(records.size(), 3u);
    for (const auto& r : records)
        EXPECT_EQ(r.size(), 64u);

    // The start packet of the spectrum board, on the boot port.
    auto boot = session.Commands(53124);
    ASSERT_EQ(boot.size(), 2u);
    EXPECT_EQ(boot[0][1], 4);
    const uint8_t* start = boot[1].data();
    EXPECT_EQ(start[1], 1);
    EXPECT_EQ(start[2], 0);
    EXPECT_EQ(ReadU32(start + 152), 0x20250716u);
    const uint32_t w0 = ReadU32(start + 4);
    EXPECT_EQ(w0 & 0x1FF, 10u);           // averaging
    EXPECT_EQ((w0 >> 9) & 0x7F, 60u);     // gain code
    EXPECT_EQ((w0 >> 16) & 0x1F, 20u);    // digital gain
    EXPECT_EQ(ReadU32(start + 8) & 0x0FFFFFFF, 950000u);
    EXPECT_EQ((ReadU32(start + 12) >> 14) & 0x1FF, 0x1FFu);
    const uint32_t w3Bits = 0x3F0u | (1u << 10) | (1u << 11) | (1u << 30);
    EXPECT_EQ(ReadU32(start + 16) & w3Bits, 1u << 10);
    const uint32_t w4Set = (1u << 6) | (1u << 8) | (1u << 19) | (1u << 21);
    const uint32_t w4Cleared = (1u << 4) | (1u << 5) | (1u << 7) | (1u << 9) | (1u << 16) | (1u << 18) | (1u << 20);
    EXPECT_EQ(ReadU32(start + 20) & (w4Set | w4Cleared), w4Set);
    EXPECT_EQ(ReadU32(start + 24) >> 28, 4u); // RBW code
    EXPECT_EQ(ReadU32(start + 24) & 0xF, 0u); // span index

    auto api = session.Commands();
    ASSERT_FALSE(api.empty());
    EXPECT_EQ(api.back()[1], 4); // the second probe found the running program
    client.CloseInput();
    EXPECT_EQ(client.Wait(5000), 0);
}

// The ultrasonic board is booted from "HXT_DSP.bin" and started in its mode 1.
TEST(ClientStart, BootsAnUnbootedHxtBoard)
{
    sim::SimOptions options;
    options.booted = false;
    options.variant = 1;
    ClientSession session(options);
    WriteFile(session.Folder().File("HXT_DSP.bin"), sim::MakeBootImageFile(2, 128, 3));
    ChildProcess& client = session.StartClient();
    ASSERT_TRUE(ClientSession::ReadUntil(client, "cmd,param1,param2,parm3:"));
    EXPECT_TRUE(session.Dsp().Booted());
    auto boot = session.Commands(53124);
    ASSERT_EQ(boot.size(), 2u);
    const uint8_t* start = boot[1].data();
    EXPECT_EQ(start[1], 1);
    EXPECT_EQ(start[2], 1);
    EXPECT_EQ(ReadU32(start + 152), 0x20250716u);
    EXPECT_EQ(ReadU32(start + 4) & ~0x079F0000u, 0x9000460Au);
    EXPECT_EQ(ReadU32(start + 8) & 0x7F000000u, 0x3F000000u);
    EXPECT_EQ(start[25], 0);
    EXPECT_EQ(ReadU16(start + 26), 5000u);
    EXPECT_EQ(ReadU32(start + 28), 0x00640000u);
}

// Without an image the boot fails, the second search finds nothing and the program ends
// with exit code 1; so it does when no DSP answers at all.
TEST(ClientStart, EndsWithAnErrorWhenTheDspCannotBeReached)
{
    struct Case {
        const char* name;
        bool imageMissing;
        bool silent;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"image missing", true, false,
         {"No connection to DSP, try booting DSP first", "DSP file missing", "Trying the API connection again",
          "DSP_API resource open error"}},
        {"silent DSP", false, true,
         {"No connection to DSP, try booting DSP first", "Trying the API connection again",
          "DSP_API resource open error"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimOptions options;
        options.booted = false;
        ClientSession session(options);
        session.Dsp().SetSilent(c.silent);
        ChildProcess& client = session.StartClient();
        EXPECT_EQ(ClientSession::ReadAll(client), c.expected);
        EXPECT_EQ(client.Wait(5000), 1);
    }
}

// A DSP that answers only the fourth copy of the probe: the client resends the same
// packet (same sequence) until the answer comes.
TEST(ClientStart, ResendsTheSameRequestUntilTheDspAnswers)
{
    ClientSession session;
    session.Dsp().AnswerOnlySend(4);
    ChildProcess& client = session.StartClient();
    ASSERT_TRUE(ClientSession::ReadUntil(client, "cmd,param1,param2,parm3:"));
    std::vector<std::vector<uint8_t>> copies;
    for (const auto& d : session.Dsp().Received())
        if (d.port == 53125)
            copies.push_back(d.bytes);
    ASSERT_EQ(copies.size(), 4u);
    for (const auto& c : copies)
        EXPECT_EQ(c, copies[0]);
}
