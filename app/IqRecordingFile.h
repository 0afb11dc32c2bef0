#pragma once
// IQ recording files (".iqr"): one header, the newer 40-byte one (byte 7 = 0xF9) or the
// older 32-byte one, then signed 16-bit I/Q pairs. The decoder turns one into 32-bit
// float pairs with the DC offset removed and, where the header asks, a shift by one
// cycle per block, plus a text file that describes the recording.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct IqRecordingHeader {
    static constexpr size_t kNewerSize = 40;
    static constexpr size_t kOlderSize = 32;
    static constexpr uint8_t kNewerMarker = 0xF9;

    bool newer = false;
    size_t size = 0; // bytes before the samples
    // Newer header.
    uint32_t centre100Hz = 0;
    uint16_t timeNs = 0;
    uint8_t bandwidthMhz = 0;
    int32_t latitudeE6 = 0, longitudeE6 = 0, elevationCm = 0;
    uint32_t timeMs = 0;
    float sampleRateMhz = 0.0f;
    // Older header.
    uint32_t centreKhz = 0;
    uint16_t rateNumerator = 0, rateDenominator = 0;
    // Both.
    uint32_t pairs = 0;       // sample pairs the header claims
    uint32_t blockLength = 0; // N: 0 = no DC removal and no shift
    float iScale = 1.0f, qScale = 1.0f;

    // The header of a file's first bytes (at least kNewerSize of them); nothing when the
    // older header's block length cannot be worked out (a zero divisor) or its sample rate
    // has a zero denominator.
    static std::optional<IqRecordingHeader> Parse(const uint8_t* bytes, size_t size);
    bool GpsValid() const { return latitudeE6 >= -90000000 && latitudeE6 <= 90000000; }
    // The text file's contents for this many pairs read.
    std::string Description(uint32_t pairsRead) const;
};

// The names the decoder writes for a destination "<folder>/IQraw_x.iqr": the data file
// "IQraw_x.dat" and the text file "IQhdr_x.txt" (a name not beginning "IQraw" gets
// "<stem>_hdr.txt").
std::string IqDataFileName(const std::string& destination);
std::string IqTextFileName(const std::string& destination);

// Decodes the source file (names as the system writes them) into the data and text
// files named after the destination. A file shorter than its header claims is decoded as
// far as it goes. False when the header cannot be read or worked out, memory is short,
// no sample can be read, or an output cannot be written whole.
bool DecodeIqRecordingFile(const std::string& source, const std::string& destination);

// The decoding of the samples alone: `values` i16 values (I, Q, ...) into floats, in
// the same buffer of 8 bytes per pair whose upper half holds the input. Returns the
// number of floats written (two per whole pair).
size_t DecodeIqSamples(const IqRecordingHeader& header, uint8_t* buffer, size_t bufferPairs, size_t values);
