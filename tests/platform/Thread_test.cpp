/*
 * Checks that AfxBeginThread runs a procedure on another thread and reports its end and exit code,
 * and that GetSystemTime splits a millisecond wall-clock reading from a test hook into UTC fields.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/Clock.h"
#include "platform/Thread.h"

namespace {
std::atomic<int> g_ran{0};

UINT Work(void* param)
{
    // The sleep keeps the procedure running after AfxBeginThread returns, so WaitForEnd has a real
    // wait to make.
    Sleep(20);
    g_ran.store(*static_cast<int*>(param));
    return 7;
}
} // namespace

TEST(AfxBeginThread, RunsTheProcedureOnItsOwnAndReportsItsEnd)
{
    int value = 42;
    auto thread = AfxBeginThread(Work, &value);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(thread->WaitForEnd(5000));
    EXPECT_TRUE(thread->Finished());
    EXPECT_EQ(thread->ExitCode(), 7u);
    EXPECT_EQ(g_ran.load(), 42);
}

TEST(Clock, WallClockFieldsInUtc)
{
    // 2026-04-27 09:08:07.654 UTC
    SetWallClockForTesting([] { return int64_t(1777280887) * 1000 + 654; });
    SYSTEMTIME t{};
    GetSystemTime(&t);
    SetWallClockForTesting({});
    EXPECT_EQ(t.wYear, 2026);
    EXPECT_EQ(t.wMonth, 4);
    EXPECT_EQ(t.wDay, 27);
    EXPECT_EQ(t.wHour, 9);
    EXPECT_EQ(t.wMinute, 8);
    EXPECT_EQ(t.wSecond, 7);
    EXPECT_EQ(t.wMilliseconds, 654);
}
