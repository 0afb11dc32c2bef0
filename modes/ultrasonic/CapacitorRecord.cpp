/*
 * Copies the capacitor record out of a result's leading words and turns it into the operator's
 * read-out. Decode spreads the words into bytes, low byte first, then reads four 16-bit kHz points
 * from bytes 0..7, four capacitances from bytes 8..23, four D values from bytes 24..39, the status
 * from byte 40 and the unit from byte 41. Text uses only the decoded Record.
 */
#include "modes/ultrasonic/CapacitorRecord.h"

#include <bit>
#include <cstring>

#include "core/TextFormat.h"

namespace CapacitorRecord {

std::optional<Record> Decode(std::span<const uint32_t> words, size_t extraWords)
{
    // Both the run's declared extra-word count and the words actually present must reach kWords
    // (11); either one short gives nothing.
    if (extraWords < kWords || words.size() < kWords)
        return std::nullopt;
    uint8_t bytes[kWords * 4];
    // Byte b of word i is bits 8b..8b+7, so the word 0x04030201 gives the bytes 01 02 03 04.
    for (size_t i = 0; i < kWords; ++i)
        for (size_t b = 0; b < 4; ++b)
            bytes[4 * i + b] = uint8_t(words[i] >> (8 * b));
    Record r;
    for (size_t k = 0; k < kPoints; ++k) {
        r.pointKhz[k] = uint16_t(bytes[2 * k] | (bytes[2 * k + 1] << 8));
        uint32_t c = 0, d = 0;
        std::memcpy(&c, bytes + 8 + 4 * k, 4);
        std::memcpy(&d, bytes + 24 + 4 * k, 4);
        // bit_cast reinterprets the four copied bytes as the float's bit pattern; no numeric
        // conversion takes place.
        r.capacitanceUf[k] = std::bit_cast<float>(c);
        r.dissipation[k] = std::bit_cast<float>(d);
    }
    r.status = int8_t(bytes[40]);
    r.unit = bytes[41];
    return r;
}

std::string Text(const Record& r, bool serialModel)
{
    // The status is tested before any point, so a record that is not valid shows only its message.
    if (r.status == 0)
        return "Needs cal first!";
    if (r.status < 0)
        return "Out of range!";
    std::string text;
    for (size_t k = 0; k < kPoints; ++k) {
        const int khz = r.pointKhz[k];
        const double c = r.capacitanceUf[k], d = r.dissipation[k];
        // Frequencies below 1000 kHz are padded to five places so that the lines align.
        if (r.unit == 1) {
            if (serialModel)
                text += FormatText(khz < 1000 ? "Cs=%.4f uF, D=%.3f @%5d kHz\n" : "Cs=%.4f uF, D=%.3f @%d kHz\n", c, d, khz);
            else
                text += FormatText(khz < 1000 ? "Cp=%.4f uF, D=%.3f @%5d kHz\n" : "Cp=%.4f uF, D=%.3f @%d kHz\n", c, d, khz);
        } else {
            // In nF the uF value is scaled by 1000, so 0.0125 uF is shown as "12.50 nF".
            if (serialModel)
                text += FormatText(khz < 1000 ? "Cs=%.2f nF, D=%.3f @%5d kHz\n" : "Cs=%.2f nF, D=%.3f @%d kHz\n",
                                   c * 1000.0, d, khz);
            else
                text += FormatText(khz < 1000 ? "Cp=%.2f nF, D=%.3f @%5d kHz\n" : "Cp=%.2f nF, D=%.3f @%d kHz\n",
                                   c * 1000.0, d, khz);
        }
    }
    return text;
}

} // namespace CapacitorRecord
