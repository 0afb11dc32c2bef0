/*
 * Builds texts from the clock and the GNSS fix. The file-name suffix and the packed date use local
 * time, and the CSV position columns fall back to UTC seconds when there is no fix.
 */
#include "app/TimeTexts.h"

#include <cstdio>

#include "core/GnssFix.h"
#include "core/TextFormat.h"
#include "platform/Clock.h"

std::string GetTimestampSuffix()
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    char text[32];
    std::snprintf(text, sizeof text, "_%u%02u%02u%02u%02u%02u", unsigned(t.wYear), unsigned(t.wMonth),
                  unsigned(t.wDay), unsigned(t.wHour), unsigned(t.wMinute), unsigned(t.wSecond));
    return text;
}

std::string FormatGpsColumns()
{
    const GnssFix fix = g_gnssFix.Get();
    char seconds[16];
    if (fix.HasFix()) {
        std::snprintf(seconds, sizeof seconds, "%u", fix.TimeOfDayMs() / 1000);
        return FormatFixedPoint(fix.LongitudeE6(), 1000000) + "," + FormatFixedPoint(fix.LatitudeE6(), 1000000) +
               "," + seconds;
    }
    SYSTEMTIME t;
    GetSystemTime(&t);
    // Seconds since UTC midnight: 13:05:09 gives 47109.
    std::snprintf(seconds, sizeof seconds, "%u", unsigned(t.wHour) * 3600u + t.wMinute * 60u + t.wSecond);
    return std::string("-,-,") + seconds;
}

uint32_t GetPackedDate()
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    // Hour takes the low 8 bits, day the next 8, month the 4 above them, and the year starts at
    // bit 20.
    return uint32_t(t.wYear) << 20 | uint32_t(t.wMonth) << 16 | uint32_t(t.wDay) << 8 | t.wHour;
}
