// The demo script as the README has the operator use it on a machine without a display:
// started from a terminal, ended with Ctrl-C there (SIGINT to its process group) or with
// a kill of the script. VKA ends as its close ends it, with its screen and its DSP still
// there: the DSP is told, the settings are saved, no X error; then the simulator and
// Xvfb go too. A VKA that relaunches itself keeps them; a second demo in the same folder
// leaves the running one alone.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>
#include <regex>
#include <string>

#include "platform/Clock.h"
#include "tests/app/ScreenKeys.h"
#include "tests/app/XScreen.h"
#include "tests/support/Process.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

class DemoRun {
public:
    // `display`: "DISPLAY=:n" of the user's own screen; empty for none, so that the demo
    // brings its Xvfb and VKA draws there.
    // `throughTee`: the demo's output goes to the terminal through `tee` (as in
    // "tools/demo.sh 2>&1 | tee demo.log"), which Ctrl-C ends with it.
    explicit DemoRun(const fs::path& runDir, const std::string& dspAddress = OwnLoopbackNetwork() + "5",
                     const std::string& display = "DISPLAY=", bool throughTee = false)
    {
        ChildOptions options;
        options.standardErrorToo = true;
        options.ownProcessGroup = true;
        // The build folder is the tests' own, already built; the simulator answers on a
        // loopback network of this test's and says what it receives.
        options.environment = {display,
                               "WAYLAND_DISPLAY=",
                               "QT_QPA_PLATFORM=xcb",
                               "BUILD_DIR=" + BuildDir(),
                               "RUN_DIR=" + runDir.string(),
                               "DSP_ADDRESS=" + dspAddress,
                               "SIM_ARGS=--verbose",
                               std::string("LSAN_OPTIONS=suppressions=") + VKA_X11_LSAN_SUPPRESSIONS};
        const std::vector<std::string> args =
            throughTee ? std::vector<std::string>{"-c", "/bin/bash \"$0\" 2>&1 | tee", VKA_DEMO_SCRIPT}
                       : std::vector<std::string>{VKA_DEMO_SCRIPT};
        demo = std::make_unique<ChildProcess>("/bin/bash", args, options);
    }

    // Reads the demo's output until a line matches (one read already, from `from` of the
    // log on, matches too): the match and its groups, or nothing when the time ran out.
    std::vector<std::string> Await(const std::string& pattern, int timeoutMs, size_t from = 0)
    {
        const std::regex re(pattern);
        auto groups = [](const std::smatch& m) {
            std::vector<std::string> found;
            for (const auto& g : m)
                found.push_back(g.str());
            return found;
        };
        std::smatch m;
        const std::string seen = log.substr(std::min(from, log.size()));
        if (std::regex_search(seen, m, re))
            return groups(m);
        const int64_t deadline = SteadyMilliseconds() + timeoutMs;
        for (int64_t left = timeoutMs; left > 0; left = deadline - SteadyMilliseconds()) {
            const std::string line = demo->ReadLine(int(std::min<int64_t>(left, 1000)));
            if (line.empty())
                continue;
            log += line + "\n";
            if (std::regex_search(line, m, re))
                return groups(m);
        }
        return {};
    }

    std::unique_ptr<ChildProcess> demo;
    std::string log;
};

bool ProcessExists(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

// Runs: exists and has not ended. A process whose parent ended before it is reaped by
// another one, a moment after its end.
bool ProcessRuns(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const size_t name = line.rfind(") ");
    return name != std::string::npos && name + 2 < line.size() && line[name + 2] != 'Z';
}

// The running members of a process group (a VKA started in the place of another stays
// in its group).
std::vector<pid_t> GroupMembers(pid_t group)
{
    std::vector<pid_t> members;
    for (const ProcessEntry& p : RunningProcesses())
        if (p.group == group)
            members.push_back(p.pid);
    return members;
}

// Polls `done` until it holds or the time runs out.
bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    const int64_t deadline = SteadyMilliseconds() + timeoutMs;
    while (!done()) {
        if (SteadyMilliseconds() > deadline)
            return false;
        ::usleep(50000);
    }
    return true;
}

// Waits until the screen shows one window and it draws results: its picture changes again
// and again, as a noisy trace does (the settings are saved only for a window that has
// drawn results).
std::optional<XScreen::TopWindow> AwaitResultsDrawn(XScreen& screen)
{
    std::vector<XScreen::TopWindow> shown;
    if (!screen.AwaitWindows([&](const auto& windows) {
            shown = windows;
            return windows.size() == 1;
        }))
        return std::nullopt;
    int changes = 0;
    uint64_t last = screen.PictureHash(shown[0]);
    if (!screen.AwaitWindows([&](const auto&) {
            const uint64_t now = screen.PictureHash(shown[0]);
            changes += now != last;
            last = now;
            return changes >= 5;
        }))
        return std::nullopt;
    return shown[0];
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(DemoScript, EndedFromTheTerminalVkaEndsFirstAndSavesTheSettings)
{
    if (!fs::exists("/usr/bin/Xvfb"))
        GTEST_SKIP() << "no Xvfb here";
    const struct {
        const char* how;
        bool wholeGroup; // Ctrl-C in the terminal, else a kill of the script alone
        int signal;
        int status;
    } ends[] = {{"Ctrl-C", true, SIGINT, 130}, {"kill", false, SIGTERM, 143}};
    for (const auto& end : ends) {
        SCOPED_TRACE(end.how);
        TempDir runDir;
        const fs::path settings = runDir.Path() / "cfg" / "defaultsettings.cfg";
        DemoRun run(runDir.Path());
        // The demo builds first: with the tests' build done, it only looks.
        const auto sim = run.Await(R"(vka-dspsim \(pid (\d+)\))", 240000);
        ASSERT_EQ(sim.size(), 2u) << run.log;
        const auto xvfb = run.Await(R"(Xvfb \(pid (\d+)\) shows it on (:\d+))", 10000);
        ASSERT_EQ(xvfb.size(), 3u) << run.log;
        ASSERT_FALSE(run.Await("command 1 ", 60000).empty()) << run.log;
        const std::string display = xvfb[2];
        {
            // Results drawn: the window's picture on the demo's screen changes again and
            // again, as a noisy trace does (the settings are saved only for a window that
            // has drawn results). The test leaves the screen before the end.
            XScreen screen(display);
            ASSERT_TRUE(screen.Ready()) << "the demo's screen " << display;
            std::vector<XScreen::TopWindow> shown;
            ASSERT_TRUE(screen.AwaitWindows([&](const auto& windows) {
                shown = windows;
                return windows.size() == 1;
            })) << run.log;
            int changes = 0;
            uint64_t last = screen.PictureHash(shown[0]);
            ASSERT_TRUE(screen.AwaitWindows([&](const auto&) {
                const uint64_t now = screen.PictureHash(shown[0]);
                changes += now != last;
                last = now;
                return changes >= 5;
            })) << "results drawn";
        }
        ASSERT_FALSE(fs::exists(settings));

        ASSERT_TRUE(end.wholeGroup ? run.demo->SignalGroup(end.signal) : run.demo->Signal(end.signal));
        const int status = run.demo->Wait(60000);
        run.log += run.demo->ReadToEnd(10000);
        EXPECT_EQ(status, end.status) << run.log;
        EXPECT_NE(run.log.find("command 45 "), std::string::npos) << "the DSP was told\n" << run.log;
        EXPECT_EQ(run.log.find("X11"), std::string::npos) << run.log;
        EXPECT_EQ(run.log.find("XIO"), std::string::npos) << run.log;
        ASSERT_TRUE(fs::exists(settings)) << run.log;
        EXPECT_EQ(fs::file_size(settings), 748u);
        EXPECT_FALSE(ProcessExists(pid_t(std::stol(sim[1])))) << "the simulator is left running";
        EXPECT_FALSE(ProcessExists(pid_t(std::stol(xvfb[1])))) << "Xvfb is left running";
    }
}

// Clicks the mode menu's last item ("Reset and Relaunch") in the window shown.
void RelaunchFromTheModeMenu(XScreen& screen, const XScreen::TopWindow& window)
{
    const std::optional<CPoint> modeKey = MainWindowKeyCentre(window, 120);
    ASSERT_TRUE(modeKey);
    screen.Click(modeKey->x, modeKey->y);
    XScreen::TopWindow menu;
    ASSERT_TRUE(screen.AwaitWindows([&](const auto& windows) {
        for (const auto& w : windows)
            if (w.x != window.x || w.y != window.y || w.width != window.width || w.height != window.height)
                menu = w;
        return windows.size() == 2;
    })) << "the mode menu";
    std::optional<CPoint> relaunch;
    ASSERT_TRUE(screen.AwaitWindows([&](const auto&) {
        relaunch = InLastKeyOfColour(screen, menu, 0xFFFF00); // the choices' yellow
        return relaunch.has_value();
    })) << "the mode menu drawn";
    screen.Click(relaunch->x, relaunch->y);
}

// The operator relaunches VKA from the mode menu ("Reset and Relaunch", its last item),
// twice in a row: each VKA started in the place of the one before shows on the screen
// and measures with the demo's simulator, and Ctrl-C then ends it as before: the DSP is
// told and the settings are saved, and only then do the simulator and Xvfb go. Both on
// the demo's own Xvfb and on the user's display (a screen of the test's own here), which
// the demo leaves as it found it.
TEST(DemoScript, ARelaunchedVkaKeepsTheDemosScreenAndSimulator)
{
    if (!fs::exists("/usr/bin/Xvfb"))
        GTEST_SKIP() << "no Xvfb here";
    for (const bool usersDisplay : {false, true}) {
        SCOPED_TRACE(usersDisplay ? "on the user's display" : "on the demo's Xvfb");
        std::unique_ptr<XScreen> own;
        if (usersDisplay) {
            own = std::make_unique<XScreen>();
            ASSERT_TRUE(own->Ready());
        }
        TempDir runDir;
        const fs::path settings = runDir.Path() / "cfg" / "defaultsettings.cfg";
        DemoRun run(runDir.Path(), OwnLoopbackNetwork() + "5", own ? own->DisplayVariable() : "DISPLAY=");
        const auto sim = run.Await(R"(vka-dspsim \(pid (\d+)\))", 240000);
        ASSERT_EQ(sim.size(), 2u) << run.log;
        const auto first = run.Await(R"(VKA +\(pid (\d+)\))", 10000);
        ASSERT_EQ(first.size(), 2u) << run.log;
        std::vector<std::string> xvfb;
        if (!usersDisplay) {
            xvfb = run.Await(R"(Xvfb \(pid (\d+)\) shows it on (:\d+))", 10000);
            ASSERT_EQ(xvfb.size(), 3u) << run.log;
        }
        const std::string display = usersDisplay ? own->DisplayVariable().substr(8) : xvfb[2];
        ASSERT_FALSE(run.Await("command 1 ", 60000).empty()) << run.log;
        std::string previous = first[1];
        for (int relaunch = 1; relaunch <= 2; ++relaunch) {
            SCOPED_TRACE("relaunch " + std::to_string(relaunch));
            {
                XScreen screen(display);
                ASSERT_TRUE(screen.Ready()) << "the screen " << display;
                const std::optional<XScreen::TopWindow> window = AwaitResultsDrawn(screen);
                ASSERT_TRUE(window) << run.log;
                RelaunchFromTheModeMenu(screen, *window);
                if (HasFatalFailure())
                    return;
            }
            const size_t beforeRelaunch = run.log.size();
            // The demo says so at the first relaunch; the next one it only sees.
            if (relaunch == 1) {
                const auto relaunched = run.Await(R"(VKA relaunched itself \(now pid (\d+)\))", 60000);
                ASSERT_EQ(relaunched.size(), 2u) << run.log;
            }
            ASSERT_TRUE(WaitFor([&] { return !ProcessExists(pid_t(std::stol(previous))); }, 30000))
                << "the VKA before ended";
            // The new VKA measures with the demo's simulator and draws on the screen.
            ASSERT_FALSE(run.Await("command 1 ", 60000, beforeRelaunch).empty()) << run.log;
            const std::vector<pid_t> running = GroupMembers(pid_t(std::stol(first[1])));
            ASSERT_EQ(running.size(), 1u);
            previous = std::to_string(running[0]);
            {
                XScreen screen(display);
                ASSERT_TRUE(screen.Ready()) << "the screen " << display << " stays";
                ASSERT_TRUE(AwaitResultsDrawn(screen)) << run.log;
            }
            EXPECT_TRUE(ProcessExists(pid_t(std::stol(sim[1])))) << "the simulator stays";
            if (!usersDisplay) {
                EXPECT_TRUE(ProcessExists(pid_t(std::stol(xvfb[1])))) << "Xvfb stays";
            }
        }
        // The VKAs before saved the settings as they closed; the last one saves them again.
        fs::remove(settings);

        const size_t beforeEnd = run.log.size();
        ASSERT_TRUE(run.demo->SignalGroup(SIGINT));
        const int status = run.demo->Wait(60000);
        run.log += run.demo->ReadToEnd(10000);
        EXPECT_EQ(status, 130) << run.log;
        EXPECT_NE(run.log.find("command 45 ", beforeEnd), std::string::npos) << "the DSP was told\n" << run.log;
        EXPECT_EQ(run.log.find("X11"), std::string::npos) << run.log;
        EXPECT_EQ(run.log.find("XIO"), std::string::npos) << run.log;
        ASSERT_TRUE(fs::exists(settings)) << run.log;
        EXPECT_EQ(fs::file_size(settings), 748u);
        EXPECT_FALSE(ProcessRuns(pid_t(std::stol(previous)))) << "the relaunched VKA is left running";
        EXPECT_FALSE(ProcessExists(pid_t(std::stol(sim[1])))) << "the simulator is left running";
        if (!usersDisplay) {
            EXPECT_FALSE(ProcessExists(pid_t(std::stol(xvfb[1])))) << "Xvfb is left running";
        } else {
            EXPECT_TRUE(own->Ready()) << "the user's display is left alone";
            EXPECT_TRUE(own->ShownWindows().empty()) << "no window left on it";
        }
    }
}

// Ctrl-C while VKA relaunches itself (the new VKA started, the old one watching it
// start): the demo ends both, then the simulator and Xvfb; the settings the old one saved
// as it closed stay, and no VKA is left.
TEST(DemoScript, CtrlCDuringARelaunchEndsEveryVka)
{
    if (!fs::exists("/usr/bin/Xvfb"))
        GTEST_SKIP() << "no Xvfb here";
    TempDir runDir;
    const fs::path settings = runDir.Path() / "cfg" / "defaultsettings.cfg";
    DemoRun run(runDir.Path());
    const auto sim = run.Await(R"(vka-dspsim \(pid (\d+)\))", 240000);
    ASSERT_EQ(sim.size(), 2u) << run.log;
    const auto first = run.Await(R"(VKA +\(pid (\d+)\))", 10000);
    ASSERT_EQ(first.size(), 2u) << run.log;
    const auto xvfb = run.Await(R"(Xvfb \(pid (\d+)\) shows it on (:\d+))", 10000);
    ASSERT_EQ(xvfb.size(), 3u) << run.log;
    ASSERT_FALSE(run.Await("command 1 ", 60000).empty()) << run.log;
    const pid_t group = pid_t(std::stol(first[1]));
    {
        XScreen screen(xvfb[2]);
        ASSERT_TRUE(screen.Ready());
        const std::optional<XScreen::TopWindow> window = AwaitResultsDrawn(screen);
        ASSERT_TRUE(window) << run.log;
        RelaunchFromTheModeMenu(screen, *window);
        if (HasFatalFailure())
            return;
    }
    // The new VKA runs beside the old one, which watches it start.
    ASSERT_TRUE(WaitFor([&] { return GroupMembers(group).size() == 2; }, 30000)) << run.log;
    ASSERT_TRUE(ProcessRuns(group)) << "the old VKA still watches";
    ASSERT_TRUE(run.demo->SignalGroup(SIGINT));
    const int status = run.demo->Wait(60000);
    run.log += run.demo->ReadToEnd(10000);
    EXPECT_EQ(status, 130) << run.log;
    EXPECT_TRUE(GroupMembers(group).empty()) << "a VKA is left running\n" << run.log;
    EXPECT_TRUE(fs::exists(settings)) << run.log;
    EXPECT_FALSE(ProcessExists(pid_t(std::stol(sim[1])))) << "the simulator is left running";
    EXPECT_FALSE(ProcessExists(pid_t(std::stol(xvfb[1])))) << "Xvfb is left running";
}

// Ctrl-C where the demo's output goes through a pipe (to tee, which Ctrl-C ends at once):
// the demo still ends VKA first, with the settings saved, and then the simulator and
// Xvfb, though it can no longer say so.
TEST(DemoScript, CtrlCEndsVkaWhenTheOutputPipeIsGone)
{
    if (!fs::exists("/usr/bin/Xvfb"))
        GTEST_SKIP() << "no Xvfb here";
    TempDir runDir;
    const fs::path settings = runDir.Path() / "cfg" / "defaultsettings.cfg";
    DemoRun run(runDir.Path(), OwnLoopbackNetwork() + "5", "DISPLAY=", true);
    const auto sim = run.Await(R"(vka-dspsim \(pid (\d+)\))", 240000);
    ASSERT_EQ(sim.size(), 2u) << run.log;
    const auto vka = run.Await(R"(VKA +\(pid (\d+)\))", 10000);
    ASSERT_EQ(vka.size(), 2u) << run.log;
    const auto xvfb = run.Await(R"(Xvfb \(pid (\d+)\) shows it on (:\d+))", 10000);
    ASSERT_EQ(xvfb.size(), 3u) << run.log;
    ASSERT_FALSE(run.Await("command 1 ", 60000).empty()) << run.log;
    const pid_t group = pid_t(std::stol(vka[1]));
    {
        XScreen screen(xvfb[2]);
        ASSERT_TRUE(screen.Ready());
        ASSERT_TRUE(AwaitResultsDrawn(screen)) << run.log;
    }
    ASSERT_TRUE(run.demo->SignalGroup(SIGINT));
    run.demo->Wait(60000);
    const bool vkaEnded = WaitFor([&] { return GroupMembers(group).empty(); }, 30000);
    const bool simEnded = WaitFor([&] { return !ProcessExists(pid_t(std::stol(sim[1]))); }, 10000);
    const bool xvfbEnded = WaitFor([&] { return !ProcessExists(pid_t(std::stol(xvfb[1]))); }, 10000);
    // What a failed demo leaves is ended here, by its numbers.
    ::kill(-group, SIGKILL);
    ::kill(pid_t(std::stol(sim[1])), SIGKILL);
    ::kill(pid_t(std::stol(xvfb[1])), SIGKILL);
    EXPECT_TRUE(vkaEnded) << "VKA is left running";
    EXPECT_TRUE(simEnded) << "the simulator is left running";
    EXPECT_TRUE(xvfbEnded) << "Xvfb is left running";
    EXPECT_TRUE(fs::exists(settings)) << "the settings saved";
}

// A second demo started in the running one's folder with another DSP address ends at once
// with a failure status and says why, before it writes anything there: the running VKA
// (and any it starts in its place) keeps reading the address it was started with.
TEST(DemoScript, ASecondDemoInTheSameFolderLeavesTheRunningOneAlone)
{
    if (!fs::exists("/usr/bin/Xvfb"))
        GTEST_SKIP() << "no Xvfb here";
    TempDir runDir;
    const fs::path addressFile = runDir.Path() / "cfg" / "DSP_IP_addr.txt";
    DemoRun run(runDir.Path());
    const auto sim = run.Await(R"(vka-dspsim \(pid (\d+)\))", 240000);
    ASSERT_EQ(sim.size(), 2u) << run.log;
    const auto vka = run.Await(R"(VKA +\(pid (\d+)\))", 10000);
    ASSERT_EQ(vka.size(), 2u) << run.log;
    ASSERT_FALSE(run.Await("command 1 ", 60000).empty()) << run.log;
    const std::string address = ReadText(addressFile);
    const auto changed = fs::last_write_time(addressFile);

    const std::string otherAddress = OwnLoopbackNetwork() + "5";
    ASSERT_EQ(address.find(otherAddress), std::string::npos);
    DemoRun second(runDir.Path(), otherAddress);
    const int secondStatus = second.demo->Wait(240000);
    second.log += second.demo->ReadToEnd(10000);
    EXPECT_EQ(secondStatus, 1) << second.log;
    EXPECT_NE(second.log.find("A demo already runs in " + runDir.Path().string()), std::string::npos) << second.log;
    EXPECT_EQ(second.log.find("vka-dspsim (pid"), std::string::npos) << "no simulator of its own\n" << second.log;
    EXPECT_EQ(ReadText(addressFile), address);
    EXPECT_EQ(fs::last_write_time(addressFile), changed) << "the address file is not written at all";
    EXPECT_TRUE(ProcessExists(pid_t(std::stol(vka[1])))) << "the running VKA goes on";
    EXPECT_TRUE(ProcessExists(pid_t(std::stol(sim[1])))) << "and its simulator";

    ASSERT_TRUE(run.demo->SignalGroup(SIGINT));
    EXPECT_EQ(run.demo->Wait(60000), 130) << run.log;
}

// The demo's end (its own stop_all, taken from the script) against a VKA group where a
// new member starts only as the first one ends, as a relaunch under way when Ctrl-C came
// does: the demo tells that late member too, once, and returns when the group is gone,
// instead of waiting on a VKA no signal reached.
TEST(DemoScript, TheEndReachesAVkaStartedAfterItBegan)
{
    TempDir dir;
    const std::string folder = dir.Path().string();
    // A stand-in for VKA: ready once "ready" is there; a TERM starts the late member
    // (which ends on its own TERM, and says so) and ends this one.
    const std::string late =
        "trap 'echo ended >\"$0/late-ended\"; exit 0' TERM; echo started >\"$0/late-started\"; "
        "while :; do sleep 0.05; done";
    const std::string first = "trap '/bin/bash -c \"$1\" \"$0\" & sleep 0.3; exit 0' TERM; "
                              "echo >\"$0/ready\"; while :; do sleep 0.05; done";
    const std::string demo =
        "set -euo pipefail\n"
        "eval \"$(sed -n '/^vka_lives() {/,/^}/p;/^vka_members() {/,/^}/p;/^stop_all() {/,/^}/p' \"$0\")\"\n"
        "SIM='' XVFB=''\n"
        "setsid /bin/bash -c \"$2\" \"$1\" \"$3\" & VKA=$!\n"
        "until [ -e \"$1/ready\" ]; do sleep 0.05; done\n"
        "echo \"group $VKA\"\n"
        "stop_all\n"
        "echo stopped\n";
    ChildOptions options;
    options.standardErrorToo = true;
    options.ownProcessGroup = true;
    ChildProcess run("/bin/bash", {"-c", demo, VKA_DEMO_SCRIPT, folder, first, late}, options);
    std::string log;
    pid_t group = 0;
    for (int i = 0; i < 100 && group == 0; ++i) {
        const std::string line = run.ReadLine(200);
        log += line + "\n";
        if (line.rfind("group ", 0) == 0)
            group = pid_t(std::stol(line.substr(6)));
    }
    ASSERT_NE(group, 0) << log;
    const int status = run.Wait(20000);
    log += run.ReadToEnd(5000);
    const std::vector<pid_t> left = GroupMembers(group);
    if (!left.empty())
        ::kill(-group, SIGKILL); // what a failed end leaves is ended here
    EXPECT_EQ(status, 0) << log;
    EXPECT_NE(log.find("stopped"), std::string::npos) << log;
    EXPECT_TRUE(left.empty()) << "a VKA is left running\n" << log;
    EXPECT_TRUE(fs::exists(dir.Path() / "late-started"));
    EXPECT_EQ(ReadText(dir.Path() / "late-ended"), "ended\n") << "the late VKA ended on the demo's TERM";
}
