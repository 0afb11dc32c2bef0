/*
 * Holds the installed mode factory in a function-local static; CreateMode forwards every request
 * to it and returns null while none is installed.
 */
#include "app/ModeFactory.h"

namespace {
ModeFactory& Installed()
{
    static ModeFactory factory;
    return factory;
}
} // namespace

void SetModeFactory(ModeFactory factory) { Installed() = std::move(factory); }

TestBase* CreateMode(uint8_t variant, uint8_t modeId, MainWindowKeys* window, DspCommandPacket* packet,
                     std::FILE* debugLog)
{
    return Installed() ? Installed()(variant, modeId, window, packet, debugLog) : nullptr;
}
