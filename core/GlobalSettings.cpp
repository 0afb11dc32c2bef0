/*
 * Defines the process-wide flags the header declares, all starting at zero.
 */
#include "core/GlobalSettings.h"

uint16_t g_factoryMode = 0;
std::atomic<uint8_t> g_fileJobState{0};
std::atomic<bool> g_captureWriting{false};
std::atomic<uint8_t> g_downConverter40GHz{0};
