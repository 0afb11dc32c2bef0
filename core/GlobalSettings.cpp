#include "core/GlobalSettings.h"

uint16_t g_factoryMode = 0;
