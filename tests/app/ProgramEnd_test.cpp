// Ended from outside (Ctrl-C, kill, the session ending), the operator's program ends as
// its close key ends it: the DSP is told, and the settings are saved so that the next
// start opens where this one ended.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/app/ProgramPair.h"

namespace fs = std::filesystem;

TEST(ProgramEnd, ATerminationSignalClosesAsTheCloseKeyDoes)
{
    ProgramPair run({});
    ASSERT_TRUE(run.Await("command 1 ")) << run.log;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // results drawn
    const fs::path settings = run.dir.File("cfg/defaultsettings.cfg");
    ASSERT_FALSE(fs::exists(settings));

    EXPECT_EQ(run.vka->Stop(), 0);
    EXPECT_TRUE(run.Await("command 45 ", 3000)) << run.log;
    EXPECT_TRUE(fs::exists(settings));
    EXPECT_GT(fs::file_size(settings), 0u);
}
