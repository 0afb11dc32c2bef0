#include "core/BandSelection.h"

int32_t g_bandSelection = kBandSelectionNone;
uint8_t g_bandUplink = 0;
int32_t g_bandChannelOffset = 0;
