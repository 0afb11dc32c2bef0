// The settings and presets files against a program killed while it saves them: each file
// reads back as one of the two contents the program writes in turn, never a mix, never
// short, and the settings are taken at the next start.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "app/SettingsFile.h"
#include "core/FrequencyChannelTable.h"
#include "core/InstrumentVariant.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::string Contents(const fs::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class InFolder {
public:
    explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

TEST(SaveKill, FilesAreOldOrNewAfterSigkillMidSave)
{
    TempDir dir;
    fs::create_directories(dir.Path() / "cfg");
    const fs::path settings = dir.Path() / "cfg" / "defaultsettings.cfg";
    const fs::path presets = dir.Path() / "cfg" / "vkafreqchs.cfg";
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> moment(0, 40000); // microseconds into the saving
    int seenA = 0, seenB = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ChildOptions options;
        options.workingDirectory = dir.Path().string();
        ChildProcess saver("tests/app/vka-save-loop", {}, options);
        ASSERT_TRUE(saver.Started());
        ASSERT_EQ(saver.ReadLine(20000), "saving");
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        saver.Kill();

        const std::string settingsA = Contents(settings.string() + ".A"), settingsB = Contents(settings.string() + ".B");
        const std::string presetsA = Contents(presets.string() + ".A"), presetsB = Contents(presets.string() + ".B");
        ASSERT_EQ(settingsA.size(), 748u);
        ASSERT_EQ(presetsA.size(), 600u);
        ASSERT_NE(settingsA, settingsB);
        ASSERT_NE(presetsA, presetsB);
        const std::string s = Contents(settings), p = Contents(presets);
        EXPECT_TRUE(s == settingsA || s == settingsB) << "settings of " << s.size() << " bytes, a mix";
        EXPECT_TRUE(p == presetsA || p == presetsB) << "presets of " << p.size() << " bytes, a mix";
        seenA += s == settingsA;
        seenB += s == settingsB;

        // What the next start reads.
        InFolder in(dir.Path());
        EXPECT_TRUE(LoadSettingsFile(InstrumentVariant::kVka));
        FrequencyChannelTable table;
        EXPECT_TRUE(table.Load());
    }
    EXPECT_GT(seenA, 0);
    EXPECT_GT(seenB, 0) << "the kills fell while both contents were being saved";
}

} // namespace
