#pragma once
// The More menu belongs to the application shell, but every mode's key 113 opens it. The
// main window installs the runner while it exists; without one the key does nothing.
#include <functional>

class DspCommandPacket;

// Runs the More menu modally with the command packet; returns its result word, a click
// result of the soft-key protocol.
using MoreMenuRunner = std::function<int(DspCommandPacket&)>;

void SetMoreMenuRunner(MoreMenuRunner runner);
// 0 when no runner is installed.
int RunMoreMenu(DspCommandPacket& packet);
