#include "modes/ModeFactories.h"

#include "app/ModeFactory.h"
#include "core/InstrumentVariant.h"
#include "modes/spectrum/SPANA_Test.h"

void InstallModeFactories()
{
    SetModeFactory([](uint8_t variant, uint8_t modeId, MainWindowKeys* window, DspCommandPacket* packet,
                      std::FILE* debugLog) -> TestBase* {
        // The RF and network-analyser variants start with the spectrum analyser; the
        // other modes join as they are built.
        if (variant != InstrumentVariant::kHxt && modeId == 0)
            return CreateSpanaTest(window, packet, variant, debugLog);
        return nullptr;
    });
}
