#include "platform/Clock.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

namespace {
std::mutex g_wallClockMutex;
std::function<int64_t()> g_wallClock;

int64_t WallMilliseconds()
{
    {
        std::lock_guard lock(g_wallClockMutex);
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
