// The update file and the replacement of the installed program and DSP image: the
// newest acceptable file on the drives is taken; every bad file and every failing step
// leaves the installed files byte for byte as they were.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/AppGlobals.h"
#include "app/RestartLoop.h"
#include "app/UpdateFile.h"
#include "core/InstrumentVariant.h"
#include "tests/app/UpgradeFiles.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using namespace upgrade_test;

namespace {

TEST(UpdateFileHeader, CheckWordIsTheBitReversalOfTheSizes)
{
    EXPECT_EQ(ReverseBits32(1), 0x80000000u);
    EXPECT_EQ(ReverseBits32(0x0000F00Du), 0xB00F0000u);
    const struct {
        uint32_t p, d, check, version;
        bool acceptable;
    } cases[] = {
        {1000, 1000, 0, kProgramVersion, true},                        // P = D: check word 0
        {3, 1, 0x40000000u, kProgramVersion, true},                    // 3 ^ 1 = 2
        {3, 1, 0x40000000u, kProgramVersion - 1, false},               // older than this program
        {3, 1, 0x00000002u, 20260501, false},                          // not reversed
        {0x12345678, 0x10, ReverseBits32(0x12345668), 20260501, true},
        {0x12345678, 0, ReverseBits32(0x12345678), 20260501, false},   // no image
        {0, 0x12345678, ReverseBits32(0x12345678), 20260501, false},   // no program
        {0, 0, 0, kProgramVersion, false},                             // nothing at all
    };
    for (const auto& c : cases) {
        uint8_t bytes[16];
        WriteU32(bytes, c.p);
        WriteU32(bytes + 4, c.d);
        WriteU32(bytes + 8, c.check);
        WriteU32(bytes + 12, c.version);
        EXPECT_EQ(UpdateFileHeader::Read(bytes).Acceptable(), c.acceptable) << c.p << " " << c.d;
    }
}

class UpgradeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = fs::current_path();
        fs::current_path(work_.Path());
        fs::create_directories("bin");
        fs::create_directories(usbE_.Path());
        program_ = (work_.Path() / "bin" / "VKA").string();
        WriteAll(program_, oldProgram_);
        chmod(program_.c_str(), 0755);
        WriteAll("RF_DSP.bin", oldImage_);
        WriteAll("RF_DSP.old", Bytes("an image two upgrades old"));
        SetInstalledProgramFileForTesting(program_);
        SetDriveRootsForTesting({{'E', usbE_.Path().string()}, {'F', usbF_.Path().string()}});
        files_ = *UpgradeFilesFor(InstrumentVariant::kVka);
    }
    void TearDown() override
    {
        SetUpgradeRenameForTesting({});
        SetDriveRootsForTesting({});
        SetInstalledProgramFileForTesting("");
        fs::current_path(previous_);
    }

    // The installed files and nothing written beside them.
    void ExpectInstalledUnchanged(const std::string& what)
    {
        EXPECT_EQ(ReadAll(program_), oldProgram_) << what;
        EXPECT_EQ(ReadAll("RF_DSP.bin"), oldImage_) << what;
        EXPECT_FALSE(fs::exists(program_ + ".new")) << what;
        EXPECT_FALSE(fs::exists("RF_DSP.bin.new")) << what;
    }

    // Finds the update file and installs it; the message of the first failure.
    std::string Upgrade()
    {
        std::string message;
        std::FILE* update = FindUpdateImage(files_, message);
        if (update == nullptr)
            return message;
        if (WriteProgramFile(files_, update, message) != 0 || !InstallStagedFiles(files_, message))
            return message;
        return "";
    }

    TempDir work_, usbE_, usbF_;
    fs::path previous_;
    std::string program_;
    UpgradeFiles files_;
    // Started, it leaves a mark in the working directory.
    const std::vector<uint8_t> oldProgram_ = Bytes("#!/bin/sh\necho old >started\n");
    const std::vector<uint8_t> oldImage_ = Bytes("old DSP image");
};

TEST_F(UpgradeTest, GoodFileReplacesProgramAndImageAndKeepsTheOldOnesAsBackups)
{
    std::vector<uint8_t> program(150000), image(70001);
    for (size_t i = 0; i < program.size(); ++i)
        program[i] = uint8_t(i * 7);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i * 13 + 1);
    WriteAll(usbE_.File("VKA_update.bin"), UpdateFile(program, image, kProgramVersion));
    EXPECT_EQ(Upgrade(), "");
    EXPECT_EQ(ReadAll(program_), program);
    EXPECT_EQ(ReadAll("RF_DSP.bin"), image);
    EXPECT_EQ(ReadAll((work_.Path() / "bin" / "VKA.old").string()), oldProgram_);
    EXPECT_EQ(ReadAll("RF_DSP.old"), oldImage_) << "the backup of an earlier upgrade has gone";
    struct stat st{};
    ASSERT_EQ(stat(program_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u) << "the new program can be started";
    EXPECT_FALSE(fs::exists(program_ + ".new"));
    EXPECT_EQ(files_.restartCode, RestartCode::kRelaunchVka);
    EXPECT_EQ(UpgradeFilesFor(InstrumentVariant::kHxt)->image, "HXT_DSP.bin");
    EXPECT_FALSE(UpgradeFilesFor(InstrumentVariant::kPeb)) << "no upgrade for this instrument";
}

TEST_F(UpgradeTest, NewestFileOnAnyDriveWinsAndTiesGoToTheLowerLetter)
{
    const auto a = Bytes("program A"), b = Bytes("program B");
    WriteAll(usbE_.File("VKA_update.bin"), UpdateFile(a, a, kProgramVersion));
    WriteAll(usbF_.File("VKA_update.bin"), UpdateFile(b, b, 20260501));
    EXPECT_EQ(Upgrade(), "");
    EXPECT_EQ(ReadAll(program_), b);
    WriteAll(usbE_.File("VKA_update.bin"), UpdateFile(a, a, 20260501));
    EXPECT_EQ(Upgrade(), "");
    EXPECT_EQ(ReadAll(program_), a) << "equal versions: drive E";
    // A drive whose file has no whole header is passed over.
    WriteAll(usbE_.File("VKA_update.bin"), Bytes("short"));
    EXPECT_EQ(Upgrade(), "");
    EXPECT_EQ(ReadAll(program_), b);
}

// Every bad file and every failing step: one message, and the installed files as they
// were.
TEST_F(UpgradeTest, BadFilesAndFailingStepsLeaveTheInstalledFilesAlone)
{
    std::vector<uint8_t> program(100000, 0x5A), image(60000, 0xA5);
    const std::vector<uint8_t> good = UpdateFile(program, image);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        std::string failingWrite;  // host path part whose writes fail half way
        int failingRename;         // 1-based rename that fails, 0 none
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no file", {}, "", 0, "Required file 'VKA_update.bin' not found on any drives"},
        {"bad check word", UpdateFile(program, image, kProgramVersion, false), "", 0,
         "Upgrade file header encoding error"},
        {"empty program", UpdateFile({}, image), "", 0, "Upgrade file header encoding error"},
        {"empty image", UpdateFile(program, {}), "", 0, "Upgrade file header encoding error"},
        {"both empty", UpdateFile({}, {}), "", 0, "Upgrade file header encoding error"},
        {"lower version", UpdateFile(program, image, kProgramVersion - 1), "", 0,
         "Update version is lower than the existing version. Abort."},
        {"cut in the program", std::vector<uint8_t>(good.begin(), good.begin() + 50000), "", 0, ".exe file read error"},
        {"no whole header", std::vector<uint8_t>(good.end() - 10, good.end()), "", 0, "Upgrade file header read error"},
        {"cut in the image", std::vector<uint8_t>(good.begin(), good.end() - 1), "", 0, ".bin file read error"},
        {"program write fails", good, "VKA.new", 0, ".exe file write error"},
        {"image write fails", good, "RF_DSP.bin.new", 0, ".bin file write error"},
        {"program not renamed", good, "", 1, "Error while renaming VKA.exe file"},
        {"image not renamed", good, "", 2, "Error while renaming RF_DSP.bin file"},
        {"new program not renamed", good, "", 3, "Error while renaming VKA.exe file"},
        {"new image not renamed", good, "", 4, "Error while renaming RF_DSP.bin file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(usbE_.File("VKA_update.bin"));
        if (!c.file.empty())
            WriteAll(usbE_.File("VKA_update.bin"), c.file);
        int renames = 0;
        SetUpgradeRenameForTesting([&](const std::string&, const std::string&) { return ++renames != c.failingRename; });
        std::unique_ptr<FailingDisk> disk;
        if (!c.failingWrite.empty())
            disk = std::make_unique<FailingDisk>(c.failingWrite, 30000);
        EXPECT_EQ(Upgrade(), c.message);
        ExpectInstalledUnchanged(c.what);
    }
}

// A program for the upgrade tests: it writes its name and the notice it was started with
// (empty without one) to "started", then runs until the test leaves "stop" (or 60 s
// pass), as the operator's program runs until it is ended, and leaves "ended".
std::vector<uint8_t> LongRunningProgram(const std::string& name)
{
    return Bytes("#!/bin/sh\necho \"" + name + " ${VKA_UPGRADE_UNDONE:-}\" >started\n"
                 "i=0\nwhile [ ! -e stop ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n"
                 "echo ended >ended\n");
}

// The mark the started program left ("started"), waited for.
std::vector<uint8_t> AwaitStartedMark()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ReadAll("started").empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return ReadAll("started");
}

// Ends a program LongRunningProgram wrote and waits until it has ended, so that none runs
// on beyond its case (nor holds the test's output open).
void EndStartedProgram()
{
    WriteAll("stop", Bytes("the case is over"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists("ended") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(fs::exists("ended"));
    fs::remove("stop");
    fs::remove("ended");
}

// Through the restart loop, as the More menu's upgrade and the program's end run it, with
// real program starts: whatever the update file holds, the operator ends up with a
// program that runs, the old one with its old image when the new one cannot start, and
// that old one is told that the upgrade was undone. A new program that ends at once did
// not take over, whatever its exit status.
TEST_F(UpgradeTest, AnUpdateThatCannotRunLeavesTheOldProgramRunning)
{
    const std::vector<uint8_t> image(5000, 0x3C);
    const std::vector<uint8_t> oldProgram = LongRunningProgram("old");
    const std::vector<uint8_t> runs = LongRunningProgram("new");
    const std::vector<uint8_t> cannotStart(4096, 0xE5); // no format the system can start
    const std::vector<uint8_t> failsAtStart = Bytes("#!/bin/sh\nexit 127\n"); // as without its libraries
    const std::vector<uint8_t> exitsWithOne = Bytes("#!/bin/sh\nexit 1\n");
    const std::vector<uint8_t> endsAtOnce = Bytes("#!/bin/sh\nexit 0\n");
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        std::string message;           // the operator's message, empty when it installed
        const char* startedProgram;    // what the started program wrote; null: none started
        bool newFilesInstalled;
    };
    const std::vector<Case> cases = {
        {"empty program", UpdateFile({}, image), "Upgrade file header encoding error", nullptr, false},
        {"empty image", UpdateFile(runs, {}), "Upgrade file header encoding error", nullptr, false},
        {"both empty", UpdateFile({}, {}), "Upgrade file header encoding error", nullptr, false},
        {"new program cannot start", UpdateFile(cannotStart, image), "", "old 1", false},
        {"new program fails at its start", UpdateFile(failsAtStart, image), "", "old 1", false},
        {"new program ends with status 1", UpdateFile(exitsWithOne, image), "", "old 1", false},
        {"new program ends at once with status 0", UpdateFile(endsAtOnce, image), "", "old 1", false},
        {"new program starts", UpdateFile(runs, image), "", "new ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(program_, oldProgram);
        chmod(program_.c_str(), 0755);
        WriteAll("RF_DSP.bin", oldImage_);
        fs::remove("started");
        WriteAll(usbE_.File("VKA_update.bin"), c.file);

        std::string message = "the window did not run";
        StartupHooks hooks;
        hooks.configFile = "DSP_IP_addr.txt";
        hooks.runMainWindow = [&](const DspIpConfig&) {
            message = Upgrade();
            if (message.empty())
                g_restartCode = files_.restartCode;
        };
        bool started = false;
        const int code = RunRestartLoop(hooks, &started);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(code, c.message.empty() ? RestartCode::kRelaunchVka : RestartCode::kEnd);
        EXPECT_TRUE(started);
        if (c.startedProgram) {
            // The started program runs detached: wait for its mark.
            EXPECT_EQ(AwaitStartedMark(), Bytes(std::string(c.startedProgram) + "\n"));
            EndStartedProgram();
        } else {
            EXPECT_FALSE(fs::exists("started"));
        }
        if (c.newFilesInstalled) {
            EXPECT_EQ(ReadAll(program_), runs);
            EXPECT_EQ(ReadAll("RF_DSP.bin"), image);
        } else {
            EXPECT_EQ(ReadAll(program_), oldProgram);
            EXPECT_EQ(ReadAll("RF_DSP.bin"), oldImage_);
        }
        if (c.startedProgram && !c.newFilesInstalled) {
            // Undone whole: the backups are the installed files again, none is left over.
            EXPECT_FALSE(fs::exists(files_.programBackup));
            EXPECT_FALSE(fs::exists(files_.imageBackup));
        }
        struct stat st{};
        ASSERT_EQ(stat(program_.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0755u) << "the installed program can be started";
    }
}

// The program started as the previous one after a failed upgrade learns it before its
// first window, and passes the notice on to no program it starts in turn.
TEST_F(UpgradeTest, TheNoticeOfAnUndoneUpgradeReachesTheFirstWindowOnly)
{
    const struct {
        const char* value;
        bool told;
    } cases[] = {{"1", true}, {"0", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        g_upgradeUndone = false;
        setenv(kUpgradeUndoneVariable, c.value, 1);
        StartupHooks hooks;
        hooks.configFile = "DSP_IP_addr.txt";
        bool told = false;
        hooks.runMainWindow = [&](const DspIpConfig&) {
            told = g_upgradeUndone.exchange(false);
            EXPECT_EQ(std::getenv(kUpgradeUndoneVariable), nullptr) << "left for the programs this one starts";
            g_restartCode = RestartCode::kEnd;
        };
        RunRestartLoop(hooks);
        EXPECT_EQ(told, c.told);
    }
    // An ordinary relaunch (after "Reset and Relaunch") tells nothing, even when this
    // program was itself started with the notice.
    setenv(kUpgradeUndoneVariable, "1", 1);
    fs::remove("started");
    WriteAll(program_, LongRunningProgram("relaunched"));
    chmod(program_.c_str(), 0755);
    StartupHooks hooks;
    hooks.configFile = "DSP_IP_addr.txt";
    hooks.runMainWindow = [](const DspIpConfig&) { g_restartCode = RestartCode::kRelaunchVka; };
    bool started = false;
    RunRestartLoop(hooks, &started);
    EXPECT_TRUE(started);
    EXPECT_EQ(AwaitStartedMark(), Bytes("relaunched \n"));
    EndStartedProgram();
    g_upgradeUndone = false;
}


// The termination signals this test process takes while a case runs, noted as the
// program's own handler notes them: no event loop runs between windows to act on them.
std::atomic<bool> g_terminationTaken{false};

class TerminationSignalNoted {
public:
    TerminationSignalNoted()
    {
        g_terminationTaken = false;
        struct sigaction action {};
        action.sa_handler = [](int) { g_terminationTaken = true; };
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, &previous_);
    }
    ~TerminationSignalNoted() { sigaction(SIGTERM, &previous_, nullptr); }

private:
    struct sigaction previous_ {};
};

// The programs this test process started that still run (ended ones not yet reaped do
// not count).
size_t RunningChildren()
{
    size_t running = 0;
    for (const ProcessEntry& p : RunningProcesses())
        running += p.parent == long(getpid());
    return running;
}

bool AwaitNoRunningChild()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (RunningChildren() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return RunningChildren() == 0;
}

// Ctrl-C, a kill or the session's end during an upgrade's restart (or a plain "Reset and
// Relaunch") reaches the program's whole group: the old program, and the new one once it
// runs. Taken after the window's last look at it, the loop starts nothing; taken while
// the new program is watched, that program's end (at once, or after its own close) is
// the operator's end, not a failed start: the upgrade stays installed, and no third
// program starts that nobody asked for and no signal would reach.
TEST_F(UpgradeTest, ATerminationSignalDuringTheRestartStartsNothingMoreAndKeepsTheUpgrade)
{
    const std::vector<uint8_t> image(5000, 0x3C);
    const std::vector<uint8_t> oldProgram = LongRunningProgram("old");
    // The signal to the group: the parent (this test) and the new program itself.
    const std::vector<uint8_t> endsOnTheSignal =
        Bytes("#!/bin/sh\necho \"new ${VKA_UPGRADE_UNDONE:-}\" >started\nkill -TERM $PPID $$\nsleep 60\n");
    const std::vector<uint8_t> closesOnTheSignal =
        Bytes("#!/bin/sh\ntrap 'echo ended >ended; exit 0' TERM\necho \"new ${VKA_UPGRADE_UNDONE:-}\" >started\n"
              "kill -TERM $PPID $$\ni=0\nwhile [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n");
    const struct {
        const char* what;
        bool upgrade;                    // else a "Reset and Relaunch"
        bool signalBeforeStart;          // else the new program's own start sends it
        std::vector<uint8_t> newProgram;
    } cases[] = {
        {"upgrade, signal after the window's end", true, true, LongRunningProgram("new")},
        {"relaunch, signal after the window's end", false, true, LongRunningProgram("new")},
        {"upgrade, the new program ends on the signal", true, false, endsOnTheSignal},
        {"upgrade, the new program closes on the signal", true, false, closesOnTheSignal},
        {"relaunch, the new program ends on the signal", false, false, endsOnTheSignal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(program_, c.upgrade ? oldProgram : c.newProgram);
        chmod(program_.c_str(), 0755);
        WriteAll("RF_DSP.bin", oldImage_);
        fs::remove("started");
        fs::remove("ended");
        fs::remove(usbE_.File("VKA_update.bin"));
        if (c.upgrade)
            WriteAll(usbE_.File("VKA_update.bin"), UpdateFile(c.newProgram, image));

        TerminationSignalNoted noted;
        std::string message = "the window did not run";
        StartupHooks hooks;
        hooks.configFile = "DSP_IP_addr.txt";
        hooks.endRequested = [] { return g_terminationTaken.load(); };
        hooks.runMainWindow = [&](const DspIpConfig&) {
            message = c.upgrade ? Upgrade() : "";
            if (message.empty())
                g_restartCode = c.upgrade ? files_.restartCode : int(RestartCode::kRelaunchVka);
            if (c.signalBeforeStart)
                ::raise(SIGTERM); // taken before raise returns: after the window's last look at its end request
        };
        bool started = false;
        RunRestartLoop(hooks, &started);
        EXPECT_EQ(message, "");
        EXPECT_TRUE(g_terminationTaken.load());
        EXPECT_TRUE(started) << "the operator's end is no failed start";
        if (c.signalBeforeStart) {
            EXPECT_FALSE(fs::exists("started")) << "nothing started";
        } else {
            EXPECT_EQ(AwaitStartedMark(), Bytes("new \n"));
        }
        EXPECT_TRUE(AwaitNoRunningChild()) << "a program runs that no signal reached";
        if (!c.signalBeforeStart) {
            EXPECT_EQ(ReadAll("started"), Bytes("new \n")) << "the previous program was started again";
        }
        // The files stay as installed: the upgrade with its backups.
        EXPECT_EQ(ReadAll(program_), c.newProgram);
        EXPECT_EQ(ReadAll("RF_DSP.bin"), c.upgrade ? image : oldImage_);
        if (c.upgrade) {
            EXPECT_EQ(ReadAll(files_.programBackup), oldProgram);
            EXPECT_EQ(ReadAll(files_.imageBackup), oldImage_);
            fs::remove(files_.programBackup);
            fs::remove(files_.imageBackup);
        }
    }
}

} // namespace
