#pragma once
// How the main window gets its measurement modes. The modes are built above the
// application shell, so the program installs the factory at start-up.
#include <cstdint>
#include <cstdio>
#include <functional>

class TestBase;
class MainWindowKeys;
class DspCommandPacket;

// The mode of this id for the variant, or null when the variant has no such mode (yet).
using ModeFactory =
    std::function<TestBase*(uint8_t variant, uint8_t modeId, MainWindowKeys*, DspCommandPacket*, std::FILE* debugLog)>;

void SetModeFactory(ModeFactory factory);
TestBase* CreateMode(uint8_t variant, uint8_t modeId, MainWindowKeys* window, DspCommandPacket* packet,
                     std::FILE* debugLog);
