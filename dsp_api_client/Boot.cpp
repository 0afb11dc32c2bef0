// Booting an unbooted DSP board from its image file, then starting its first mode.
#include <cerrno>
#include <cstdio>
#include <vector>

#include "dsp_api_client/ApiClient.h"
#include "platform/Clock.h"

namespace api {
namespace {
// A shorter record is sent padded with zeros to this size. A 40-byte record goes out as 64 bytes.
constexpr size_t kMinBootDatagram = 64;
constexpr uint32_t kStartArgument = 0x20250716;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Reads a record's two-byte length through ReadU16. It returns false at end of file or on a short
// read.
bool ReadLength(std::FILE* f, uint16_t& n)
{
    uint8_t b[2];
    if (std::fread(b, 1, 2, f) != 2)
        return false;
    n = ReadU16(b);
    return true;
}

// Shared by both boot sequences. It sets only the mode, command code 1 and the start argument, and
// leaves every other packet byte as it was.
void StartPacketCommon(uint8_t* p, uint8_t mode)
{
    p[kMode] = mode;
    p[kCode] = 1;
    WriteU32(p + kArgument, kStartArgument);
}
} // namespace

int SendBootFile(const char* fileName, SOCKET socket, int pauseMs)
{
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(fileName, "rb"));
    if (!f) {
        std::printf("DSP file missing\n");
        return 2;
    }
    uint16_t n = 0;
    if (!ReadLength(f.get(), n)) {
        std::printf("File Empty\n");
        return 3;
    }
    std::vector<uint8_t> record;
    // The file is a run of length-prefixed records. A length of 4 or less, or one above
    // kMaxDatagram, ends sending with success, just as end of file does.
    while (n > 4 && n <= kMaxDatagram) {
        record.assign(std::max<size_t>(n, kMinBootDatagram), 0);
        if (std::fread(record.data(), 1, n, f.get()) != n) {
            std::printf("Reading lenth error\n");
            return 4;
        }
        // Checked only after the record has been read, so a bad length still consumes its bytes
        // before returning 6.
        if (n % 4 != 0) {
            std::printf("Packet Len not M4: %d\n", int(n));
            return 6;
        }
        if (!SendDatagram(socket, record.data(), record.size())) {
            std::printf("send failed (%d)\n", errno);
            return 5;
        }
        // Byte 3 of each record is printed as its sequence number.
        std::printf("Sending packet seq: %u\n", unsigned(record[3]));
        if (pauseMs > 0)
            Sleep(DWORD(pauseMs));
        // A file that ends right after a record ends sending normally.
        if (!ReadLength(f.get(), n))
            break;
    }
    std::printf("All boot packets sent.\n");
    return 0;
}

int ApiClient::BootDsp(ApiLink& link)
{
    int result = SendBootFile("RF_DSP.bin", link.socket);
    if (result != 0)
        return result;
    uint8_t* p = link.packet;
    StartPacketCommon(p, 0);
    // Each settings word is read, masked and written back, so only the bits the masks clear or set
    // change. The rest keep what the link's packet held.
    SetSettingsWord(p, 0, (SettingsWord(p, 0) & 0xFA000000u) | 0x0014780Au);
    SetSettingsWord(p, 1, (SettingsWord(p, 1) & 0xF0000000u) | 0x000E7EF0u);
    SetSettingsWord(p, 2, SettingsWord(p, 2) | (0x1FFu << 14));
    SetSettingsWord(p, 3, (SettingsWord(p, 3) & ~(0x3F0u | (1u << 11) | (1u << 30))) | (1u << 10));
    const uint32_t w4Clear = (1u << 4) | (1u << 5) | (1u << 7) | (1u << 9) | (1u << 16) | (1u << 18) | (1u << 20);
    const uint32_t w4Set = (1u << 6) | (1u << 8) | (1u << 19) | (1u << 21);
    SetSettingsWord(p, 4, (SettingsWord(p, 4) & ~w4Clear) | w4Set);
    SetSetupWord(p, 0, (SetupWord(p, 0) & 0x0FFFFE20u) | 0x40000000u);
    // The answer is not checked: BootDsp returns 0 once the file is sent.
    Transact(link);
    return 0;
}

int ApiClient::BootHxt(ApiLink& link)
{
    int result = SendBootFile("HXT_DSP.bin", link.socket);
    if (result != 0)
        return result;
    uint8_t* p = link.packet;
    StartPacketCommon(p, 1);
    SetSettingsWord(p, 0, (SettingsWord(p, 0) & 0x079F0000u) | 0x9000460Au);
    SetSettingsWord(p, 1, (SettingsWord(p, 1) & ~(1u << 30)) | (0x3Fu << 24));
    // Bytes 25 to 31 are written directly, not through the setup-word helpers.
    p[25] = 0;
    WriteU16(p + 26, 5000);
    WriteU32(p + 28, 0x00640000u);
    Transact(link);
    return 0;
}

} // namespace api
