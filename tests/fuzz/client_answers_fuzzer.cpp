// libFuzzer entry: datagrams as answers to the console client's requests, taken the way
// its acknowledged request takes them (device information, GNSS fix, values, state codes).
//
// Input: byte 0 flags (bit 0: each datagram carries the request's sequence, so that most
// of them are taken as answers), then datagrams (a u16 length before each).
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "dsp_api_client/ApiClient.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool stamp = data[0] & 1;
    api::ApiClient client;
    api::ApiLink& link = client.Link();
    fuzz::Datagrams datagrams(data + 1, size - 1);
    const uint8_t* d;
    size_t length;
    while (datagrams.Next(d, length)) {
        // Each answer goes to a request of its own, as the menu's commands follow each other.
        uint8_t* p = client.Packet();
        p[api::kSequence] = uint8_t(p[api::kSequence] + 1);
        std::copy(d, d + length, link.receive.begin());
        if (stamp && length > 1)
            link.receive[api::kReplySequence] = p[api::kSequence];
        if (!api::IsCompleteReply(link.receive.data(), length) ||
            link.receive[api::kReplySequence] != p[api::kSequence])
            continue;
        const uint32_t result = api::TakeAnswer(link);
        const uint8_t type = link.receive[api::kReplyType];
        // The state codes of a handshake answer are 100 and above; device information is 1
        // or 2, a fix 3.
        if ((type == api::kTypeDeviceInfo && result > 1) || (type == api::kTypeDeviceInfoWithSetup && result > 2) ||
            (type == api::kTypeGnss && result > 3))
            std::abort();
    }
    volatile size_t values = client.DecodeTrace().size();
    (void)values;
    return 0;
}
