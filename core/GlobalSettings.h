#pragma once
// Process-wide values that the start-up code sets before any thread talks to the DSP.
#include <cstdint>

// Factory flag sent with every time synchronisation; set from the GUI type at start-up.
extern uint16_t g_factoryMode;
