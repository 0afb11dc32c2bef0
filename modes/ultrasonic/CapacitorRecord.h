#pragma once
// The figures the instrument measures for a capacitor after a calibration: capacitance and
// dissipation factor D at four frequency points, in the extra words ahead of the trace of
// the capacitor and impedance test. The record is copied out of the result buffer by
// value, so that the read-out never reads a buffer the link reuses.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace CapacitorRecord {

inline constexpr size_t kPoints = 4;
inline constexpr size_t kBytes = 42;
inline constexpr size_t kWords = (kBytes + 3) / 4; // 11 extra words at least

struct Record {
    std::array<uint16_t, kPoints> pointKhz{};
    std::array<float, kPoints> capacitanceUf{};
    std::array<float, kPoints> dissipation{};
    int8_t status = 0; // 0 the instrument needs a calibration, < 0 out of range, > 0 valid
    uint8_t unit = 0;  // 1: read in uF, otherwise in nF
};

// The record at the start of a result, when the run's results carry enough extra words
// for it and the result holds them; nothing otherwise.
std::optional<Record> Decode(std::span<const uint32_t> words, size_t extraWords);

// The record as the operator reads it: the status message, or one line per point with the
// capacitance of the serial (Cs) or parallel (Cp) circuit model and D.
std::string Text(const Record& record, bool serialModel);

} // namespace CapacitorRecord
