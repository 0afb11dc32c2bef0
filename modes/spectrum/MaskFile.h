#pragma once
// Spectral masks ("*.msk"): text lines "%i,%i", each a frequency offset from the centre in
// kHz and a level in dB relative to the signal's peak, the offsets growing outward. A
// positive level lies that many dB below the peak, as an emission limit falls away from
// the carrier; a negative one lies above it. The mask is laid symmetrically around the
// centre point of the trace.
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
// The mask value of trace points beyond the mask's last point: 100 dB below the peak.
inline constexpr int32_t kOutsideLevel = 10000;
// Most bytes of a file that are read: far more than 50 lines take.
inline constexpr size_t kMaxFileBytes = 65536;
} // namespace MaskFile

// The mask points of a file's text, read pair after pair as "%i,%i" reads them (white
// space, line ends included, may come before each number; decimal, octal or hex), at most
// kMaxPoints of them. The reading ends at the first pair that does not read, at a number
// that does not fit an int, and at an offset that is negative or smaller than the one
// before it (a mask is laid outward; an equal offset is a step). An offset beyond 100 GHz
// is taken as 100 GHz and a level beyond +-200 dB as +-200 dB: both lie outside any graph.
// Empty when the first pair does not read.
std::vector<MaskPoint> ParseMaskText(std::string_view text);

// Reads the first kMaxFileBytes of a mask file and parses them; empty when the file
// cannot be read or holds no mask point.
std::vector<MaskPoint> ReadMaskFile(const std::string& path);

// The mask per trace point in hundredths of a dB below the peak (100 x level), for a
// trace of `points`
// points spaced numerator/denominator kHz apart: each offset becomes a distance from the
// centre point, the levels are interpolated between consecutive mask points and mirrored
// to the other side. Points beyond the mask or past a trace end keep kOutsideLevel.
// Offsets that fall on the same trace point make a step there. Empty when the spacing
// is zero.
std::vector<int32_t> BuildMaskLevels(const std::vector<MaskPoint>& mask, int points, uint32_t numerator,
                                     uint32_t denominator);
