// Raw captures after an IQ capture request: streamed straight to a file, or collected in
// memory up to the size the capture kind has and then written.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "dsp_api_client/ApiClient.h"
#include "dsp_api_client/ResultFile.h"
#include "platform/Clock.h"

namespace api {
namespace {
// More than the instrument can hold: an announced size beyond it gets no buffer.
constexpr size_t kLargestCapture = size_t(256) << 20;

struct RawHeader {
    uint8_t kind;
    uint32_t number;
    bool last;
    size_t payload;
};

// The header of a raw packet, when the datagram is one whose length matches it.
bool ParseRaw(const uint8_t* d, size_t length, RawHeader& h)
{
    if (length < 4 || d[0] != kRawMarker)
        return false;
    const uint32_t w = ReadU32(d);
    h.kind = uint8_t(Bits(w, 8, 3));
    h.number = Bits(w, 11, 9);
    h.last = Bits(w, 20, 1) != 0;
    h.payload = Bits(w, 21, 11);
    return length == h.payload + 4;
}

// The next valid raw packet of the kind, or false after `silenceMs` without one.
bool NextPacket(ApiLink& link, uint8_t kind, int silenceMs, RawHeader& h, size_t& length)
{
    const int64_t deadline = SteadyMilliseconds() + silenceMs;
    for (;;) {
        int got = ReceiveDatagram(link.socket, link.receive.data(), link.receive.size());
        if (got > 0) {
            if (ParseRaw(link.receive.data(), size_t(got), h) && h.kind == kind) {
                length = size_t(got);
                return true;
            }
            continue;
        }
        const int64_t left = deadline - SteadyMilliseconds();
        if (left <= 0)
            return false;
        WaitReadable(link.socket, int(left));
    }
}

// A capture whose file could not be written whole (a full disk, no right to write there)
// is said to have failed, and the session's end status tells. What was written of it is
// no capture, so it goes; an earlier capture of the same name stays.
bool WriteFailed(ApiLink& link, const char* name)
{
    std::printf("Capture failed: %s could not be written\n", name);
    link.fileWriteFailed = true;
    return false;
}

bool Stream(ApiLink& link, const char* name, const uint8_t* first, const RawHeader& firstHeader)
{
    ResultFile file(name);
    if (!file.Open()) {
        std::printf("File open error\n");
        return WriteFailed(link, name);
    }
    bool written = file.Write(first + 4, firstHeader.payload);
    bool complete = firstHeader.last;
    RawHeader h;
    size_t length;
    // After a failed write the stream is still read to its end, so that its packets do
    // not meet the next command.
    while (!complete && NextPacket(link, firstHeader.kind, link.streamSilenceMs, h, length)) {
        if (written)
            written = file.Write(link.receive.data() + 4, h.payload);
        complete = h.last;
    }
    if (!file.Commit())
        return WriteFailed(link, name);
    std::printf(complete ? "Data captured\n" : "Capture Incomplete\n");
    return complete;
}

bool CollectBlock(ApiLink& link, const char* name, size_t expected, const uint8_t* first, const RawHeader& firstHeader)
{
    // The size comes from the instrument: the buffer grows as data arrives instead of
    // being taken whole beforehand.
    std::vector<uint8_t> buffer;
    buffer.reserve(std::min<size_t>(expected, size_t(1) << 20));
    auto take = [&](const uint8_t* payload, size_t n) {
        if (buffer.size() + n > expected)
            return false;
        buffer.insert(buffer.end(), payload, payload + n);
        return true;
    };
    if (!take(first + 4, firstHeader.payload)) {
        std::printf("Too many data packets\n");
        return false;
    }
    bool last = firstHeader.last;
    RawHeader h;
    size_t length;
    while (!last) {
        if (!NextPacket(link, firstHeader.kind, link.collectSilenceMs, h, length)) {
            std::printf("Missing data packets\n");
            return false;
        }
        if (!take(link.receive.data() + 4, h.payload)) {
            std::printf("Too many data packets\n");
            return false;
        }
        last = h.last;
    }
    std::printf(buffer.size() == expected ? "Wait...Writing to file\n" : "Data packets lost, but write to file anyway\n");
    buffer.resize(expected, 0); // what was lost is written as zeros, never as stale memory
    ResultFile file(name);
    if (!file.Open()) {
        std::printf("File open error\n");
        return WriteFailed(link, name);
    }
    if (!file.Write(buffer.data(), buffer.size()) || !file.Commit())
        return WriteFailed(link, name);
    std::printf("Bytes written: %d\n", int(buffer.size()));
    return true;
}
} // namespace

bool CaptureToFile(ApiLink& link, const uint8_t* first, size_t length)
{
    // The first packet may sit in the link's receive buffer, which the next reads reuse.
    std::vector<uint8_t> copy(first, first + length);
    RawHeader h;
    if (!ParseRaw(copy.data(), copy.size(), h))
        return false;
    if (h.number != 0) {
        std::printf("Missing 1st packet\n");
        return false;
    }
    const size_t iqBlock = size_t(link.iqPairsPerBlock) * 4 + 32;
    const size_t record = size_t(link.recordWords) * 4 + 4;
    // A size larger than any capture (the instrument's announcement is not trusted) is
    // kept as a stream: the file holds what arrives.
    if ((h.kind == 1 || h.kind == 2) && iqBlock > kLargestCapture)
        return Stream(link, h.kind == 1 ? "IQraw_auto_cap.iqr" : "IQraw.iqr", copy.data(), h);
    if (h.kind == 3 && record > kLargestCapture)
        return Stream(link, "SPrec.spr", copy.data(), h);
    switch (h.kind) {
    case 0: return Stream(link, "Debugcap.dat", copy.data(), h);
    case 1: return CollectBlock(link, "IQraw_auto_cap.iqr", iqBlock, copy.data(), h);
    case 2: return CollectBlock(link, "IQraw.iqr", iqBlock, copy.data(), h);
    case 3: return CollectBlock(link, "SPrec.spr", record, copy.data(), h);
    case 4: return Stream(link, "ResLog.rrd", copy.data(), h);
    default: std::printf("Unknown raw packet\n"); return false;
    }
}

} // namespace api
