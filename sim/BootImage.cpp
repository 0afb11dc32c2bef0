/*
 * Writes and recognises the simulated DSP's boot image. A file is a run of u16-length-prefixed
 * records, each a fixed 12-byte header followed by random filler from the seeded generator, so one
 * seed always yields the same file.
 */
#include "sim/BootImage.h"

#include <cstring>
#include <random>

#include "platform/ByteOrder.h"

namespace sim {
namespace {
constexpr uint8_t kRecordMarker = 0xB0;
constexpr char kMagic[4] = {'V', 'K', 'A', 'D'};
constexpr size_t kRecordHeader = 12;
} // namespace

std::vector<uint8_t> MakeBootImageFile(uint16_t records, size_t recordBytes, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> file;
    for (uint16_t k = 0; k < records; ++k) {
        std::vector<uint8_t> r(recordBytes, 0);
        r[0] = kRecordMarker;
        r[3] = uint8_t(k);
        std::memcpy(&r[4], kMagic, sizeof kMagic);
        WriteU16(&r[8], records);
        WriteU16(&r[10], k);
        for (size_t i = kRecordHeader; i < r.size(); ++i)
            r[i] = uint8_t(random());
        // Little-endian length prefix; recordBytes must be at least the 12-byte header.
        file.push_back(uint8_t(recordBytes));
        file.push_back(uint8_t(recordBytes >> 8));
        file.insert(file.end(), r.begin(), r.end());
    }
    return file;
}

bool ParseBootRecord(const uint8_t* d, size_t length, BootRecord& out)
{
    if (length < kRecordHeader || d[0] != kRecordMarker || std::memcmp(d + 4, kMagic, sizeof kMagic) != 0)
        return false;
    out.count = ReadU16(d + 8);
    out.index = ReadU16(d + 10);
    // The sequence byte must match the index's low byte, so index 256 needs byte 0.
    return out.index < out.count && d[3] == uint8_t(out.index);
}

} // namespace sim
