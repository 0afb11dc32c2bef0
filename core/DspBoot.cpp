/*
 * Sends the DSP program image from a file over a socket and reports its progress as status text.
 * Each record is read as a two-byte length followed by that many bytes, checked, then sent as one
 * datagram. Sending stops at the end of the file, or at any error, which returns its own
 * BootResult code.
 */
#include "core/DspBoot.h"
#include "resources/StringTable.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/Paths.h"

namespace {
constexpr size_t kMaxRecord = 1472;
// A datagram never goes out shorter than this, even when its record is.
constexpr size_t kMinDatagram = 32;

void Show(DspLinkWindow* window, const std::string& text)
{
    if (window)
        window->SetStatusText(text);
}

// The next record length, or -1 at the end of the file.
long ReadLength(std::FILE* f)
{
    int lo = std::fgetc(f);
    if (lo == EOF)
        return -1;
    int hi = std::fgetc(f);
    if (hi == EOF)
        return -1;
    // The length is little-endian: bytes 0x40 0x01 give 320.
    return long(lo | (hi << 8));
}
} // namespace

int BootDspFromFile(const char* fileName, DspLinkWindow* window, SOCKET socket)
{
    std::FILE* f = OpenFile(fileName, "rb");
    if (f == nullptr) {
        Show(window, UiText("DSP file missing"));
        return BootResult::kFileMissing;
    }
    long n = ReadLength(f);
    if (n < 0) {
        std::fclose(f);
        Show(window, UiText("File Empty"));
        return BootResult::kFileEmpty;
    }
    std::array<uint8_t, kMaxRecord> record;
    char text[64];
    // A length of 4 or less, or above 1472, ends the sending just as the end of the file does.
    while (n > 4 && n <= long(kMaxRecord)) {
        record.fill(0);
        // The buffer is zeroed first, so the padding up to kMinDatagram is always zeros and never
        // bytes left over from the previous record.
        if (std::fread(record.data(), 1, size_t(n), f) != size_t(n)) {
            std::fclose(f);
            Show(window, UiText("Reading lenth error"));
            return BootResult::kShortRecord;
        }
        // The length is checked after its bytes are read, so the file position stays at a record
        // boundary.
        if (n % 4 != 0) {
            std::fclose(f);
            std::snprintf(text, sizeof text, UiText("Packet Len not M4: %ld").c_str(), n);
            Show(window, text);
            return BootResult::kLengthNotMultipleOf4;
        }
        // An 8-byte record goes out as 32 bytes, 24 of them zero padding.
        if (!SendDatagram(socket, record.data(), std::max(size_t(n), kMinDatagram))) {
            // errno is saved before fclose, which may change it.
            int error = errno;
            std::fclose(f);
            std::snprintf(text, sizeof text, UiText("send failed (%d)").c_str(), error);
            Show(window, text);
            return BootResult::kSendFailed;
        }
        // Byte 3 of each record is shown as the packet's sequence number.
        std::snprintf(text, sizeof text, UiText("Sending packet seq: %u").c_str(), record[3]);
        Show(window, text);
        n = ReadLength(f);
    }
    std::fclose(f);
    Show(window, UiText("All boot packets sent."));
    return BootResult::kAllSent;
}
