#pragma once
// The program's outer loop: one main window per pass, read from the address file anew
// each time, for as long as a window asks to be reopened; then, if asked, the program
// starts itself again.
#include <functional>
#include <string>

#include "app/DspIpConfigFile.h"

struct StartupHooks {
    // Builds the main window for the configuration, runs it modally and destroys it.
    std::function<void(const DspIpConfig&)> runMainWindow;
    // Starts a program file; the default starts it detached without a shell and watches
    // its first seconds. `upgradeUndone`: the program is the previous one, put back
    // because the upgraded one could not start, and is to tell the operator so.
    std::function<bool(const std::string& program, bool upgradeUndone)> launch;
    // Whether the program has been asked to end from outside (a termination signal), also
    // when no event loop has run since to act on it. Asked so, the loop starts no program
    // any more, and a program it started that has ended since ended on the same request
    // (the signal reaches the program's whole group): that is no failed upgrade, and the
    // files stay as installed. Unset: never asked.
    std::function<bool()> endRequested;
    const char* configFile = kDspIpConfigFileName;
};

// A program started from the system's root folder (as by a start-up service) works in
// the folder of its own program file, where its cfg and results folders are.
void ApplyWorkingDirectoryRule();

// The program file of this process.
std::string OwnProgramFile();

// The program file as it was named when the program started: an upgrade renames the
// running file to its backup name and puts the new program under this name, which the
// restart then starts. Tests name a file of their own.
std::string InstalledProgramFile();
void SetInstalledProgramFileForTesting(std::string path);

// How the restart loop tells the previous program it starts after a failed upgrade that
// the upgrade was undone: this variable, set to "1" in that program's environment only.
inline constexpr const char* kUpgradeUndoneVariable = "VKA_UPGRADE_UNDONE";

// Runs the passes; returns the restart code the last window left. When that code asks
// for a program start and the program just upgraded cannot be started, the replaced
// program and image are put back and the old program is started instead, told that the
// upgrade was undone. `started` (when given) tells whether the program asked for is
// running; true when none was, or when this program was asked to end before the start
// could be judged. A program started so learns it here (g_upgradeUndone) before its
// first window opens.
int RunRestartLoop(const StartupHooks& hooks, bool* started = nullptr);

// Starts a program detached (no shell); false when it could not start. With `watchMs`,
// a program that ends within that time, however it ends (one whose libraries cannot be
// loaded, or one that gives up at once with status 0), counts as not started either.
// The program is told that an upgrade was undone only when `upgradeUndone` is set. The
// watch ends early, the program counted as running, once `stopWatching` holds.
bool LaunchDetached(const std::string& program, int watchMs = 0, bool upgradeUndone = false,
                    const std::function<bool()>& stopWatching = {});
