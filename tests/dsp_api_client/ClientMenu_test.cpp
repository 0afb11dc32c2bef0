// The numbered menu: what each input line sends to the DSP and what the client answers.
#include <gtest/gtest.h>

#include <functional>

#include "platform/ByteOrder.h"
#include "tests/dsp_api_client/ClientHarness.h"

namespace {
uint32_t SetupWord(const std::vector<uint8_t>& p, int word) { return ReadU32(&p[24 + 4 * size_t(word)]); }
uint32_t Settings(const std::vector<uint8_t>& p, int word) { return ReadU32(&p[4 + 4 * size_t(word)]); }

struct MenuCase {
    std::string line;
    int code;          // -1: nothing is sent
    int64_t argument;  // -1: not checked
    int mode;          // -1: not checked
    std::string response;
    std::function<void(const std::vector<uint8_t>&)> check;
};
} // namespace

TEST(ClientMenu, EachLineSendsItsCommand)
{
    const std::vector<MenuCase> cases = {
        {"0,1850000,0,0", 8, 1850000, -1, "hex=8, dec=8", nullptr},
        {"1,30,0,0", -1, -1, -1, "hex=abcd1236, dec=2882343478", nullptr},  // gain above 20 dB
        {"1,0,0,0", -1, -1, -1, "hex=abcd1236, dec=2882343478", nullptr},   // the gain it has
        {"1,-50,0,0", 9, 10, -1, "hex=9, dec=9", nullptr},
        {"7,16,0,0", 7, 16, -1, "hex=7, dec=7", nullptr},
        {"27,5,0,0", 41, 1, -1, "hex=29, dec=41", nullptr},
        {"28,13,0,0", 55, 5, -1, "hex=37, dec=55", nullptr},
        {"30,0,0,0", -1, -1, -1, "hex=abcd1236, dec=2882343478", nullptr}, // not redirected yet
        {"13,0,0,0", 1, -1, 6, "hex=1, dec=1",
         [](auto& p) {
             EXPECT_EQ(SetupWord(p, 2) >> 28, 1u);
             EXPECT_EQ(SetupWord(p, 3), 20000u);
         }},
        {"13,9,0,0", 1, -1, 6, "hex=1, dec=1", [](auto& p) { EXPECT_EQ(SetupWord(p, 2) >> 28, 7u); }},
        {"10,0,0,0", 1, -1, 3, "hex=1, dec=1", [](auto& p) { EXPECT_EQ((SetupWord(p, 2) >> 8) & 0x3FF, 4u); }},
        {"16,0,0,0", 1, -1, 8, "hex=1, dec=1", [](auto& p) { EXPECT_EQ(Settings(p, 0) >> 31, 1u); }},
        {"15,0,0,0", 1, -1, 8, "hex=1, dec=1", [](auto& p) { EXPECT_EQ(Settings(p, 0) >> 31, 0u); }},
        {"17,2,0,0", 1, -1, 9, "hex=1, dec=1", [](auto& p) { EXPECT_EQ(p[25], 2); }},
        {"20,0,0,0", 1, -1, 12, "hex=1, dec=1",
         [](auto& p) {
             EXPECT_EQ(p[44], 0);
             EXPECT_EQ(p[46], 6);
             EXPECT_EQ(ReadU32(&p[48]), 874200u);
             EXPECT_EQ(ReadU32(&p[68]), 1870000u);
         }},
        {"23,0,0,0", 1, -1, 12, "hex=1, dec=1",
         [](auto& p) {
             EXPECT_EQ(p[44], 3);
             EXPECT_EQ(p[46], 3);
             EXPECT_EQ(ReadU32(&p[48]), 2524950u);
         }},
        // 20 MHz is span index 3; an RBW of 100 kHz is code 6 (200 points over 20 MHz).
        {"8,20,100,1", 1, -1, 0, "hex=1, dec=1",
         [](auto& p) {
             EXPECT_EQ(SetupWord(p, 0) & 0x3F, 3u);
             EXPECT_EQ(SetupWord(p, 0) >> 28, 6u);
         }},
        // Above 100 MHz the wide spans: 200 MHz is wide index 0, 10 kHz its RBW code 5.
        {"8,200,10,0", 1, -1, 1, "hex=1, dec=1",
         [](auto& p) {
             EXPECT_EQ(SetupWord(p, 0) & 0x3F, 0x30u);
             EXPECT_EQ(SetupWord(p, 0) >> 28, 5u);
         }},
        {"8,20,1,0", -1, -1, -1, "hex=abcd1236, dec=2882343478", nullptr}, // RBW over zero
        {"5,0,0,0", 4, -1, -1, "hex=30d40, dec=200000", nullptr},          // the wide span, kHz
        {"32,10,7,0", 1, -1, 14, "hex=1, dec=1",
         [](auto& p) {
             EXPECT_EQ(SetupWord(p, 0) & 0xF, 4u);
             EXPECT_EQ(SetupWord(p, 1), 7u);
         }},
        {"77,0,0,0", 1, -1, 14, "hex=1, dec=1", nullptr}, // an unknown number sends the packet as it is
        {"-1,0,0,0", 0xF1, -1, -1, "hex=f1, dec=241", nullptr},
    };
    ClientSession session;
    ChildProcess& client = session.StartClient();
    std::string input;
    for (const auto& c : cases)
        input += c.line + "\n";
    input += "2,0,0,0\n"; // after the exit: never read
    ASSERT_TRUE(client.WriteInput(input));
    std::vector<std::string> lines = ClientSession::ReadAll(client);
    EXPECT_EQ(client.Wait(5000), 0);

    std::vector<std::string> responses;
    for (const auto& l : lines)
        if (l.rfind("Response code: ", 0) == 0)
            responses.push_back(l.substr(15));
    auto sent = session.Commands();
    ASSERT_FALSE(sent.empty());
    sent.erase(sent.begin()); // the probe that opened the session
    size_t next = 0;
    ASSERT_EQ(responses.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const MenuCase& c = cases[i];
        SCOPED_TRACE(c.line);
        EXPECT_EQ(responses[i], c.response);
        if (c.code < 0)
            continue;
        ASSERT_LT(next, sent.size());
        const auto& p = sent[next++];
        EXPECT_EQ(p[1], c.code);
        if (c.argument >= 0) {
            EXPECT_EQ(ReadU32(&p[152]), uint32_t(c.argument));
        }
        if (c.mode >= 0) {
            EXPECT_EQ(p[2], c.mode);
        }
        if (c.check)
            c.check(p);
    }
    EXPECT_EQ(next, sent.size()); // nothing else went out
    EXPECT_NE(std::find(lines.begin(), lines.end(), "wix: 0, 5"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Invalid command. Call DSP_API_redirect_DSP_results_and_turn_off_VKA_GUI() first"),
              lines.end());
}

// The menu as printed before every input, and lines that are not four numbers: each is
// answered once and sends nothing; a number too large for an int is named as such, apart
// from a wrong count of numbers; an empty or blank line brings the prompt back; the end of
// input ends the session as the exit command does.
TEST(ClientMenu, BadInputIsRefusedAndTheEndOfInputEndsTheSession)
{
    ClientSession session;
    ChildProcess& client = session.StartClient();
    ASSERT_TRUE(client.WriteInput("abc\n\n   \n1,2\n99999999999,0,0,0\n7,1,2,3,4\n0,0,0, -2147483649\n"
                                  "0,2147483648\n7 , 3 , 0 , 0\n"));
    client.CloseInput();
    std::vector<std::string> lines = ClientSession::ReadAll(client);
    EXPECT_EQ(client.Wait(5000), 0);

    const std::string prompt = "cmd,param1,param2,parm3:";
    const std::vector<std::string> menu = {
        "",
        "Cmd list:",
        "0=>Set Fc_KHz; 1=>Set gain",
        "2,Get tabulated results; 3=>Get plotting results; 4=>Get complete results",
        "5=>Get_span_KHz; 6=>Get GPS info.",
        "7=>Set_AVG;",
        "8=>RTSA, 9=>DPX, 10=>Block_DPX, 11=>Spectrogram",
        "12=>TDSA, 13=>ACP, 14=>PhaseNoise",
        "15=>FDD_LTE, 16=>TDD_LTE, 17=>5GNR, 18=>NB-IoT, 19=>GSM",
        "20=>FD-LTE-MCH_scan, 21=>TD-LTE-MCH_scan, 22=>15kHz_sc_5G_MCH_scan, 23=>30kHz_sc_5G_MCH_scan",
        "24=>MCH_SA_recording, 25=>LTE Blind Scan",
        "26=>Turn GPS on or off",
        "27=>Turn Compass on or off",
        "28=>Set the directional antenna switch address,addr0-7",
        "29=>Redirect DSP results to API continuously and turn off VKA-GUI",
        "30=>Just get one instance of the continuous DSP results",
        "31=>Capture IQ data",
        "32=>Start MADF, Multi-Antenna-Direction-Finding test",
        "-1=>Exit",
        "",
        prompt,
    };
    std::vector<std::string> expected;
    auto answer = [&](std::initializer_list<std::string> text) {
        expected.insert(expected.end(), menu.begin(), menu.end());
        expected.insert(expected.end(), text);
    };
    answer({"Must enter 4 arguments", ""});                           // abc
    answer({prompt, prompt, "Must enter 4 arguments", ""});           // two blank lines, then 1,2
    answer({"Number out of range: 99999999999", ""});
    answer({"Must enter 4 arguments", ""});                           // five numbers
    answer({"Number out of range: -2147483649", ""});
    answer({"Number out of range: 2147483648", ""});                  // the range comes before the count
    answer({"Response code: hex=7, dec=7", ""});
    answer({"Response code: hex=f1, dec=241", ""});
    EXPECT_EQ(lines, expected);

    auto sent = session.Commands();
    ASSERT_EQ(sent.size(), 3u); // the probe, the averaging, the exit
    EXPECT_EQ(sent[1][1], 7);
    EXPECT_EQ(ReadU32(&sent[1][152]), 3u);
    EXPECT_EQ(sent[2][1], 0xF1);
}
