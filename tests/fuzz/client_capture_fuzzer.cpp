// libFuzzer entry: raw capture packets as the console client receives them after an IQ
// capture request; the capture files go into the fuzz run's own folder.
//
// Input: bytes 0-1 the I/Q pairs per block and bytes 2-3 the words of a stored recording
// (as the device information announced them), then datagrams (a u16 length before each):
// the first starts the capture, the others are waiting on the socket.
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "dsp_api_client/ApiClient.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    fuzz::QuietStandardOutput();
    fuzz::WorkFolder();
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_DGRAM, 0, pair) != 0)
        return 0;
    for (int s : pair)
        fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);

    api::ApiClient client;
    api::ApiLink& link = client.Link();
    link.socket = pair[0];
    link.iqPairsPerBlock = ReadU16(data);
    link.recordWords = ReadU16(data + 2);
    // Once the waiting packets are read, the capture is as good as over.
    link.streamSilenceMs = 0;
    link.collectSilenceMs = 0;

    fuzz::Datagrams datagrams(data + 4, size - 4);
    const uint8_t* first = nullptr;
    size_t firstLength = 0;
    const uint8_t* d;
    size_t length;
    if (datagrams.Next(first, firstLength)) {
        while (datagrams.Next(d, length))
            if (send(pair[1], d, length, 0) < 0)
                break;
        api::CaptureToFile(link, first, firstLength);
    }
    link.socket = INVALID_SOCKET;
    close(pair[0]);
    close(pair[1]);
    return 0;
}
