#pragma once
// Spectral masks ("*.msk"): text lines "%i,%i", each a frequency offset from the centre in
// kHz and a level in dB relative to the signal's peak, the offsets growing outward. The
// mask is laid symmetrically around the centre point of the trace.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct MaskPoint {
    int offsetKhz;
    int levelDb;
};

namespace MaskFile {
inline constexpr size_t kMaxPoints = 50;
inline constexpr int kMaxOffsetKhz = 100000000; // 100 GHz
inline constexpr int kMaxLevelDb = 200;
// The mask value of trace points beyond the mask's last point: 100 dB.
inline constexpr int32_t kOutsideLevel = 10000;
} // namespace MaskFile

// The mask points of a file's text; false for a text that is not a whole valid mask: a
// line that is not two whole numbers, an offset that is negative or not larger than the one
// before it, a value out of range, more than kMaxPoints lines, or no line at all. Blank
// lines are skipped.
bool ParseMaskText(std::string_view text, std::vector<MaskPoint>& points);

// Reads and parses a mask file; false when it cannot be read or is not a valid mask.
// Nothing past kMaxPoints lines (and a few kB) is read.
bool ReadMaskFile(const std::string& path, std::vector<MaskPoint>& points);

// The mask per trace point in hundredths of a dB (-100 x level), for a trace of `points`
// points spaced numerator/denominator kHz apart: each offset becomes a distance from the
// centre point, the levels are interpolated between consecutive mask points and mirrored
// to the other side. Points beyond the mask or past a trace end keep kOutsideLevel.
// Offsets that fall on the same trace point make a step there. Empty when the spacing
// is zero.
std::vector<int32_t> BuildMaskLevels(const std::vector<MaskPoint>& mask, int points, uint32_t numerator,
                                     uint32_t denominator);
