#pragma once
// How the operator last chose the centre frequency: shared by every mode for the whole run
// (not saved), read by the frequency caption, the keypad and the horizontal drag. Keys
// and drags set them on the GUI thread; the caption is also built on the work thread.
#include <atomic>
#include <cstdint>

#include "core/EutraBandTable.h"

inline constexpr int32_t kBandSelectionNone = -1;                    // plain MHz entry
inline constexpr int32_t kBandSelectionGscn = kEutraBandRowCount;    // NR synchronisation raster
inline constexpr int32_t kBandSelectionNrArfcn = kEutraBandRowCount + 1; // NR global raster

// kBandSelectionNone, a row of EutraBandTable, kBandSelectionGscn or kBandSelectionNrArfcn.
extern std::atomic<int32_t> g_bandSelection;
// 1: the uplink half of the selected row; 0: the downlink half.
extern std::atomic<uint8_t> g_bandUplink;
// Channel index within the selected row, in 100-kHz steps from the row's low frequency.
extern std::atomic<int32_t> g_bandChannelOffset;
