#pragma once
// The 32-byte header that begins every reply datagram from the DSP.
#include <cstddef>
#include <cstdint>

#include "core/CommonSettingsBlock.h"

namespace Reply {
inline constexpr uint8_t kMarker = 0x93;
inline constexpr size_t kHeaderSize = 32;
inline constexpr size_t kMaxDatagram = 1472;
inline constexpr size_t kMaxPayload = 1440;

inline constexpr size_t kSequenceOffset = 1;
inline constexpr size_t kResultIdOffset = 2;
inline constexpr size_t kTypeOffset = 3;
inline constexpr size_t kEchoOffset = 4;
inline constexpr size_t kTraceCountOffset = 24;
inline constexpr size_t kExtraWordsOffset = 25;
inline constexpr size_t kPointCountOffset = 26;
inline constexpr size_t kFragmentCountOffset = 28;
inline constexpr size_t kFragmentIndexOffset = 29;
inline constexpr size_t kPayloadLengthOffset = 30;
} // namespace Reply

// Byte 3 of a reply. Values below kFirstNonResult are results of the mode with that id.
namespace ReplyType {
enum : uint8_t {
    kFirstNonResult = 19,
    kText = 0xF0,
    kDeviceInfo = 0xF1,
    kDeviceInfoWithSetup = 0xF2,
    kGnssFix = 0xF3,
    kValue = 0xF4,
    kModeChange = 0xF5,
};
}

struct DspReplyHeader {
    uint8_t marker = 0;
    uint8_t sequence = 0;
    uint8_t resultId = 0;
    uint8_t type = 0;
    CommonSettingsBlock echo;
    uint8_t traceCount = 0;
    uint8_t extraWords = 0;
    uint16_t pointCount = 0;
    uint8_t fragmentCount = 0;
    uint8_t fragmentIndex = 0;
    uint16_t payloadLength = 0;

    // Reads the header of a datagram of at least kHeaderSize bytes.
    static DspReplyHeader Parse(const uint8_t* datagram);
};

// True when a datagram of the given length is a reply whose stated payload arrived whole:
// the marker 0x93 and at least 32 + payload-length bytes.
bool IsWholeReply(const uint8_t* datagram, int length);

// True when a whole reply of this type can be the answer to a command: every reply but a
// result of a measurement mode (the handshake's four-byte type-0 answer excepted), a GNSS
// fix and a mode change, which the DSP sends of its own accord with the latest sequence.
bool CanAnswerCommand(const uint8_t* datagram);
