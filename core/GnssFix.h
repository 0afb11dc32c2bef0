#pragma once
// The last GNSS fix the DSP reported (reply 0xF3): written by the thread that talks to
// the DSP, read by the GUI, so readers take a copy.
#include <array>
#include <cstdint>
#include <string>

#include "core/SharedCopy.h"

struct GnssFix {
    static constexpr size_t kSize = 32;
    std::array<uint8_t, kSize> bytes{};

    int32_t LatitudeE6() const;
    int32_t LongitudeE6() const;
    int32_t ElevationCm() const;
    uint32_t TimeOfDayMs() const;
    uint8_t FixState() const { return bytes[16]; } // 0 and 0xFF: no fix
    // A fix state that says fixed and every position and time field inside its range: a
    // fix with an impossible value is no fix to show or log.
    bool HasFix() const;
    float Pitch() const;
    float Roll() const;
    float Heading() const; // 400 or more: no compass
};

extern SharedCopy<GnssFix> g_gnssFix;

// The status-line text of a fix: "lat=…, lon=…\nelev=… m, time=h:m:s" (the time rounded
// up to the second, but never past the day's last one), or "GNSS signal lost" without a
// fix.
std::string GnssFixText(const GnssFix& fix);
