// libFuzzer entry: datagrams as answers to the GUI's link, both to the handshake (time
// synchronisation) and to an acknowledged command, whose device information is stored.
//
// Input: byte 0 the sequence of the request, byte 1 the command code, byte 2 flags (bit 0:
// each datagram carries the request's sequence, so that most of them are taken as answers),
// then datagrams (a u16 length before each).
#include <cstdint>
#include <cstdlib>

#include "core/DeviceInfoBlock.h"
#include "core/DspLink.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const uint8_t sequence = data[0];
    const bool stamp = data[2] & 1;
    DspCommandPacket packet;
    packet.SetCode(data[1]);
    packet.SetSequence(sequence);
    DspCommandPacket::Bytes sent = packet.Snapshot();
    DspLink link(INVALID_SOCKET, packet);

    fuzz::Datagrams datagrams(data + 3, size - 3);
    const uint8_t* d;
    size_t length;
    uint8_t copy[fuzz::Datagrams::kLargest];
    while (datagrams.Next(d, length)) {
        std::copy(d, d + length, copy);
        if (stamp && length > 1)
            copy[1] = sequence;
        const int code = TimeSyncAnswerCode(copy, int(length), sequence);
        if (code > 255)
            std::abort(); // an answer code is one byte
        const int result = link.TakeAcknowledgement(copy, int(length), sent);
        if (result >= 0) {
            // The accepted reply is the link's: its echo and the stored tables are read.
            volatile uint32_t sum = link.SettingsEcho().w[0] + link.ReceiveBuffer()[size_t(link.ReceivedLength()) - 1];
            const DeviceInfoBlock info = g_deviceInfo.Get();
            sum = sum + info.LowestFrequencyMhz() + info.HighestFrequencyMhz() + info.RecordedTraceCount() +
                  g_iqBlockSize.load() + packet.ModeId();
        }
    }
    return 0;
}
