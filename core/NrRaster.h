#pragma once
// 5G NR frequency rasters: the synchronisation raster (GSCN) on which SS blocks sit, and
// the global frequency raster (NR-ARFCN). All frequencies are in kHz.
#include <cstdint>

inline constexpr uint32_t kGscnMax = 26639;      // 24250.08 MHz + 4383 x 17.28 MHz
inline constexpr uint32_t kNrArfcnMax = 3279165; // 99999.96 MHz

// GSCN of the raster point at or below the frequency; 0 below the raster.
// 0-3000 MHz:      N x 1200 kHz + M x 50 kHz (M = 1, 3, 5), GSCN 3N + (M - 3) / 2
// 3000-24250 MHz:  3000 MHz + N x 1.44 MHz,  GSCN 7499 + N
// 24250-100000 MHz: 24250.08 MHz + N x 17.28 MHz, GSCN 22256 + N
uint32_t FreqToGscn(uint32_t kHz);

// Frequency of a GSCN; 0 for GSCN 0. Numbers past the top of the raster count as its top.
uint32_t GscnToFreq(uint32_t gscn);

// Stores FreqToGscn(kHz) in gscn; true when the frequency lies exactly on that raster point
// (GSCN 0 only for 0 kHz).
bool IsOnGscnRaster(uint32_t kHz, uint32_t& gscn);

// NR-ARFCN of the raster point at or below the frequency: 5-kHz steps below 3000 MHz,
// 15-kHz steps from 3000 MHz, 60-kHz steps from 24250.08 MHz.
uint32_t FreqToNrArfcn(uint32_t kHz);

// Frequency of an NR-ARFCN. Numbers past the top of the raster count as its top.
uint32_t NrArfcnToFreq(uint32_t arfcn);

// Stores FreqToNrArfcn(kHz) in arfcn; true when converting it back gives exactly kHz.
bool IsOnNrArfcnRaster(uint32_t kHz, uint32_t& arfcn);
