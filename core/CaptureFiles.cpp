/*
 * Parses the header word of raw capture datagrams, builds time-stamped names for capture files and
 * serialises the fixed IQ file header. A name from IqCaptureFileName, SpectrumRecordFileName or
 * ResultLogFileName can be passed through UnusedCaptureFileName, which probes CaptureFileExists on
 * numbered variants until one is free. IqFileHeader::Write lays its fields out at fixed byte
 * offsets in a zeroed 40-byte block.
 */
#include "core/CaptureFiles.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

bool RawCapturePacket::Parse(const uint8_t* d, int length, RawCapturePacket& out)
{
    // The length check comes first so that neither the marker byte nor the 4-byte header word is
    // read past a short datagram.
    if (length < int(kHeaderSize) || d[0] != kMarker)
        return false;
    const uint32_t word = ReadU32(d);
    out.kind = uint8_t((word >> 8) & 7);
    // First only when all nine bits 11-19 are zero; any nonzero value there marks a later packet.
    out.first = ((word >> 11) & 0x1FF) == 0;
    out.last = (word >> 20) & 1;
    out.payloadLength = uint16_t(word >> 21);
    // The fields in out are filled even when this returns false: a 100-byte datagram announcing a
    // 200-byte payload parses its header but is rejected as incomplete.
    return length >= int(kHeaderSize) + out.payloadLength;
}

namespace {
// Six unsigned fields feed the format in year, month, day, hour, minute, second order; fullYear
// false keeps only wYear % 100, so a name fits the 64-byte buffer, which snprintf truncates rather
// than overruns.
std::string Stamp(const char* format, bool fullYear)
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    char name[64];
    std::snprintf(name, sizeof name, format, unsigned(fullYear ? t.wYear : t.wYear % 100), unsigned(t.wMonth),
                  unsigned(t.wDay), unsigned(t.wHour), unsigned(t.wMinute), unsigned(t.wSecond));
    return name;
}
} // namespace

std::string IqCaptureFileName(const std::string& folder)
{
    // Only IQ capture names carry the full year; the other two use two digits.
    return folder + Stamp("IQraw%u%02u%02u%02u%02u%02u.iqr", true);
}

std::string SpectrumRecordFileName(const std::string& folder)
{
    return folder + Stamp("SPrec%02u%02u%02u%02u%02u%02u.spr", false);
}

std::string ResultLogFileName(const std::string& folder)
{
    return folder + Stamp("ResLog%02u%02u%02u%02u%02u%02u.rrd", false);
}

bool CaptureFileExists(const std::string& name)
{
    std::error_code error;
    const std::string path = MapPath(name);
    // An empty mapped path counts as absent, and the error_code overload makes a filesystem error
    // also yield false instead of throwing.
    return !path.empty() && std::filesystem::exists(path, error);
}

std::string UnusedCaptureFileName(const std::string& name)
{
    if (!CaptureFileExists(name))
        return name;
    const size_t dot = name.rfind('.');
    const size_t slash = name.find_last_of("\\/");
    // A dot counts as an extension only after the last separator, so "dir.v2\file" becomes
    // "dir.v2\file_1", not "dir_1.v2\file".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    // The search has no upper bound: it returns the first n from 1 whose name is free.
    for (unsigned n = 1;; ++n) {
        std::string candidate = stem + "_" + std::to_string(n) + extension;
        if (!CaptureFileExists(candidate))
            return candidate;
    }
}

void IqFileHeader::Write(uint8_t* out) const
{
    // Zeroing first leaves bytes 4-5 and any unset field as zero in the written header.
    std::memset(out, 0, kSize);
    WriteU32(out + 0, centreFrequency100Hz);
    out[6] = bandwidthMhz;
    out[7] = kVersionMarker;
    // Signed position and elevation values are stored as their two's-complement bits, so
    // kNoPosition is written unchanged.
    WriteU32(out + 8, uint32_t(latitudeE6));
    WriteU32(out + 12, uint32_t(longitudeE6));
    WriteU32(out + 16, uint32_t(elevationCm));
    WriteU32(out + 20, timeMs);
    WriteU32(out + 24, samplePairs);
    WriteU32(out + 28, blockLength);
    uint32_t bits;
    // The floats are copied bit for bit into a word and stored with the same byte order as the
    // integer fields.
    std::memcpy(&bits, &scale, 4);
    WriteU32(out + 32, bits);
    std::memcpy(&bits, &sampleRateMhz, 4);
    WriteU32(out + 36, bits);
}
