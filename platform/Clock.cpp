/*
 * Implements the system-style clock calls on POSIX. Wall-clock readings come from
 * WallMilliseconds, which a test may replace, and are split into seconds and milliseconds before
 * gmtime_r or localtime_r fill a SYSTEMTIME. The tick and deadline clocks read the steady clock,
 * which no test replaces. Setting the clock or the zone copies any test hook under its mutex and
 * otherwise falls back to the Real* functions, which change the host itself. Each failure's errno
 * is kept per thread for LastClockError, and a later success leaves that value as it was.
 */
#include "platform/Clock.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
std::mutex g_wallClockMutex;
// Empty means the real system clock. Guarded by g_wallClockMutex.
std::function<int64_t()> g_wallClock;

int64_t WallMilliseconds()
{
    {
        std::lock_guard lock(g_wallClockMutex);
        // The test clock is called while the mutex is held, so it must not call
        // SetWallClockForTesting itself.
        if (g_wallClock)
            return g_wallClock();
    }
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void Fill(SYSTEMTIME* out, const std::tm& t, int ms)
{
    out->wYear = WORD(t.tm_year + 1900);
    out->wMonth = WORD(t.tm_mon + 1);
    out->wDayOfWeek = WORD(t.tm_wday);
    out->wDay = WORD(t.tm_mday);
    out->wHour = WORD(t.tm_hour);
    out->wMinute = WORD(t.tm_min);
    out->wSecond = WORD(t.tm_sec);
    out->wMilliseconds = WORD(ms);
}

// Floors instead of truncating, so the millisecond part always falls in 0..999. For example, -1500
// gives -1 and -500, which becomes -2 seconds and 500 ms.
void Split(int64_t ms, std::time_t& seconds, int& rest)
{
    seconds = std::time_t(ms / 1000);
    rest = int(ms % 1000);
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
}
} // namespace

int64_t _time64(int64_t* out)
{
    // Derived from the same replaceable wall clock as GetSystemTime, so a test's fixed time shows
    // here too.
    int64_t now = WallMilliseconds() / 1000;
    if (out)
        *out = now;
    return now;
}

int64_t SteadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Keeps the low 32 bits of the steady count, so the value wraps instead of saturating.
DWORD GetTickCount() { return DWORD(SteadyMilliseconds()); }

void GetSystemTime(SYSTEMTIME* out)
{
    std::time_t s;
    int ms;
    Split(WallMilliseconds(), s, ms);
    std::tm t{};
    gmtime_r(&s, &t);
    Fill(out, t, ms);
}

void GetLocalTime(SYSTEMTIME* out)
{
    std::time_t s;
    int ms;
    Split(WallMilliseconds(), s, ms);
    std::tm t{};
    localtime_r(&s, &t);
    Fill(out, t, ms);
}

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void SetWallClockForTesting(std::function<int64_t()> unixMilliseconds)
{
    std::lock_guard lock(g_wallClockMutex);
    g_wallClock = std::move(unixMilliseconds);
}

namespace {
std::mutex g_hostClockMutex;
// Each empty member sends its operation to the host. Guarded by g_hostClockMutex.
HostClockForTesting g_hostClock;
// Per thread, so one thread's failure is never reported as another's.
thread_local int t_lastClockError = 0;

// The calendar time of a UTC date, or -1 when no such date exists (31 February,
// 25 o'clock ...): timegm would quietly carry it into the next month.
bool ToCalendarSeconds(const SYSTEMTIME& t, std::time_t& out)
{
    // Rejects out-of-range fields before timegm can normalise them. wYear is not checked here.
    if (t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 || t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59 ||
        t.wMilliseconds > 999)
        return false;
    std::tm tm{};
    tm.tm_year = int(t.wYear) - 1900;
    tm.tm_mon = int(t.wMonth) - 1;
    tm.tm_mday = int(t.wDay);
    tm.tm_hour = int(t.wHour);
    tm.tm_min = int(t.wMinute);
    tm.tm_sec = int(t.wSecond);
    const std::time_t s = timegm(&tm);
    // timegm rewrites tm after normalising, so a changed day or month shows the date did not
    // exist. For example, 31 February comes back as 3 March.
    if (s == std::time_t(-1) || tm.tm_mday != int(t.wDay) || tm.tm_mon != int(t.wMonth) - 1)
        return false;
    out = s;
    return true;
}

int RealSetTime(const SYSTEMTIME& utc)
{
    std::time_t s;
    if (!ToCalendarSeconds(utc, s))
        return EINVAL;
    timespec ts{};
    ts.tv_sec = s;
    // Milliseconds 0..999 are already checked, so the nanoseconds stay below one second.
    ts.tv_nsec = long(utc.wMilliseconds) * 1000000L;
    return clock_settime(CLOCK_REALTIME, &ts) == 0 ? 0 : errno;
}

// The fixed-offset zones are named with the sign turned round: three hours east of UTC
// is "Etc/GMT-3".
int RealSetZone(int32_t bias)
{
    // Only whole hours are accepted, because the Etc zones have whole-hour offsets only.
    if (bias % 60 != 0)
        return EINVAL;
    // The bias is minutes west of UTC. A bias of -180 gives east = 3 and the name "Etc/GMT-3"; a
    // bias of 300 gives east = -5 and "Etc/GMT+5".
    const int east = -bias / 60;
    // Matches the range of the Etc/GMT zone files, -12 to +14.
    if (east < -12 || east > 14)
        return EINVAL;
    std::string name = "Etc/GMT";
    if (east != 0)
        name += (east > 0 ? "-" : "+") + std::to_string(east > 0 ? east : -east);
    const std::string target = "/usr/share/zoneinfo/" + name;
    struct stat st {};
    // Refuses to point /etc/localtime at a zone file that does not exist.
    if (::stat(target.c_str(), &st) != 0)
        return errno;
    // The new link is made beside the old one and renamed over it, so that the zone is
    // never missing; both steps need the right to write the system's folder.
    const char* link = "/etc/localtime";
    const std::string fresh = std::string(link) + ".new";
    ::unlink(fresh.c_str());
    if (::symlink(target.c_str(), fresh.c_str()) != 0)
        return errno;
    if (std::rename(fresh.c_str(), link) != 0) {
        const int error = errno;
        ::unlink(fresh.c_str());
        return error;
    }
    // Makes this process re-read the zone it just set.
    tzset();
    return 0;
}

int32_t RealZoneBias()
{
    // Re-reads the zone first, so a change made since the last call is seen.
    tzset();
    // `timezone` is the standard offset in seconds west of UTC.
    return int32_t(timezone / 60);
}

// True for success; a failure is kept for LastClockError.
bool Succeeded(int error)
{
    if (error != 0)
        t_lastClockError = error;
    return error == 0;
}
} // namespace

DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* out)
{
    std::function<int32_t()> bias;
    {
        std::lock_guard lock(g_hostClockMutex);
        // The hook is copied under the lock and called outside it, so a hook may take its time
        // without blocking other setters.
        bias = g_hostClock.zoneBias;
    }
    out->Bias = bias ? bias() : RealZoneBias();
    return 0;
}

bool SetSystemTime(const SYSTEMTIME* utc)
{
    std::function<int(const SYSTEMTIME&)> set;
    {
        std::lock_guard lock(g_hostClockMutex);
        set = g_hostClock.setTime;
    }
    std::time_t unused;
    // Checked before any hook runs, so test hooks never receive a date that does not exist.
    if (!ToCalendarSeconds(*utc, unused))
        return Succeeded(EINVAL);
    return Succeeded(set ? set(*utc) : RealSetTime(*utc));
}

bool SetTimeZoneInformation(const TIME_ZONE_INFORMATION* zone)
{
    std::function<int(int32_t)> set;
    {
        std::lock_guard lock(g_hostClockMutex);
        set = g_hostClock.setZone;
    }
    return Succeeded(set ? set(zone->Bias) : RealSetZone(zone->Bias));
}

int LastClockError() { return t_lastClockError; }

// EROFS counts too: the folder holding /etc/localtime may be read-only.
bool IsPermissionError(int error) { return error == EPERM || error == EACCES || error == EROFS; }

void SetHostClockForTesting(HostClockForTesting hooks)
{
    std::lock_guard lock(g_hostClockMutex);
    g_hostClock = std::move(hooks);
}
