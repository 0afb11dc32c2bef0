// Ended from outside (Ctrl-C, kill, the session ending), the operator's program ends as
// its close key ends it: the DSP is told, and the settings are saved so that the next
// start opens where this one ended. A dialog open at that moment does not hold it back,
// and an end after a failed start says so in the exit status.
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/CVKAHXTDlg.h"
#include "app/MainWindowLayout.h"
#include "core/CommandCode.h"
#include "resources/DialogTemplates.h"
#include "tests/app/ProgramPair.h"
#include "tests/app/XScreen.h"

namespace fs = std::filesystem;

namespace {

// How long the program may take to end after the signal.
constexpr int kEndWithinMs = 2000;

// Sends SIGTERM and waits for the end: the exit status, or -1 when the program was still
// running `kEndWithinMs` later.
// The program's environment on the test's X screen. A sanitizer build's leak checker
// leaves alone what the X platform's libraries keep for the life of the process.
std::vector<std::string> OnScreen(const XScreen& screen)
{
    return {screen.DisplayVariable(), std::string("LSAN_OPTIONS=suppressions=") + VKA_X11_LSAN_SUPPRESSIONS};
}

int TerminateAndWait(ChildProcess& vka)
{
    if (!vka.Signal(SIGTERM))
        return -1;
    return vka.Wait(kEndWithinMs);
}

} // namespace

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

// No DSP answers: the start-up message is open over the window when the signal comes.
TEST(ProgramEnd, ASignalEndsTheStartUpMessageWithAFailureStatus)
{
    XScreen screen;
    if (!screen.Ready())
        GTEST_SKIP() << "no X server with the test extension here";
    ProgramPair run({"--silence-at", "0", "--silence-for", "3600"}, "xcb", OnScreen(screen));
    ASSERT_TRUE(screen.AwaitWindows([](const auto& shown) { return shown.size() >= 2; }, 60000))
        << "the window and its start-up message";
    EXPECT_EQ(TerminateAndWait(*run.vka), 1) << "ended within 2 s, as a failure";
}

// A keypad is open over the measuring window: the signal closes both, the DSP is told
// and the settings are saved.
TEST(ProgramEnd, ASignalEndsTheProgramWhileAKeypadIsOpen)
{
    XScreen screen;
    if (!screen.Ready())
        GTEST_SKIP() << "no X server with the test extension here";
    ProgramPair run({}, "xcb", OnScreen(screen));
    ASSERT_TRUE(run.Await("command 1 ")) << run.log;
    std::vector<XScreen::TopWindow> shown;
    ASSERT_TRUE(screen.AwaitWindows([&](const auto& windows) {
        shown = windows;
        return windows.size() == 1;
    }));
    const XScreen::TopWindow window = shown[0];
    // Results are drawn: the picture changes again and again, as a noisy trace does (the
    // settings are saved only for a window that has drawn results, as its close does).
    int changes = 0;
    uint64_t last = screen.PictureHash(window);
    ASSERT_TRUE(screen.AwaitWindows([&](const auto&) {
        const uint64_t now = screen.PictureHash(window);
        changes += now != last;
        last = now;
        return changes >= 5;
    })) << "results drawn";
    // Soft key 1 (the reference level's keypad) where the window lays it out.
    const MainWindowLayout layout =
        LayoutMainWindow(*LayoutTemplate(kMainWindowTemplate), CSize(window.width, window.height), false);
    ASSERT_EQ(layout.client.cx, window.width);
    CRect key;
    for (const auto& [id, r] : layout.controls)
        if (id == 107)
            key = r;
    ASSERT_GT(key.Width(), 0);
    screen.Click(window.x + (key.left + key.right) / 2, window.y + (key.top + key.bottom) / 2);
    ASSERT_TRUE(screen.AwaitWindows([](const auto& windows) { return windows.size() == 2; })) << "the keypad";

    const fs::path settings = run.dir.File("cfg/defaultsettings.cfg");
    ASSERT_FALSE(fs::exists(settings));
    EXPECT_EQ(TerminateAndWait(*run.vka), 0) << "ended within 2 s";
    EXPECT_TRUE(run.Await("command 45 ", 3000)) << run.log;
    ASSERT_TRUE(fs::exists(settings)) << run.log;
    EXPECT_GT(fs::file_size(settings), 0u);
}

// The instrument falls silent as it is told to stop (it asked for another mode): the stop
// goes unanswered and would be sent again for a quarter of a minute. A signal then ends
// the program within 2 s all the same, the instrument is told, and the settings are saved.
TEST(ProgramEnd, ASignalEndsTheProgramWhileACommandGoesUnanswered)
{
    ProgramPair run({"--push-mode", "6", "--silence-at-command", std::to_string(CommandCode::kStop)});
    ASSERT_TRUE(run.Await("command 2 ")) << run.log;
    ASSERT_TRUE(run.Await("vka-dspsim: silent")) << run.log;
    const fs::path settings = run.dir.File("cfg/defaultsettings.cfg");
    ASSERT_FALSE(fs::exists(settings));

    EXPECT_EQ(TerminateAndWait(*run.vka), 0) << "ended within 2 s";
    EXPECT_TRUE(run.Await("command 45 ", 3000)) << run.log;
    ASSERT_TRUE(fs::exists(settings)) << run.log;
    EXPECT_GT(fs::file_size(settings), 0u);
}
