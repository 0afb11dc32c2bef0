/*
 * Locates the DSP on the network and opens a socket to it that has completed a handshake.
 * ConnectDsp tries the configured address alone, or, when its first three bytes are zero, the
 * configured host byte on each local address. An optional ping checks a retried address first, and
 * a shared cancel flag cuts the search, ping and handshake short. DspConnection keeps the socket
 * and the last address tried, which ReopenDspConnection reuses.
 */
#include "app/DspDiscovery.h"
#include "core/InstrumentVariant.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "core/DspLink.h"
#include "platform/Clock.h"

extern char** environ;

namespace {
constexpr size_t kMaxLocalAddresses = 8;
std::mutex g_testMutex;
// When set, it replaces the host-name lookup; it is read and written only under g_testMutex.
std::optional<std::vector<uint32_t>> g_testAddresses;

std::string DottedAddress(uint32_t a)
{
    char text[20];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", a & 0xFF, (a >> 8) & 0xFF, (a >> 16) & 0xFF, a >> 24);
    return text;
}
} // namespace

void SetLocalAddressesForTesting(std::optional<std::vector<uint32_t>> addresses)
{
    std::lock_guard lock(g_testMutex);
    g_testAddresses = std::move(addresses);
}

std::vector<uint32_t> LocalIPv4Addresses()
{
    {
        std::lock_guard lock(g_testMutex);
        if (g_testAddresses)
            return *g_testAddresses;
    }
    std::vector<uint32_t> out;
    char host[HOST_NAME_MAX + 1] = {};
    // The buffer is zeroed and one byte is held back, so the name stays terminated even when
    // truncated.
    if (gethostname(host, sizeof host - 1) != 0)
        return out;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0)
        return out;
    for (addrinfo* a = found; a != nullptr && out.size() < kMaxLocalAddresses; a = a->ai_next)
        out.push_back(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return out;
}

int PingAddress(uint32_t address, const std::atomic<bool>* cancel)
{
    // A count and a deadline, so that it ends; started without a shell.
    std::string target = DottedAddress(address);
    char ping[] = "ping", count[] = "-c", one[] = "1", wait[] = "-W", seconds[] = "2";
    char* argv[] = {ping, count, one, wait, seconds, target.data(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "ping", nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    // Looked after often enough that a closing window does not wait for its deadline.
    constexpr DWORD kCancelLookMs = 20;
    for (;;) {
        // Without a cancel flag the wait blocks; with one it polls, sleeping between looks.
        const pid_t ended = waitpid(pid, &status, cancel != nullptr ? WNOHANG : 0);
        if (ended == pid)
            break;
        if (ended < 0)
            return -1;
        if (cancel->load()) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        Sleep(kCancelLookMs);
    }
    // A ping ended by a signal counts as exit status 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

DspConnection::~DspConnection() { Close(); }

void DspConnection::Close()
{
    if (socket != INVALID_SOCKET)
        closesocket(socket);
    // Resetting the handle makes a second Close, such as the destructor's after an explicit one,
    // do nothing.
    socket = INVALID_SOCKET;
}

int ReopenDspConnection(DspConnection& c, int guiType, const std::atomic<bool>* cancel)
{
    c.Close();
    c.socket = OpenDspSocket(c.lastAddress, c.port, c.localPort);
    if (c.socket == INVALID_SOCKET)
        return -1;
    return SendTimeSync(c.sequence, guiType, c.socket, cancel);
}

int ConnectDsp(DspConnection& c, uint32_t configuredAddress, int guiType, bool retry)
{
    // Only a ping that could not run or was cancelled stops the retry; a ping that got no reply
    // still lets the handshake be tried.
    if (retry && c.ping && c.ping(c.lastAddress) < 0)
        return 0;
    auto tryAddress = [&](uint32_t address) {
        c.lastAddress = address;
        c.Close();
        c.socket = OpenDspSocket(address, c.port, c.localPort);
        if (c.socket == INVALID_SOCKET)
            return -1;
        return SendTimeSync(c.sequence, guiType, c.socket, c.cancel);
    };
    if ((configuredAddress & 0x00FFFFFFu) != 0)
        return tryAddress(configuredAddress);
    int result = 0;
    for (uint32_t local : LocalIPv4Addresses()) {
        if (c.Cancelled())
            return 0;
        result = tryAddress((local & 0x00FFFFFFu) | (configuredAddress & 0xFF000000u));
        if (result > 0)
            break;
    }
    return result;
}

uint8_t VariantOfHandshake(int code)
{
    // The top bit is ignored, so 0x82 names the same variant as 2.
    switch (code & 0x7F) {
    case 2:
    case 4: return InstrumentVariant::kHxt;
    case 3:
    case 5: return InstrumentVariant::kVka;
    case 6:
    case 7: return InstrumentVariant::kPeb;
    default: return 0;
    }
}
