// Setting the host's clock and zone: refused without the right to do it, and reported.
// The real operations are only ever called by a child process that has given up its
// privileges first, with the time and zone the machine has already.
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Clock.h"

namespace {

// Runs `body` in a child without privileges; its exit code.
int RunUnprivileged(int (*body)())
{
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(100); // could not give up the privileges: do nothing
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

TEST(HostClock, SettersReportThatTheyAreNotPermitted)
{
    const int clock = RunUnprivileged([] {
        SYSTEMTIME now;
        GetSystemTime(&now);
        if (SetSystemTime(&now))
            return 1;
        return IsPermissionError(LastClockError()) ? 0 : 2;
    });
    EXPECT_EQ(clock, 0) << "setting the clock without the right to must fail as not permitted";
    const int zone = RunUnprivileged([] {
        TIME_ZONE_INFORMATION z{};
        GetTimeZoneInformation(&z);
        z.Bias = (z.Bias / 60) * 60;
        if (SetTimeZoneInformation(&z))
            return 1;
        return IsPermissionError(LastClockError()) ? 0 : 2;
    });
    EXPECT_EQ(zone, 0) << "setting the zone without the right to must fail as not permitted";
}

// Dates that do not exist never reach the host, whoever asks.
TEST(HostClock, ImpossibleDatesAreRefused)
{
    int calls = 0;
    SetHostClockForTesting({[&](const SYSTEMTIME&) { ++calls; return 0; }, nullptr, nullptr});
    const SYSTEMTIME cases[] = {
        {2026, 2, 0, 29, 0, 0, 0, 0}, {2026, 4, 0, 31, 0, 0, 0, 0}, {2026, 13, 0, 1, 0, 0, 0, 0},
        {2026, 1, 0, 0, 0, 0, 0, 0},  {2026, 1, 0, 1, 24, 0, 0, 0}, {2100, 2, 0, 29, 0, 0, 0, 0},
    };
    for (const SYSTEMTIME& t : cases) {
        EXPECT_FALSE(SetSystemTime(&t)) << t.wYear << "-" << t.wMonth << "-" << t.wDay << " " << t.wHour;
        EXPECT_EQ(LastClockError(), EINVAL);
    }
    EXPECT_EQ(calls, 0);
    const SYSTEMTIME leapDay{2028, 2, 2, 29, 23, 59, 59, 0};
    EXPECT_TRUE(SetSystemTime(&leapDay));
    EXPECT_EQ(calls, 1);
    SetHostClockForTesting({});
}

} // namespace
