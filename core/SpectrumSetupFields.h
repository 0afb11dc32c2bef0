#pragma once
// Fields of the spectrum modes' setup (packet bytes 24..43, five words s0..s4) that the
// measurement core itself reads or repairs.
#include "core/CommonSettingsBlock.h"

namespace SpectrumSetup {
inline constexpr SettingsField kSpanIndex{0, 0, 4};  // index into the instrument's span table
inline constexpr SettingsField kSpanExtra{0, 6, 3};  // cleared with a factory span
inline constexpr SettingsField kRbwCode{0, 28, 4};
// The highest span index a stored setup may bring back.
inline constexpr uint32_t kMaxStoredSpanIndex = 9;
} // namespace SpectrumSetup
