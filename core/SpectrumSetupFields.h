#pragma once
// Fields of the spectrum modes' setup (packet bytes 24..43, five words s0..s4).
#include "core/CommonSettingsBlock.h"

namespace SpectrumSetup {
inline constexpr SettingsField kSpanIndex{0, 0, 4};  // index into the instrument's span table
inline constexpr SettingsField kSpanExtra{0, 6, 3};  // cleared with a factory span
inline constexpr SettingsField kPointCount{0, 9, 19}; // points of the trace
// RBW choice 0..9: the fast column (bit 28) and the row 0..4 (bits 29-31).
inline constexpr SettingsField kRbwCode{0, 28, 4};
inline constexpr SettingsField kFastRbw{0, 28, 1};
inline constexpr SettingsField kRbwRow{0, 29, 3};
// The fast column's point spacing: numerator x 125 / (2^(row + exponent - 3) x divisor) kHz.
inline constexpr SettingsField kFastRbwDivisor{1, 11, 10};
inline constexpr SettingsField kFastRbwNumerator{1, 21, 10};
// The power of two holds the low bits of word 2 only: the modes built on the analyser keep
// their own fields above it (block length, time scale).
inline constexpr SettingsField kFastRbwExponent{2, 0, 5};
inline constexpr SettingsField kModDetOn{3, 23, 1};        // demodulation detection on
inline constexpr SettingsField kModDetAvailable{3, 24, 1};
inline constexpr SettingsField kSpanDiffersFromTable{3, 31, 1};
// The highest span index a stored setup may bring back.
inline constexpr uint32_t kMaxStoredSpanIndex = 9;
// Span table entries up to this index are MHz, above it tens of kHz.
inline constexpr uint32_t kLastMhzSpanIndex = 9;
inline constexpr int kRbwRows = 5;
} // namespace SpectrumSetup
