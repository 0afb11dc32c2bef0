#pragma once
// Process-wide values that the start-up code sets before any thread talks to the DSP.
#include <atomic>
#include <cstdint>

// Factory flag sent with every time synchronisation; set from the GUI type at start-up.
extern uint16_t g_factoryMode;

// The file manager's job is running (1), or running with a stop asked of it (2); its
// worker sets it back to idle (0) when it ends. A second job is refused while it is not
// idle. It is the job's alone: a capture written meanwhile has a flag of its own.
extern std::atomic<uint8_t> g_fileJobState;
namespace FileJobState {
enum : uint8_t { kIdle = 0, kRunning = 1, kStopAsked = 2 };
}

// A capture is being written by the link's writer thread: set by the link before the
// writer starts, cleared by the writer at its end. Closing the program is refused while
// it or a file job runs (core/FileJobEnd.h).
extern std::atomic<bool> g_captureWriting;

// The 40 GHz down-converter is fitted: set from the factory menu; gain offsets are then
// entered as the converter's attenuation.
extern std::atomic<uint8_t> g_downConverter40GHz;
