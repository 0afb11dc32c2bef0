#pragma once
// Loading the DSP program: the image file's records go out one datagram each over the
// connected socket; the caller checks the result with a new handshake.
#include "core/DspLinkWindow.h"
#include "platform/Sockets.h"

namespace BootResult {
enum : int {
    kAllSent = 0,
    kFileMissing = 2,
    kFileEmpty = 3,
    kShortRecord = 4,
    kSendFailed = 5,
    kLengthNotMultipleOf4 = 6,
};
}

// Sends the records of the image file (a u16 length n, then n bytes; 4 < n <= 1472 and n a
// multiple of 4; a record shorter than 32 bytes is padded with zeros). Progress and the
// outcome are shown on the status key through `window` (may be null).
int BootDspFromFile(const char* fileName, DspLinkWindow* window, SOCKET socket);
