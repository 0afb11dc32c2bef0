#pragma once
// Raw capture packets from the DSP and the files they become.
#include <cstddef>
#include <cstdint>
#include <string>

// The first word of a capture datagram: "l" (0x6C) in bits 0-7, the kind in bits 8-10,
// zeros in bits 11-19 on the first packet, the last-packet flag in bit 20 and the payload
// length in bits 21-31.
struct RawCapturePacket {
    static constexpr uint8_t kMarker = 0x6C;
    static constexpr size_t kHeaderSize = 4;

    uint8_t kind = 0;
    bool first = false;
    bool last = false;
    uint16_t payloadLength = 0;

    // False when the datagram is not a whole capture packet.
    static bool Parse(const uint8_t* datagram, int length, RawCapturePacket& out);
};

namespace CaptureKind {
enum : uint8_t {
    kDebug = 0,         // "results\Debugcap.dat", streamed
    kIqBlock = 1,       // one IQ block in memory; numbered files during a continuous capture
    kIq = 2,            // IQ capture in memory
    kSpectrumRecord = 3, // the instrument's stored spectrum recording, in memory
    kResultLog = 4,     // result log, streamed
};
}

inline constexpr const char* kDebugCaptureFile = "results\\Debugcap.dat";

// File names made from the local time, behind the capture folder prefix.
std::string IqCaptureFileName(const std::string& folder);
std::string SpectrumRecordFileName(const std::string& folder);
std::string ResultLogFileName(const std::string& folder);
// True when a file of that name (as the system writes names) exists.
bool CaptureFileExists(const std::string& name);
// The name itself when no file has it yet, else the first free "<stem>_<n><extension>"
// (n from 1): a capture never replaces one written before it.
std::string UnusedCaptureFileName(const std::string& name);

// The 40-byte header of an IQ recording file (marked by byte 7 = 0xF9).
struct IqFileHeader {
    static constexpr size_t kSize = 40;
    static constexpr uint8_t kVersionMarker = 0xF9;

    uint32_t centreFrequency100Hz = 0;
    // A position outside -90..90 degrees of latitude: the capture was made without a
    // GNSS fix, and its decoding says "No valid GPS info" instead of a place at 0, 0.
    static constexpr int32_t kNoPosition = INT32_MIN;

    uint8_t bandwidthMhz = 0;
    int32_t latitudeE6 = kNoPosition; // degrees x 1e6, as long as a fix gives them
    int32_t longitudeE6 = kNoPosition;
    int32_t elevationCm = 0;
    uint32_t timeMs = 0;
    uint32_t samplePairs = 0;
    uint32_t blockLength = 0; // 0: no DC removal and no shift
    float scale = 1.0f;
    float sampleRateMhz = 0.0f;

    void Write(uint8_t* out) const;
};
