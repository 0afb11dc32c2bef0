#pragma once
// The instrument's stored spectrum recording as the GUI keeps it ("*.spr"): a u32 record
// count, then the records one after the other. A record is a whole number L of u32 words
// (13..1700, L in the low 16 bits of its first word): time, position, span and RBW of the
// channel, its channel and peak power, the level window and one sample byte per point.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

struct SpectrumRecord {
    static constexpr uint32_t kMinWords = 13;
    static constexpr uint32_t kMaxWords = 1700;
    static constexpr size_t kHeaderBytes = 48;

    uint32_t lengthWords = 0;
    uint32_t timeOfDayMs = 0; // UTC
    int32_t latitudeE6 = 0;
    int32_t longitudeE6 = 0;
    int16_t elevationM = 0;
    uint8_t satellites = 0;    // bits 0-5 of byte 18
    bool hasTriggerLevel = false; // bit 7 of byte 18
    int8_t spanCode = 0;       // >= 0: MHz; < 0: -code x 100 kHz
    uint32_t channelKhz = 0;
    uint16_t rbwNumerator = 0;
    uint8_t yearSince2024 = 0;
    uint8_t triggerCode = 0;   // level = code - 180 dB
    uint16_t rbwDenominator = 0;
    uint8_t month = 0;
    uint8_t day = 0;
    int16_t channelPower = 0;  // hundredths of dBm
    int16_t peakPower = 0;
    uint16_t pointCount = 0;
    float top = 0;             // dB
    float bottom = 0;
    // The samples the record holds: its point count, but never past its own end.
    std::vector<uint8_t> samples;

    // The span in kHz.
    uint32_t SpanKhz() const;
    // The RBW: kHz for a span in MHz, Hz for a span in hundreds of kHz; 0 without a
    // denominator.
    double Rbw() const;
    // Sample i as hundredths of a dB.
    int16_t Level(size_t i) const;
    // The trigger level in hundredths of a dB.
    int32_t TriggerLevel() const { return int32_t(triggerCode) * 100 - 18000; }

    // One record from its bytes (4 x L of them, L taken from the first word): false when
    // the length is outside 13..1700 or more than the bytes given.
    static bool Parse(std::span<const uint8_t> bytes, SpectrumRecord& out);
};

namespace SpectrumRecordText {
inline constexpr const char* kNoRecord = "No record to read";
inline constexpr const char* kNoLength = "No block length to read";
inline constexpr const char* kTooSmall = "block length too small";
inline constexpr const char* kTooLarge = "block length too large";
inline constexpr const char* kReadError = "Data block read error";
} // namespace SpectrumRecordText

class SpectrumRecordFile {
public:
    // Reads record `index` modulo the file's record count into `out`; empty on success,
    // else the reason ("No record to read", "No block length to read", "block length too
    // small", "block length too large", "Data block read error"). A count of 0 is refused
    // before any record is read; a count larger than the file could hold is taken as the
    // most records it could hold, and nothing is read past the file's end.
    static std::string ReadRecord(std::FILE* file, uint32_t index, SpectrumRecord& out);
    static std::string ReadRecord(std::span<const uint8_t> bytes, uint32_t index, SpectrumRecord& out);
    // Opens the file ("rb") and reads as above; "File does not exist" when it cannot open.
    static std::string ReadRecord(const std::string& name, uint32_t index, SpectrumRecord& out);
};
