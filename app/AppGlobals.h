#pragma once
// Process-wide values of the application shell.
#include <atomic>
#include <cstdint>

// What happens when the main window has closed: end, open it again, or start the
// program anew (after an upgrade or "Reset and Relaunch").
namespace RestartCode {
enum : int { kEnd = 0, kReopenWindow = 1, kRelaunchVka = 2, kRelaunchHxt = 3 };
}
extern std::atomic<int> g_restartCode;

// The program's exit status: nonzero when it ended for a reason the operator was told of
// and a script must not take for an ordinary end.
namespace ProgramExit {
enum : int { kNormal = 0, kDspTakenOver = 3, kBootFailed = 4 };
}
extern std::atomic<int> g_programExitStatus;

// Nonzero once the operator handed the instrument's results over for its own recording
// in this run: a stop the instrument then asks for is the one the operator asked for.
extern std::atomic<uint8_t> g_recordingAskedByOperator;

// Set by the program: when its last window closes while a file job hangs on its drive
// (it cannot be stopped), the process ends at once once the settings are saved. Unset
// (a test that runs windows in its own process), the window waits for the job.
extern std::atomic<bool> g_endPastHungFileJob;

// Nonzero lets the drive choice offer a hard drive besides USB drives.
extern std::atomic<uint8_t> g_storageOptions;

// The ADC state at the start of the measurement (echo w3 bits 27-28): 0 normal, else a
// continuous IQ or lowered-clock state; the mode menu reads it.
extern std::atomic<uint8_t> g_adcClockMode;

// This program was started as the previous program put back after an upgrade whose new
// program could not start; the first window tells the operator so.
extern std::atomic<bool> g_upgradeUndone;
