#pragma once
// The measurement modes each instrument variant offers, handed to the main window.
#include <cstdint>
#include <cstdio>

class TestBase;
class MainWindowKeys;
class DspCommandPacket;

// The mode of the RF analyser (and network-analyser) variants for this ModeId; an
// unknown ModeId gives the spectrum analyser. Null while the mode is not built in.
TestBase* CreateVkaTest(uint8_t modeId, MainWindowKeys* window, DspCommandPacket* packet, uint8_t variant,
                        std::FILE* debugLog);
// The mode of the ultrasonic variant for this ModeId; an unknown ModeId gives mode 0.
TestBase* CreateHxtTest(uint8_t modeId, MainWindowKeys* window, DspCommandPacket* packet, std::FILE* debugLog);

// Installs the factory the main window creates its modes with, and the catalog its mode
// menus read.
void InstallModeFactories();
