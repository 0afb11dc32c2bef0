// The test programs' entry: the same environment for every test, however it is started
// (widgets offscreen on a 1280 x 800 screen, file names and clocks in UTC, and no drive
// of the machine it runs on: a test that wants drives gives its own), and every test
// from the globals as they stood before the first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/Paths.h"
#include "tests/support/GlobalStateReset.h"

namespace {
class GlobalsReset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { ResetGlobals(); }
};
} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen:configfile=" VKA_OFFSCREEN_CONFIG, 1);
    setenv("TZ", "UTC", 1);
    tzset();
    SetMountTableForTesting("", [](const std::string&) { return false; });
    if (std::getenv("VKA_BIN_DIR") == nullptr)
        setenv("VKA_BIN_DIR", VKA_BUILD_DIR, 1);
    ::testing::InitGoogleTest(&argc, argv);
    RegisterProgramGlobals();
    ::testing::UnitTest::GetInstance()->listeners().Append(new GlobalsReset);
    return RUN_ALL_TESTS();
}
