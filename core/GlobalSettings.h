#pragma once
// Process-wide values that the start-up code sets before any thread talks to the DSP.
#include <atomic>
#include <cstdint>

// Factory flag sent with every time synchronisation; set from the GUI type at start-up.
extern uint16_t g_factoryMode;

// A file job (a capture being written, a file-manager job) is running (1), or running
// with a stop asked of it (2); its worker sets it back to idle (0) when it ends.
// Closing the program and a second job are refused while it is not idle.
extern std::atomic<uint8_t> g_fileJobState;
namespace FileJobState {
enum : uint8_t { kIdle = 0, kRunning = 1, kStopAsked = 2 };
}

// The 40 GHz down-converter is fitted: set from the factory menu; gain offsets are then
// entered as the converter's attenuation.
extern std::atomic<uint8_t> g_downConverter40GHz;
