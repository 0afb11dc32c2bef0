#include "core/DspBoot.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/Paths.h"

namespace {
constexpr size_t kMaxRecord = 1472;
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
    return long(lo | (hi << 8));
}
} // namespace

int BootDspFromFile(const char* fileName, DspLinkWindow* window, SOCKET socket)
{
    std::FILE* f = OpenFile(fileName, "rb");
    if (f == nullptr) {
        Show(window, "DSP file missing");
        return BootResult::kFileMissing;
    }
    long n = ReadLength(f);
    if (n < 0) {
        std::fclose(f);
        Show(window, "File Empty");
        return BootResult::kFileEmpty;
    }
    std::array<uint8_t, kMaxRecord> record;
    char text[64];
    while (n > 4 && n <= long(kMaxRecord)) {
        record.fill(0);
        if (std::fread(record.data(), 1, size_t(n), f) != size_t(n)) {
            std::fclose(f);
            Show(window, "Reading lenth error");
            return BootResult::kShortRecord;
        }
        if (n % 4 != 0) {
            std::fclose(f);
            std::snprintf(text, sizeof text, "Packet Len not M4: %ld", n);
            Show(window, text);
            return BootResult::kLengthNotMultipleOf4;
        }
        if (!SendDatagram(socket, record.data(), std::max(size_t(n), kMinDatagram))) {
            int error = errno;
            std::fclose(f);
            std::snprintf(text, sizeof text, "send failed (%d)", error);
            Show(window, text);
            return BootResult::kSendFailed;
        }
        std::snprintf(text, sizeof text, "Sending packet seq: %u", record[3]);
        Show(window, text);
        n = ReadLength(f);
    }
    std::fclose(f);
    Show(window, "All boot packets sent.");
    return BootResult::kAllSent;
}
