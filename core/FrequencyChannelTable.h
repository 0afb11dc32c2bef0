#pragma once
// The operator's frequency presets: 150 entries, each tag << 24 | frequency in kHz, kept
// in "cfg\vkafreqchs.cfg" as little-endian u32. The tag names the preset group; tag 0 is
// an empty entry.
#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr const char* kFrequencyChannelFileName = "cfg\\vkafreqchs.cfg";

struct FrequencyChannelTable {
    static constexpr size_t kEntries = 150;
    static constexpr uint32_t kEmptyEntry = 8000000; // tag 0

    std::array<uint32_t, kEntries> entries{};

    static constexpr uint32_t Entry(uint8_t tag, uint32_t kHz) { return uint32_t(tag) << 24 | (kHz & 0xFFFFFF); }
    static uint8_t Tag(uint32_t entry) { return uint8_t(entry >> 24); }
    static uint32_t Khz(uint32_t entry) { return entry & 0xFFFFFF; }

    void LoadDefaults();
    // The table from the file (true when all of it was there). A missing file gives the
    // defaults; a short one keeps its whole entries, the defaults standing for the rest.
    bool Load(const char* name = kFrequencyChannelFileName);
    // Replaces the file whole; false when it could not be written (the old file stays).
    bool Save(const char* name = kFrequencyChannelFileName) const;
};
