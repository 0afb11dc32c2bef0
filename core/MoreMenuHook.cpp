/*
 * Keeps the installed More menu runner in a function-local static; running without one returns 0.
 */
#include "core/MoreMenuHook.h"

namespace {
MoreMenuRunner& Installed()
{
    static MoreMenuRunner runner;
    return runner;
}
} // namespace

void SetMoreMenuRunner(MoreMenuRunner runner) { Installed() = std::move(runner); }

int RunMoreMenu(DspCommandPacket& packet) { return Installed() ? Installed()(packet) : 0; }
