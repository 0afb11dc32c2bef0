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

// The host's time zone as far as the system's code uses it: the standard offset in
// minutes west of UTC (daylight saving left out).
struct TIME_ZONE_INFORMATION {
    int32_t Bias;
};

// Reads the host's zone; returns 0.
DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* out);
// Sets the host's clock to the UTC time given (milliseconds included). Needs the right to
// set the clock: without it, or for a time that does not exist, it changes nothing and
// returns false; LastClockError() then tells why (EPERM, EACCES, EINVAL ...).
bool SetSystemTime(const SYSTEMTIME* utc);
// Sets the host's zone to the whole-hour offset given by the bias (the zone files of
// fixed offsets have no daylight saving). Needs the right to change the system's zone:
// without it nothing changes and it returns false, with LastClockError() set.
bool SetTimeZoneInformation(const TIME_ZONE_INFORMATION* zone);
// The errno of this thread's last failed SetSystemTime or SetTimeZoneInformation.
int LastClockError();
// True when the error says the caller lacks the right to do it.
bool IsPermissionError(int error);

// Tests never change the machine's clock or zone: they install stand-ins for the three
// host operations (each returns 0 or an errno; the bias reader returns minutes west of
// UTC). An empty member keeps that operation unchanged; HostClockForTesting{} restores
// the real ones.
struct HostClockForTesting {
    std::function<int(const SYSTEMTIME& utc)> setTime;
    std::function<int(int32_t bias)> setZone;
    std::function<int32_t()> zoneBias;
};
void SetHostClockForTesting(HostClockForTesting hooks);
