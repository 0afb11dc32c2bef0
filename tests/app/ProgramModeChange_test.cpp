// The instrument asks the running program for another mode, handing over that mode's
// setup: the program leaves its first mode and starts the one asked for, as the CPU
// script relies on to measure any mode of the programs as they are shipped.
#include <gtest/gtest.h>

#include <fstream>

#include "core/DefaultSettingsImage.h"
#include "core/InstrumentVariant.h"
#include "core/TestBase.h"
#include "tests/app/ProgramPair.h"

TEST(ProgramModeChange, TheProgramStartsTheModeTheSimulatedDspAsksFor)
{
    // The adjacent channel power mode's factory setup, as the next start would read it.
    g_defaultSettings.Clear();
    InitDspSettingsDefaults(InstrumentVariant::kVka);
    std::vector<uint8_t> setup = TestBase::StoredModeSettings(InstrumentVariant::kVka, 6);
    ASSERT_FALSE(setup.empty());
    setup.resize(64);
    TempDir files;
    std::ofstream(files.File("setup.bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(setup.data()), std::streamsize(setup.size()));

    ProgramPair run({"--push-mode", "6", "--push-setup", files.File("setup.bin")});
    // The window opens on the analyser, shows its results, and then takes the mode asked for.
    ASSERT_TRUE(run.Await("command 1 seq")) << run.log;
    EXPECT_NE(run.log.substr(run.log.rfind("command 1 seq")).find(" mode 0 arg"), std::string::npos) << run.log;
    ASSERT_TRUE(run.Await("the GUI started mode 6", 20000)) << run.log;
}
