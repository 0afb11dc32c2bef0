#pragma once
// Whether the mode measures a TDD or an FDD signal, and the request the GUI makes when
// the operator picks a frequency of the other kind: the DSP then switches its duplex
// handling to fit the new frequency.
#include "core/DspCommandPacket.h"

namespace Settings {
inline constexpr SettingsField kDuplexTdd{0, 31, 1};           // RF variants: set = TDD
inline constexpr SettingsField kDuplexSwitchRequest{4, 29, 3}; // 1: the next frequency is of the other kind
} // namespace Settings

inline bool ModeIsTdd(const DspCommandPacket& packet) { return packet.Setting(Settings::kDuplexTdd) != 0; }
inline void RequestDuplexSwitch(DspCommandPacket& packet) { packet.SetSetting(Settings::kDuplexSwitchRequest, 1); }
