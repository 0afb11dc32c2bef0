// The demo script as the README has the operator use it on a machine without a display:
// started from a terminal, ended with Ctrl-C there (SIGINT to its process group) or with
// a kill of the script. VKA ends as its close ends it, with its screen and its DSP still
// there: the DSP is told, the settings are saved, no X error; then the simulator and
// Xvfb go too.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>
#include <regex>
#include <string>

#include "platform/Clock.h"
#include "tests/app/XScreen.h"
#include "tests/support/Process.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

class DemoRun {
public:
    explicit DemoRun(const fs::path& runDir)
    {
        ChildOptions options;
        options.standardErrorToo = true;
        options.ownProcessGroup = true;
        // No display of the user's own: the demo brings its Xvfb, and VKA draws there.
        // The build folder is the tests' own, already built; the simulator answers on
        // a loopback network of this test's and says what it receives.
        options.environment = {"DISPLAY=",
                               "WAYLAND_DISPLAY=",
                               "QT_QPA_PLATFORM=xcb",
                               "BUILD_DIR=" + BuildDir(),
                               "RUN_DIR=" + runDir.string(),
                               "DSP_ADDRESS=" + OwnLoopbackNetwork() + "5",
                               "SIM_ARGS=--verbose",
                               std::string("LSAN_OPTIONS=suppressions=") + VKA_X11_LSAN_SUPPRESSIONS};
        demo = std::make_unique<ChildProcess>("/bin/bash", std::vector<std::string>{VKA_DEMO_SCRIPT}, options);
    }

    // Reads the demo's output until a line matches (one read already matches too): the
    // match and its groups, or nothing when the time ran out.
    std::vector<std::string> Await(const std::string& pattern, int timeoutMs)
    {
        const std::regex re(pattern);
        auto groups = [](const std::smatch& m) {
            std::vector<std::string> found;
            for (const auto& g : m)
                found.push_back(g.str());
            return found;
        };
        std::smatch m;
        if (std::regex_search(log, m, re))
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
