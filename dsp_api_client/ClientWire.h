#pragma once
// The console client's own view of the DSP wire: the 168-byte command packet it sends and
// the reply header it reads. Kept apart from the GUI program's code on purpose.
#include <cstddef>
#include <cstdint>

#include "platform/ByteOrder.h"

namespace api {

inline constexpr size_t kPacketSize = 168;
inline constexpr uint8_t kRequestMarker = 0x39;
inline constexpr uint8_t kReplyMarker = 0x93;
inline constexpr uint8_t kRawMarker = 0x6C; // 'l'
inline constexpr size_t kReplyHeaderSize = 32;
inline constexpr size_t kMaxDatagram = 1472;
inline constexpr size_t kFragmentStride = 1440;
inline constexpr size_t kResultCapacity = 65536;
inline constexpr uint32_t kRefused = 0xABCD1236;

// Ports: the client's own, the DSP's, booting (both ways) and listen mode.
inline constexpr uint16_t kClientPort = 53126;
inline constexpr uint16_t kDspApiPort = 53125;
inline constexpr uint16_t kBootPort = 53124;
inline constexpr uint16_t kListenPort = 53127;

// Packet bytes.
inline constexpr size_t kCode = 1;
inline constexpr size_t kMode = 2;
inline constexpr size_t kSequence = 3;
inline constexpr size_t kSettings = 4;   // w0..w4
inline constexpr size_t kSetup = 24;     // setup words
inline constexpr size_t kArgument = 152;

// Reply header bytes.
inline constexpr size_t kReplySequence = 1;
inline constexpr size_t kReplyResultId = 2;
inline constexpr size_t kReplyType = 3;
inline constexpr size_t kReplyTraces = 24;
inline constexpr size_t kReplyExtraWords = 25;
inline constexpr size_t kReplyPoints = 26;
inline constexpr size_t kReplyFragments = 28;
inline constexpr size_t kReplyIndex = 29;
inline constexpr size_t kReplyPayloadLength = 30;

// Reply types that are not results.
inline constexpr uint8_t kTypeText = 0xF0;
inline constexpr uint8_t kTypeDeviceInfo = 0xF1;
inline constexpr uint8_t kTypeDeviceInfoWithSetup = 0xF2;
inline constexpr uint8_t kTypeGnss = 0xF3;
inline constexpr uint8_t kTypeValue = 0xF4;
inline constexpr uint8_t kLastResultType = 18;

// Settings word n (w0..w4) and setup word n of a packet.
inline uint32_t SettingsWord(const uint8_t* packet, int n) { return ReadU32(packet + kSettings + 4 * size_t(n)); }
inline void SetSettingsWord(uint8_t* packet, int n, uint32_t v) { WriteU32(packet + kSettings + 4 * size_t(n), v); }
inline uint32_t SetupWord(const uint8_t* packet, int n) { return ReadU32(packet + kSetup + 4 * size_t(n)); }
inline void SetSetupWord(uint8_t* packet, int n, uint32_t v) { WriteU32(packet + kSetup + 4 * size_t(n), v); }

inline uint32_t Bits(uint32_t word, int shift, int width)
{
    return (word >> shift) & (width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u));
}
inline uint32_t WithBits(uint32_t word, int shift, int width, uint32_t value)
{
    uint32_t mask = (width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u)) << shift;
    return (word & ~mask) | ((value << shift) & mask);
}

// A datagram is a usable reply when it carries the reply marker and at least its header
// and the payload length the header announces.
inline bool IsCompleteReply(const uint8_t* d, size_t length)
{
    return length >= kReplyHeaderSize && d[0] == kReplyMarker &&
           length >= kReplyHeaderSize + ReadU16(d + kReplyPayloadLength);
}

} // namespace api
