#pragma once
// Whether a reply's settings echo can be the instrument's state: a result whose echo holds
// a value no setting can take is damaged, and is refused with the rest of it; the echo of
// such an acknowledgement is not taken over.
#include <cstdint>

#include "core/CommonSettingsBlock.h"

// True when every echoed field with a known range lies inside it (averaging 1..511, digital
// gain 0..30, a DSP event code the instrument sends, and for the analyser variants a
// 100-Hz digit 0..9, an effective span code 0..10 and a centre within the instrument's
// reported range).
bool SettingsEchoInRange(const CommonSettingsBlock& echo, uint8_t variant);
