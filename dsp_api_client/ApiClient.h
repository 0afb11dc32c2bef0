#pragma once
// The console client's session: its socket to the DSP, its own command packet, and what
// the DSP has told it (device information, GNSS, the last result).
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dsp_api_client/FragmentAssembler.h"
#include "platform/Sockets.h"

namespace api {

struct ApiLink {
    SOCKET socket = INVALID_SOCKET;
    uint8_t* packet = nullptr; // the client object's packet
    std::array<uint8_t, kMaxDatagram> receive{};
    FragmentAssembler results;
    std::array<uint8_t, 256> deviceInfo{};
    std::array<uint8_t, 32> gnss{};
    uint32_t iqPairsPerBlock = 0; // from reply 0xF2
    uint32_t recordWords = 0;     // from reply 0xF2: words of a stored spectrum recording
    // The silence that ends a streamed (2 s) or collected (3 s) capture; tests shorten it.
    int streamSilenceMs = 2000;
    int collectSilenceMs = 3000;
    // A file of the session (a capture, the saved trace, the polar pattern) could not be
    // written whole: the session ends with a failure status.
    bool fileWriteFailed = false;
};

// Where the client finds the DSP and how it binds its own side. The defaults are the
// instrument's; tests narrow them to a loopback address of their own.
struct ClientEnvironment {
    std::vector<uint32_t> hostAddresses; // network byte order; empty: ask the host
    uint32_t bindAddress = 0;            // network byte order; 0: any address
    // Reads the test overrides VKA_API_CLIENT_ADDRESSES ("a.b.c.d,...") and
    // VKA_API_CLIENT_BIND ("a.b.c.d").
    static ClientEnvironment FromProcess();
};

// The local IPv4 addresses of the host as its name resolves, at most 8, in order.
std::vector<uint32_t> LocalHostAddresses();

// A non-blocking UDP socket bound to the local port and connected to the DSP; -1 on failure.
SOCKET OpenClientSocket(uint32_t address, uint16_t remotePort, uint16_t localPort, uint32_t bindAddress = 0);

// Sends the records of a boot image file, `pauseMs` apart; 0 or an error code (messages
// on stdout).
int SendBootFile(const char* fileName, SOCKET socket, int pauseMs = 1);

// The result code of the answer in the link's receive buffer (a complete reply to the
// request): what it reports is stored in the link and the packet.
uint32_t TakeAnswer(ApiLink& link);

class ApiClient {
public:
    ApiClient();
    ~ApiClient();
    ApiClient(const ApiClient&) = delete;
    ApiClient& operator=(const ApiClient&) = delete;

    // Finds the DSP without booting it; null when none answers.
    static std::unique_ptr<ApiClient> Open(const ClientEnvironment& env);
    // Looks for the DSP at host byte 5 of every local network; with `boot` an unbooted
    // board is booted (and the search still ends without a link).
    static bool FindDsp(ApiLink& link, bool boot, const ClientEnvironment& env);
    // One acknowledged request: the result code of the answer, 0 when none came.
    static uint32_t Transact(ApiLink& link);
    static int BootDsp(ApiLink& link);
    static int BootHxt(ApiLink& link);

    // One complete result after a results request.
    static bool GetResults(ApiLink& link);
    // Waits for one complete result, at most `waitMs` ms from the call (made right after
    // the request went out), however many datagrams arrive meanwhile.
    static bool ReceiveResult(ApiLink& link, int waitMs = 5000);

    // The levels of the last trace result; empty when it has none.
    std::vector<float> DecodeTrace() const;
    // Saves the levels to results.txt, whole or not at all; false (said so, the earlier
    // file kept) when it could not be written.
    static bool SaveTrace(const std::vector<float>& values);
    bool PrintTabulated() const;

    // The console loop; returns at exit or end of input.
    void RunMenu(std::FILE* input);

    ApiLink& Link() { return link_; }
    uint8_t* Packet() { return packet_.data(); }

private:
    uint32_t RunCommand(int cmd, int p1, int p2, int p3, bool& exit);
    uint32_t StartMode(uint8_t mode);
    uint32_t SpanKhz() const;
    int SelectSpanIndex(int mhz) const;
    int SelectRbwCode(int spanMhz, int numerator, int denominator) const;
    uint32_t SelectWideSpan(int mhz, int rbw);
    uint32_t WaitForRedirectedResult();
    uint32_t CaptureIq();

    std::array<uint8_t, kPacketSize> packet_{};
    ApiLink link_;
};

// Listen mode: waits on port 53127 for the DSP and prints what it sends; exit code.
int ListenForDsp(const ClientEnvironment& env);

// Receives a raw capture whose first packet is in `first` and writes it to its file;
// true when a file was written. A file that could not be written whole is not left under
// the capture's name (an earlier capture stays), said so, and noted in the link.
bool CaptureToFile(ApiLink& link, const uint8_t* first, size_t length);

// The levels of a trace result of the given family (device-information byte 1).
std::vector<float> DecodeTraceValues(const uint8_t* result, const ResultInfo& info, uint8_t family);
// The tabulated print of a result; false when a file it writes (the direction finder's
// polar pattern) could not be written whole (said so, the earlier file kept).
bool PrintTabulatedResult(const uint8_t* result, const ResultInfo& info, uint8_t family);
void PrintCellInfo(const uint8_t* cells, size_t bytes, uint8_t type);
// The line of a spectrum record that listen mode follows (nothing for a short one).
void PrintListenRecord(const uint8_t* record, size_t bytes);

} // namespace api
