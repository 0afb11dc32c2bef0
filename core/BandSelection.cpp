/*
 * Shared band-choice storage; starts at plain MHz, channel offset zero.
 */
#include "core/BandSelection.h"

std::atomic<int32_t> g_bandSelection{kBandSelectionNone};
std::atomic<uint8_t> g_bandUplink{0};
std::atomic<int32_t> g_bandChannelOffset{0};
