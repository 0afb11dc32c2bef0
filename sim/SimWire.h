#pragma once
// The DSP's own view of the wire, written independently of the GUI's code so that the
// simulator checks the GUI instead of mirroring it.
#include <cstddef>
#include <cstdint>

namespace sim {
inline constexpr size_t kRequestSize = 168;
inline constexpr uint8_t kRequestMarker = 0x39;
inline constexpr uint8_t kReplyMarker = 0x93;
inline constexpr size_t kReplyHeaderSize = 32;
inline constexpr size_t kMaxDatagram = 1472;
inline constexpr size_t kMaxPayload = 1440;
inline constexpr uint32_t kExpectedGuiVersion = 0x0135264B;

// Request bytes.
inline constexpr size_t kReqCode = 1;
inline constexpr size_t kReqMode = 2;
inline constexpr size_t kReqSequence = 3;
inline constexpr size_t kReqSettings = 4;
inline constexpr size_t kReqSetup = 24;
inline constexpr size_t kReqArgument = 152;

// Reply types the simulator sends.
inline constexpr uint8_t kTypeText = 0xF0;
inline constexpr uint8_t kTypeDeviceInfo = 0xF1;
inline constexpr uint8_t kTypeDeviceInfoWithSetup = 0xF2;
inline constexpr uint8_t kTypeValue = 0xF4;
inline constexpr uint8_t kTypeGnssFix = 0xF3;

// Handshake answer codes by variant: not loaded / running.
inline constexpr uint8_t kAnswerVersionMismatch = 1;
inline uint8_t HandshakeCode(uint8_t variant, bool running)
{
    switch (variant) {
    case 1: return running ? 4 : 2;
    case 3: return running ? 7 : 6;
    default: return running ? 5 : 3;
    }
}
} // namespace sim
