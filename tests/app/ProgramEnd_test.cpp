// Ended from outside (Ctrl-C, kill, the session ending), the operator's program ends as
// its close key ends it: the DSP is told, and the settings are saved so that the next
// start opens where this one ended. A dialog open at that moment does not hold it back,
// and an end after a failed start says so in the exit status.
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "app/CVKAHXTDlg.h"
#include "app/MainWindowLayout.h"
#include "core/CommandCode.h"
#include "resources/DialogTemplates.h"
#include "tests/app/ProgramPair.h"
#include "tests/app/ScreenKeys.h"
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

namespace {
// Feeds a FIFO as a drive that hangs gives a file: the first `bytes`, then nothing, and
// never its end (the writing side stays open for the test's life). A reader that never
// comes holds nothing: the feed gives up at its end.
class StuckFeed {
public:
    StuckFeed(const fs::path& fifo, size_t bytes)
    {
        if (::mkfifo(fifo.c_str(), 0600) != 0)
            return;
        // A writer at once, without a reader; writes that wait for the reader are polled.
        fd_ = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0)
            return;
        writer_ = std::thread([this, bytes] {
            const std::vector<char> data(64 * 1024, 'x');
            for (size_t left = bytes; left > 0 && !stop_.load();) {
                const ssize_t n = ::write(fd_, data.data(), std::min(left, data.size()));
                if (n > 0) {
                    left -= size_t(n);
                } else if (n < 0 && errno == EAGAIN) {
                    pollfd p{fd_, POLLOUT, 0};
                    ::poll(&p, 1, 50);
                } else {
                    return;
                }
            }
        });
    }
    ~StuckFeed()
    {
        stop_ = true;
        if (writer_.joinable())
            writer_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool Ready() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread writer_;
};

bool AwaitSize(const fs::path& file, uintmax_t bytes, int timeoutMs)
{
    const int64_t deadline = SteadyMilliseconds() + timeoutMs;
    for (;;) {
        std::error_code error;
        if (fs::file_size(file, error) >= bytes && !error)
            return true;
        if (SteadyMilliseconds() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
} // namespace

// A file job hangs on its drive: its copy has read the first megabyte of a file whose rest
// never comes. A signal, or an operator who is told that a job runs and closes again, ends
// the program within 2 s all the same, with the settings saved; the copy's partial file
// stays under its temporary name, and nothing shows under the file's own name. The same
// holds while the block density display captures an IQ block and the screen by itself
// (key 117) beside the hung copy: a capture written meanwhile leaves the job running and
// the keys resting as during the job, and the end comes as without it.
TEST(ProgramEnd, TheProgramEndsWhileAFileJobHangs)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool signal;
        bool capture;
    };
    const Case cases[] = {
        {"a signal", {}, true, false},
        {"the operator closes again", {"insist"}, false, false},
        {"a signal, automatic captures beside the job", {"capture"}, true, true},
        {"the operator closes again, automatic captures beside the job", {"insist", "capture"}, false, true},
    };
    constexpr uintmax_t kMegabyte = 1u << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A second of the captures' interval lasts 40 ms: one comes every 0.8 s.
        const std::vector<std::string> faults =
            c.capture ? std::vector<std::string>{"--auto-capture-second", "40"} : std::vector<std::string>{};
        ProgramPair run(faults, "offscreen", {}, true, "tests/app/vka-hung-job", c.args);
        StuckFeed feed(run.dir.File("results/stuck.csv"), kMegabyte + 64 * 1024);
        ASSERT_TRUE(feed.Ready());
        ASSERT_EQ(run.vka->ReadLine(60000), "copying");
        const fs::path partial = run.dir.File("export/stuck.csv.part");
        ASSERT_TRUE(AwaitSize(partial, kMegabyte, 30000)) << "the copy is under way";
        if (c.capture) {
            ASSERT_EQ(run.vka->ReadLine(30000), "captured") << "a capture written while the copy hangs";
            EXPECT_EQ(run.vka->ReadLine(30000), "keys held") << "the keys rest as during the job";
        }
        const fs::path settings = run.dir.File("cfg/defaultsettings.cfg");
        ASSERT_FALSE(fs::exists(settings));

        if (c.signal) {
            EXPECT_EQ(TerminateAndWait(*run.vka), 0) << "ended within 2 s";
        } else {
            EXPECT_EQ(run.vka->ReadLine(30000), "refused: File handling in progress. Do not close. Wait!")
                << "the first close is refused";
            ASSERT_EQ(run.vka->ReadLine(30000), "insisting");
            EXPECT_EQ(run.vka->Wait(kEndWithinMs), 0) << "ended within 2 s of the second close";
        }
        EXPECT_TRUE(run.Await("command 45 ", 3000)) << run.log;
        ASSERT_TRUE(fs::exists(settings));
        EXPECT_GT(fs::file_size(settings), 0u);
        ASSERT_TRUE(fs::exists(partial)) << "the partial copy under its temporary name";
        EXPECT_GE(fs::file_size(partial), kMegabyte);
        EXPECT_FALSE(fs::exists(run.dir.File("export/stuck.csv"))) << "nothing under the file's own name";
    }
}


// The operator asks for a debug dump that streams for 40 s (key 112, "Engineer use", the
// lowest of the list's keys): a signal while it streams ends the program within 2 s, the
// DSP is told, the settings are saved, and no part of the dump is left.
TEST(ProgramEnd, ASignalEndsTheProgramWhileACaptureStreams)
{
    XScreen screen;
    if (!screen.Ready())
        GTEST_SKIP() << "no X server with the test extension here";
    ProgramPair run({"--dump-seconds", "40"}, "xcb", OnScreen(screen));
    ASSERT_TRUE(run.Await("command 1 ")) << run.log;
    std::vector<XScreen::TopWindow> shown;
    ASSERT_TRUE(screen.AwaitWindows([&](const auto& windows) {
        shown = windows;
        return windows.size() == 1;
    }));
    const XScreen::TopWindow window = shown[0];
    int changes = 0;
    uint64_t last = screen.PictureHash(window);
    ASSERT_TRUE(screen.AwaitWindows([&](const auto&) {
        const uint64_t now = screen.PictureHash(window);
        changes += now != last;
        last = now;
        return changes >= 5;
    })) << "results drawn";

    const std::optional<CPoint> toolsKey = MainWindowKeyCentre(window, 112);
    ASSERT_TRUE(toolsKey);
    screen.Click(toolsKey->x, toolsKey->y);
    XScreen::TopWindow list;
    ASSERT_TRUE(screen.AwaitWindows([&](const auto& windows) {
        for (const auto& w : windows)
            if (w.x != window.x || w.y != window.y || w.width != window.width || w.height != window.height)
                list = w;
        return windows.size() == 2;
    })) << "the list of key 112";
    std::optional<CPoint> engineerUse;
    ASSERT_TRUE(screen.AwaitWindows([&](const auto&) {
        engineerUse = InLowestKeyOfColour(screen, list, 0xFFFF00); // the choices' yellow
        return engineerUse.has_value();
    })) << "the list drawn";
    screen.Click(engineerUse->x, engineerUse->y);
    ASSERT_TRUE(run.Await("command 19 ")) << run.log;

    const fs::path dump = run.dir.File("results/Debugcap.dat");
    ASSERT_TRUE(AwaitSize(dump, 20 * 1024, 15000)) << "the dump streams in";
    const fs::path settings = run.dir.File("cfg/defaultsettings.cfg");
    ASSERT_FALSE(fs::exists(settings));
    EXPECT_EQ(TerminateAndWait(*run.vka), 0) << "ended within 2 s";
    EXPECT_TRUE(run.Await("command 45 ", 3000)) << run.log;
    ASSERT_TRUE(fs::exists(settings)) << run.log;
    EXPECT_GT(fs::file_size(settings), 0u);
    EXPECT_FALSE(fs::exists(dump)) << "no part of the broken-off dump";
}

// No DSP answers the start-up search (nine handshakes, a ping, nine more): a signal during
// either half of it ends the program within 2 s, as a start that did not reach its
// instrument.
TEST(ProgramEnd, ASignalDuringTheStartUpSearchEndsTheProgram)
{
    struct Case {
        const char* what;
        const char* handshake; // the simulator's log line of the handshake the signal follows
    };
    const Case cases[] = {
        {"first search", "command 4 seq 0 "},
        {"search after the ping", "command 4 seq 9 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramPair run({"--silence-at", "0", "--silence-for", "3600"});
        ASSERT_TRUE(run.Await(c.handshake)) << run.log;
        EXPECT_EQ(TerminateAndWait(*run.vka), 1) << "ended within 2 s, as a failure";
        const fs::path settings = run.dir.File("cfg/defaultsettings.cfg");
        EXPECT_FALSE(fs::exists(settings)) << "no settings from a window that never measured";
    }
}

// The embedded window (no caption, no keyboard) on its 1024 x 600 screen: the instrument
// asks for another mode and falls silent at the stop, for good. Once every resend of the
// stop has gone unanswered and the window looks for the instrument, the operator opens
// the mode menu (key 120) and taps "Close the GUI", the one item it offers then: the
// program ends within 2 s.
TEST(ProgramEnd, TheEmbeddedWindowClosesThroughItsMenuWhileTheDspIsLookedFor)
{
    XScreen screen(1024, 600);
    if (!screen.Ready())
        GTEST_SKIP() << "no X server with the test extension here";
    ProgramPair run({"--push-mode", "2", "--silence-at-command", std::to_string(CommandCode::kStop)}, "xcb",
                    OnScreen(screen), true, "vka/VKA", {}, 400);
    ASSERT_TRUE(run.Await("vka-dspsim: silent")) << run.log;
    std::vector<XScreen::TopWindow> shown;
    ASSERT_TRUE(screen.AwaitWindows([&](const auto& windows) {
        shown = windows;
        return windows.size() == 1;
    }));
    const XScreen::TopWindow window = shown[0];
    ASSERT_EQ(window.width, 1024);
    ASSERT_EQ(window.height, 600);
    // The stop's resends end after a quarter of a minute; then the search's handshakes.
    ASSERT_TRUE(run.Await("command 4 ", 30000)) << run.log;

    const MainWindowLayout layout = LayoutMainWindow(*FindDialogTemplate(kMainWindowTemplate - 1),
                                                     CSize(window.width, window.height), true);
    ASSERT_EQ(layout.client.cx, window.width);
    CRect modeKey;
    for (const auto& [id, r] : layout.controls)
        if (id == 120)
            modeKey = r;
    ASSERT_GT(modeKey.Width(), 0);
    screen.Click(window.x + (modeKey.left + modeKey.right) / 2, window.y + (modeKey.top + modeKey.bottom) / 2);
    XScreen::TopWindow menu;
    ASSERT_TRUE(screen.AwaitWindows([&](const auto& windows) {
        for (const auto& w : windows)
            if (w.x != window.x || w.y != window.y || w.width != window.width || w.height != window.height)
                menu = w;
        return windows.size() == 2;
    })) << "the mode menu";
    std::optional<CPoint> close;
    ASSERT_TRUE(screen.AwaitWindows([&](const auto&) {
        close = InLowestKeyOfColour(screen, menu, 0xFFFF00); // the one item offered
        return close.has_value();
    })) << "the menu drawn";
    screen.Click(close->x, close->y);
    EXPECT_EQ(run.vka->Wait(kEndWithinMs), 0) << "ended within 2 s of the close";
}

// The instrument asks for continuous DPX and falls silent at the stop for 1.5 s, or for
// good; the operator taps the status key while the stop waits for its answer. When the
// instrument answers again DPX starts; either way the window stays live and a signal ends
// the program within 2 s.
TEST(ProgramEnd, TheStatusKeyTappedWhileARunStopsLeavesTheProgramLive)
{
    XScreen screen;
    if (!screen.Ready())
        GTEST_SKIP() << "no X server with the test extension here";
    struct Case {
        const char* what;
        std::vector<std::string> silence;
        bool answersAgain;
    };
    const Case cases[] = {
        {"silent for a moment", {"--silence-for", "1.5"}, true},
        {"silent for good", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> faults = {"--push-mode", "2", "--silence-at-command", std::to_string(CommandCode::kStop)};
        faults.insert(faults.end(), c.silence.begin(), c.silence.end());
        ProgramPair run(faults, "xcb", OnScreen(screen));
        ASSERT_TRUE(run.Await("vka-dspsim: silent")) << run.log;
        std::vector<XScreen::TopWindow> shown;
        ASSERT_TRUE(screen.AwaitWindows([&](const auto& windows) {
            shown = windows;
            return windows.size() == 1;
        }));
        const std::optional<CPoint> statusKey = MainWindowKeyCentre(shown[0], IDOK);
        ASSERT_TRUE(statusKey);
        screen.Click(statusKey->x, statusKey->y);
        if (c.answersAgain) {
            ASSERT_TRUE(run.Await(" mode 2 arg ", 15000)) << "DPX starts\n" << run.log;
            EXPECT_FALSE(run.Await("command 4 ", 3000)) << "no handshake beside the run\n" << run.log;
        } else {
            // Past the stop's resends, the window looks for the instrument.
            ASSERT_TRUE(run.Await("command 4 ", 30000)) << run.log;
            screen.Click(statusKey->x, statusKey->y);
        }
        EXPECT_EQ(TerminateAndWait(*run.vka), 0) << "ended within 2 s";
        if (c.answersAgain) {
            EXPECT_TRUE(run.Await("command 45 ", 3000)) << "the instrument is told\n" << run.log;
        }
    }
}
