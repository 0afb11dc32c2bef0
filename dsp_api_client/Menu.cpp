// The numbered command menu: one line of four integers becomes one command packet.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "dsp_api_client/ApiClient.h"
#include "dsp_api_client/MenuInput.h"
#include "platform/Clock.h"

namespace api {
namespace {
// Tested against the byte the device information holds at this offset. A param1 above the
// resulting limit is handed to SelectWideSpan instead of the real-time span setup.
constexpr size_t kWideLimitFlag = 52; // device information: nonzero when real-time spans reach 100 MHz, else 60
// Written whole into setup word 3 by the ACP command (13).
constexpr uint32_t kAcpSpacingKhz = 20000;
// Each poll waits up to 10 ms, so WaitForRedirectedResult gives up after about 10 seconds.
constexpr int kRedirectSteps = 1000;       // 10 ms each
// After about 2 seconds without a result, a warning is printed once and polling continues to the
// end.
constexpr int kRedirectWarningStep = 200;
// Used as a millisecond budget measured from after the capture request was sent, not as a count of
// polls.
constexpr int kCapturePolls = 10000;       // 1 ms each

// Channel-list setup bytes (packet offsets).
constexpr size_t kListTechnology = 44;
// The count byte sits just before the threshold byte at 47, and the channel words start at 48.
constexpr size_t kListCount = 46;
constexpr size_t kListChannels = 48;
constexpr size_t kRecordThreshold = 47;

void PrintPrompt() { std::printf("cmd,param1,param2,parm3:\n"); }

void PrintMenu()
{
    std::printf("\nCmd list:\n");
    std::printf("0=>Set Fc_KHz; 1=>Set gain\n");
    std::printf("2,Get tabulated results; 3=>Get plotting results; 4=>Get complete results\n");
    std::printf("5=>Get_span_KHz; 6=>Get GPS info.\n");
    std::printf("7=>Set_AVG;\n");
    std::printf("8=>RTSA, 9=>DPX, 10=>Block_DPX, 11=>Spectrogram\n");
    std::printf("12=>TDSA, 13=>ACP, 14=>PhaseNoise\n");
    std::printf("15=>FDD_LTE, 16=>TDD_LTE, 17=>5GNR, 18=>NB-IoT, 19=>GSM\n");
    std::printf("20=>FD-LTE-MCH_scan, 21=>TD-LTE-MCH_scan, 22=>15kHz_sc_5G_MCH_scan, 23=>30kHz_sc_5G_MCH_scan\n");
    std::printf("24=>MCH_SA_recording, 25=>LTE Blind Scan\n");
    std::printf("26=>Turn GPS on or off\n");
    std::printf("27=>Turn Compass on or off\n");
    std::printf("28=>Set the directional antenna switch address,addr0-7\n");
    std::printf("29=>Redirect DSP results to API continuously and turn off VKA-GUI\n");
    std::printf("30=>Just get one instance of the continuous DSP results\n");
    std::printf("31=>Capture IQ data\n");
    std::printf("32=>Start MADF, Multi-Antenna-Direction-Finding test\n");
    std::printf("-1=>Exit\n\n");
    PrintPrompt();
}

// Writes the technology byte and the channel count, then each frequency as a u32 at 48, 52, 56 and
// so on. Six channels, as in command 20, fill bytes 48 to 71. The count is cut to one byte, so
// lists must stay short.
void SetChannelList(uint8_t* p, uint8_t technology, std::initializer_list<uint32_t> channelsKhz)
{
    p[kListTechnology] = technology;
    p[kListCount] = uint8_t(channelsKhz.size());
    size_t k = 0;
    for (uint32_t khz : channelsKhz)
        WriteU32(p + kListChannels + 4 * k++, khz);
}

} // namespace

// Sends packet_ exactly as it stands, with the start code and the mode byte. Callers therefore set
// their setup bits before calling, and those bits persist in packet_ for later commands.
uint32_t ApiClient::StartMode(uint8_t mode)
{
    packet_[kCode] = 1;
    packet_[kMode] = mode;
    return Transact(link_);
}

// Returns 1 at the first poll whose result decodes to a non-empty trace. Results that decode empty
// are skipped like silence. Returns 0 after all 1000 polls.
uint32_t ApiClient::WaitForRedirectedResult()
{
    for (int step = 0; step < kRedirectSteps; ++step) {
        if (ReceiveResult(link_, 10) && !DecodeTrace().empty()) {
            std::printf("Results obtained, but change this to your handling.....\n");
            return 1;
        }
        if (step + 1 == kRedirectWarningStep)
            std::printf("Something went wrong, no results\n");
    }
    return 0;
}

uint32_t ApiClient::CaptureIq()
{
    packet_[kCode] = 44;
    // A send or exchange that fails ends the capture before any waiting.
    if (Transact(link_) == 0) {
        std::printf("Send failed\n");
        return 0;
    }
    const int64_t deadline = SteadyMilliseconds() + kCapturePolls;
    while (SteadyMilliseconds() < deadline) {
        int got = ReceiveDatagram(link_.socket, link_.receive.data(), link_.receive.size());
        // Datagrams that do not start with the raw marker are read and dropped. Only the first raw
        // one is passed to CaptureToFile.
        if (got > 0 && link_.receive[0] == kRawMarker)
            return CaptureToFile(link_, link_.receive.data(), size_t(got)) ? 1 : 0;
        // Sleeps only when nothing arrived, so a burst of queued datagrams is drained without
        // waiting.
        if (got <= 0)
            WaitReadable(link_.socket, 1);
    }
    return 0;
}

// Turns one menu line into edits of the persistent packet_ followed by one exchange. Fields set by
// one command stay for later ones. The return value is shown as the response code. kRefused marks
// input rejected before anything is sent.
uint32_t ApiClient::RunCommand(int cmd, int p1, int p2, int p3, bool& exit)
{
    uint8_t* p = packet_.data();
    // The argument is written before the code, and both go out in the same Transact.
    auto command = [&](uint8_t code, uint32_t argument) {
        WriteU32(p + kArgument, argument);
        p[kCode] = code;
        return Transact(link_);
    };
    // Read-modify-write of a bit field: only the bits from shift to shift+width-1 of the setup
    // word change.
    auto setSetupBits = [&](int word, int shift, int width, uint32_t value) {
        SetSetupWord(p, word, WithBits(SetupWord(p, word), shift, width, value));
    };
    switch (cmd) {
    case 0: return command(8, uint32_t(p1));
    case 1: {
        // The gain is held at bits 9 to 15 of settings word 0 with an offset of 60, so a raw 70
        // means 10. A request of -50 is sent as 10.
        const int current = int(Bits(SettingsWord(p, 0), 9, 7)) - 60;
        if (p1 < -50 || p1 > 20 || p1 == current)
            return kRefused;
        return command(9, uint32_t(p1 + 60));
    }
    case 2:
    case 3:
    // Command 2 prints the table only, 3 saves the trace only, and 4 does both. The response is
    // always 0, and failures show only in link_.fileWriteFailed.
    case 4:
        // A result file that could not be written whole fails the session, as a failed
        // capture does.
        if (GetResults(link_)) {
            if (cmd != 3 && !PrintTabulated())
                link_.fileWriteFailed = true;
            if (cmd != 2)
                if (std::vector<float> values = DecodeTrace(); !values.empty() && !SaveTrace(values))
                    link_.fileWriteFailed = true;
        }
        return 0;
    case 5:
        p[kCode] = 4;
        Transact(link_);
        // The span is read back after the exchange, and that span is what is returned, not the
        // exchange's response.
        return SpanKhz();
    case 6: {
        p[kCode] = 0xF0;
        const uint32_t r = Transact(link_);
        // Only a response of 3 carries the satellite and compass fields that are printed.
        if (r == 3) {
            const uint8_t* g = link_.gnss.data();
            // Latitude and longitude are scaled by 1e6, so a raw 31234567 prints as 31.234567.
            std::printf("nsats=%d, UTC_time: %u ms, lat=%.6f, lon=%.6f \n", int(g[16]), ReadU32(g + 12),
                        ReadI32(g) / 1e6, ReadI32(g + 4) / 1e6);
            float pitch, roll, heading;
            // The three compass angles arrive as raw IEEE float bits in u32 words. memcpy
            // reinterprets them without breaking aliasing rules.
            uint32_t bits[3] = {ReadU32(g + 20), ReadU32(g + 24), ReadU32(g + 28)};
            std::memcpy(&pitch, &bits[0], 4);
            std::memcpy(&roll, &bits[1], 4);
            std::memcpy(&heading, &bits[2], 4);
            // A heading of 400 or more suppresses the whole compass line, pitch and roll included.
            if (heading < 400.0f)
                std::printf("Compass info, pitch=%f, heading=%f, roll=%f\n", double(pitch), double(heading),
                            double(roll));
        }
        return r;
    }
    case 7: return command(7, uint32_t(p1));
    case 8: {
        const int wideLimit = link_.deviceInfo[kWideLimitFlag] != 0 ? 100 : 60;
        if (p1 > wideLimit)
            return SelectWideSpan(p1, p2);
        if (p3 == 0)
            return kRefused; // an RBW with a zero denominator has no value
        // The span index goes in bits 0 to 3, bits 4 and 5 are cleared, and the RBW code goes in
        // bits 28 to 31 of setup word 0.
        setSetupBits(0, 0, 4, uint32_t(SelectSpanIndex(p1)));
        setSetupBits(0, 4, 2, 0);
        setSetupBits(0, 28, 4, uint32_t(SelectRbwCode(p1, p2, p3)));
        return StartMode(0);
    }
    case 9:
        // DPX forces the RBW field in bits 28 to 31 to 1, and that value stays for later commands.
        setSetupBits(0, 28, 4, 1);
        return StartMode(2);
    case 10:
        setSetupBits(2, 8, 10, 4); // blocks of 40 ms
        return StartMode(3);
    case 11: return StartMode(4);
    case 12:
        SetSetupWord(p, 2, 0x0FA00000u); // time span and step of the time-domain analysis
        return StartMode(5);
    case 13:
        // param1 is clamped to 1 to 7 before going into the top four bits, so 0 sends 1 and 9
        // sends 7.
        setSetupBits(2, 28, 4, uint32_t(std::clamp(p1, 1, 7)));
        SetSetupWord(p, 3, kAcpSpacingKhz);
        return StartMode(6);
    case 14: return StartMode(7);
    case 15:
    case 16:
        // Both LTE commands use mode 8. Bit 31 of settings word 0 is 1 for command 16 and 0 for
        // command 15.
        SetSettingsWord(p, 0, WithBits(SettingsWord(p, 0), 31, 1, cmd == 16));
        return StartMode(8);
    case 17: {
        // Compares the low 28 bits of settings word 1 with 2400000. A param1 from 0 to 5 is used
        // as given. Otherwise the byte becomes 3 at or above the threshold and 0 below it, so -1
        // with 3500000 gives 3.
        const bool high = Bits(SettingsWord(p, 1), 0, 28) >= 2400000;
        p[kSetup + 1] = uint8_t(p1 >= 0 && p1 <= 5 ? p1 : (high ? 3 : 0));
        return StartMode(9);
    }
    case 18: return StartMode(10);
    case 19: return StartMode(11);
    // Commands 20 to 23 all use mode 12 and differ only in the technology byte (0 to 3) and the
    // fixed channel list.
    case 20: SetChannelList(p, 0, {874200, 939000, 954000, 1815000, 1850000, 1870000}); return StartMode(12);
    case 21: SetChannelList(p, 1, {1895000, 2604800, 2624600, 2644400}); return StartMode(12);
    case 22: SetChannelList(p, 2, {763250, 873750}); return StartMode(12);
    case 23: SetChannelList(p, 3, {2524950, 3408960, 3509760}); return StartMode(12);
    case 24:
        SetChannelList(p, 0, {950000, 1600000, 2450000});
        // param1 1..8 takes the recording parameters: averaging 2^param1, the trigger
        // threshold param2 dB and the minimum interval param3 ms (at most 300).
        if (p1 > 0 && p1 < 9) {
            // param1 1 to 8 is stored as 0 to 7 in bits 25 to 27 of setup word 2. Outside that
            // range, the earlier recording fields are kept.
            setSetupBits(2, 25, 3, uint32_t(p1 - 1));
            p[kRecordThreshold] = uint8_t(std::clamp(p2, 1, 100));
            SetSetupWord(p, 4, uint32_t(std::clamp(p3, 1, 300)));
        }
        return StartMode(15);
    case 25:
        p[kSetup + 1] = 0; // a new scan
        return StartMode(13);
    case 26: {
        SYSTEMTIME t{};
        GetSystemTime(&t);
        std::printf("UTC Time %u-%u-%u-%u-%u (year-month-day-hour-min)\n", t.wYear, t.wMonth, t.wDay, t.wHour,
                    t.wMinute);
        // The second goes in bits 0 to 5, the minute in 6 to 11, the hour in 12 to 16, the day in
        // 17 to 21, the month in 22 to 25, and the year minus 2000 from bit 26. Minute 30 and
        // second 15 alone give 1935.
        const uint32_t packed = (uint32_t(t.wYear - 2000) << 26) | (uint32_t(t.wMonth) << 22) |
                                (uint32_t(t.wDay) << 17) | (uint32_t(t.wHour) << 12) | (uint32_t(t.wMinute) << 6) |
                                t.wSecond;
        return command(16, packed);
    }
    // Any nonzero param1 turns the unit on.
    case 27: return command(41, p1 != 0 ? 1 : 0);
    // Only the low three bits are kept, so 9 selects address 1.
    case 28: return command(55, uint32_t(p1) & 7);
    case 29:
        // Two exchanges go out in order. The response of the first is dropped, and only the
        // second's is returned.
        p[kCode] = 46;
        Transact(link_);
        p[kCode] = 236;
        return Transact(link_);
    case 30:
        // Redirection is the instrument's state, echoed in w4 bit 28 by every answer.
        if (Bits(SettingsWord(p, 4), 28, 1) == 0) {
            std::printf("Invalid command. Call DSP_API_redirect_DSP_results_and_turn_off_VKA_GUI() first\n");
            return kRefused;
        }
        return WaitForRedirectedResult();
    case 31: return CaptureIq();
    case 32:
        setSetupBits(0, 0, 4, uint32_t(SelectSpanIndex(p1)));
        SetSetupWord(p, 1, uint32_t(p2));
        return StartMode(14);
    case -1:
        // exit is set before the send, so the menu ends even when the final exchange fails.
        exit = true;
        p[kCode] = 0xF1;
        return Transact(link_);
    // An unknown command number still sends packet_ with whatever fields earlier commands left in
    // it.
    default: return Transact(link_); // the packet as it stands
    }
}

void ApiClient::RunMenu(std::FILE* input)
{
    // Each round shows the full menu, reads until a non-blank line or end of input, and reports
    // parse errors without sending anything.
    for (bool exit = false; !exit;) {
        PrintMenu();
        // Zeroed every round, so input that ends, turned into command -1, carries zero parameters.
        int v[4] = {};
        std::string number;
        MenuInput read;
        // An empty line (Enter alone) asks again with the prompt, without the whole menu.
        while ((read = ReadMenuLine(input, v, &number)) == MenuInput::Empty)
            PrintPrompt();
        if (read == MenuInput::NotFourNumbers) {
            std::printf("Must enter 4 arguments\n\n");
            continue;
        }
        if (read == MenuInput::NumberOutOfRange) {
            std::printf("Number out of range: %s\n\n", number.c_str());
            continue;
        }
        if (read == MenuInput::End)
            v[0] = -1; // the end of input ends the session as the exit command does
        const uint32_t response = RunCommand(v[0], v[1], v[2], v[3], exit);
        std::printf("Response code: hex=%x, dec=%u\n\n", response, response);
    }
}

} // namespace api
