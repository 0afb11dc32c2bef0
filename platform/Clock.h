#pragma once
// Clock calls the system's code is written in: calendar seconds, a millisecond tick,
// the UTC and local date and time, and sleeping.
#include <cstdint>
#include <functional>

using WORD = uint16_t;
using DWORD = uint32_t;

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

int64_t _time64(int64_t* out);
// Milliseconds since an arbitrary start, wrapping after 49.7 days.
DWORD GetTickCount();
// Monotonic milliseconds for deadlines (does not wrap).
int64_t SteadyMilliseconds();
void GetSystemTime(SYSTEMTIME* out);
void GetLocalTime(SYSTEMTIME* out);
void Sleep(DWORD milliseconds);

// Tests fix the wall clock that GetSystemTime and GetLocalTime report; an empty
// function restores the real clock.
void SetWallClockForTesting(std::function<int64_t()> unixMilliseconds);
