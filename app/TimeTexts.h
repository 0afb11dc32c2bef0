#pragma once
// Texts made from the clock and the GNSS fix for file names and CSV logs.
#include <cstdint>
#include <string>

// "_%u%02u%02u%02u%02u%02u" of the local time: year, month, day, hour, minute, second.
std::string GetTimestampSuffix();

// Longitude, latitude and seconds of the day as three CSV columns: from the GNSS fix
// when there is one, else "-" for both positions and the seconds of the UTC time now.
std::string FormatGpsColumns();

// year << 20 | month << 16 | day << 8 | hour of the local time.
uint32_t GetPackedDate();
