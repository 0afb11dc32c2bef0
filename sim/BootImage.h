#pragma once
// The simulated DSP's own program image format. A record is a datagram of the boot
// sequence: byte 0 0xB0 (never the 0x39 of a command), byte 3 its sequence number,
// bytes 4..7 "VKAD", bytes 8..9 the record count, bytes 10..11 the record's index.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

struct BootRecord {
    uint16_t count;
    uint16_t index;
};

// A whole image file: records of the given size (a multiple of 4, 32..1472), each behind
// its u16 length.
std::vector<uint8_t> MakeBootImageFile(uint16_t records, size_t recordBytes, uint32_t seed);

// True (with the record's place in the image) when the datagram is one of our records.
bool ParseBootRecord(const uint8_t* datagram, size_t length, BootRecord& out);

} // namespace sim
