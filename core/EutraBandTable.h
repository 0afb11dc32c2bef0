#pragma once
// The E-UTRA operating bands by which the operator may pick a frequency as a band and a
// channel number instead of in MHz. Band menus, the frequency caption, the keypad and the
// horizontal drag read the table by row index.
#include <array>
#include <cstdint>

struct EutraBandRow {
    uint32_t band;       // operating band number
    uint32_t dlLowKhz;   // lowest downlink carrier frequency, kHz
    uint32_t dlOffset;   // channel number of the lowest downlink carrier
    uint32_t channels;   // downlink width in 100-kHz channels
    uint32_t ulLowKhz;   // lowest uplink carrier frequency, kHz; 0 when the band has no uplink
    uint32_t ulOffset;   // channel number of the lowest uplink carrier; 0 without uplink
    uint32_t ulChannels; // uplink width in 100-kHz channels; narrower than the downlink in a few bands

    bool HasUplink() const { return ulLowKhz != 0; }
    // Both directions share one frequency range.
    bool IsTdd() const { return ulLowKhz == dlLowKhz; }

    uint32_t LowKhz(bool uplink) const { return uplink ? ulLowKhz : dlLowKhz; }
    uint32_t Offset(bool uplink) const { return uplink ? ulOffset : dlOffset; }
    uint32_t ChannelCount(bool uplink) const { return uplink ? ulChannels : channels; }
    // Carrier frequency of channel index c (0 .. ChannelCount - 1) of one direction; its
    // channel number is Offset(uplink) + c.
    uint32_t FrequencyKhz(bool uplink, uint32_t c) const { return LowKhz(uplink) + c * 100; }
};

inline constexpr int kEutraBandRowCount = 71;

extern std::array<EutraBandRow, kEutraBandRowCount> EutraBandTable;

// Clears the table and fills its rows; called once when the main window starts.
void InitEutraBandTable();
