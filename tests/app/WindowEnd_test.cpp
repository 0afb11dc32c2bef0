// The window ends within 2 s of its close key or a signal whatever the link is doing: a
// command unanswered by a silent DSP, a capture streaming in. The run is not reported as
// a lost DSP, the DSP is told, the settings are saved as on any close, and a capture
// broken off leaves no file.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "app/ModeFactory.h"
#include "core/CaptureFiles.h"
#include "core/CommandCode.h"
#include "core/TestBase.h"
#include "platform/Clock.h"
#include "resources/StringTable.h"
#include "tests/core/TestModeSupport.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

constexpr int kEndWithinMs = 2000;

class WindowEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        previous = fs::current_path();
        fs::current_path(dir.Path());
        fs::create_directories("results");
        fs::create_directories("cfg");
        SetModeFactory([](uint8_t variant, uint8_t, MainWindowKeys* w, DspCommandPacket* p, std::FILE* log) {
            return new ProbeMode(w, p, variant, log);
        });
        g_restartCode = RestartCode::kEnd;
        dsp = StartSimulator();
    }
    void TearDown() override
    {
        SetModeFactory({});
        fs::current_path(previous);
    }

    // Runs one window as a pass of the restart loop does, with `whileOpen` acting on it;
    // the time from the close `whileOpen` asks for (closeAskedMs) to the window's end,
    // its threads joined, is kept in endedAfterMs.
    void Run(const std::function<void(CVKAHXTDlg&)>& whileOpen)
    {
        {
            CVKAHXTDlg window(dsp->Address(), 300, false);
            window.Connection().port = dsp->Port();
            window.Connection().localPort = 0;
            window.Connection().ping = [](uint32_t) { return 0; };
            ScopedModalResponder responder([&](CDialog& d) {
                if (&d != &window)
                    return IDOK;
                d.Widget()->show();
                whileOpen(window);
                Pump([&] { return d.ModalResult() >= 0; }, 60000);
                return d.ModalResult();
            });
            window.DoModal();
            lastStatus = window.StatusText();
        }
        endedAfterMs = SteadyMilliseconds() - closeAskedMs;
    }

    TempDir dir;
    fs::path previous;
    std::unique_ptr<sim::DspSimulator> dsp;
    int64_t closeAskedMs = 0;
    int64_t endedAfterMs = -1;
    std::string lastStatus;
};

enum class Closer { kCloseKey, kSignal };

void Close(CVKAHXTDlg& w, Closer how)
{
    if (how == Closer::kSignal)
        w.CloseOnRequest(); // what the program does on SIGTERM, SIGINT or SIGHUP
    else
        w.OnCancel();       // the close key and Escape
}

} // namespace

// A command that a DSP fallen silent never answers would be sent six times over 15 s;
// the close does not wait for it.
TEST_F(WindowEndTest, CloseDuringAnUnansweredCommand)
{
    for (Closer how : {Closer::kCloseKey, Closer::kSignal}) {
        SCOPED_TRACE(how == Closer::kSignal ? "signal" : "close key");
        fs::remove("cfg/defaultsettings.cfg");
        dsp->SetSilent(false);
        bool reconnectShown = false;
        Run([&](CVKAHXTDlg& w) {
            ASSERT_TRUE(Pump([&] { return w.TracesDrawn(); })) << w.StatusText();
            dsp->SetSilent(true);
            const size_t before = CommandCount(*dsp, CommandCode::kAveraging);
            ASSERT_TRUE(w.Packet().QueueCommand(CommandCode::kAveraging, 8));
            ASSERT_TRUE(Pump([&] { return CommandCount(*dsp, CommandCode::kAveraging) > before; }));
            closeAskedMs = SteadyMilliseconds();
            Close(w, how);
            Pump([&] {
                reconnectShown = reconnectShown || w.StatusText() == LoadUiString(3568);
                return w.ModalResult() >= 0;
            }, 20000);
        });
        EXPECT_LT(endedAfterMs, kEndWithinMs);
        EXPECT_FALSE(reconnectShown) << "a close is no lost DSP";
        EXPECT_TRUE(fs::exists("cfg/defaultsettings.cfg"));
        EXPECT_GE(CommandCount(*dsp, CommandCode::kClose), 1u) << "the DSP is told";
    }
}

// A debug dump of minutes streams in (the operator asked for it): the close breaks it off,
// and no part of it is left in the dump's file.
TEST_F(WindowEndTest, CloseDuringAStreamedCapture)
{
    for (Closer how : {Closer::kCloseKey, Closer::kSignal}) {
        SCOPED_TRACE(how == Closer::kSignal ? "signal" : "close key");
        fs::remove("cfg/defaultsettings.cfg");
        std::atomic<bool> stop{false};
        std::thread sender;
        Run([&](CVKAHXTDlg& w) {
            ASSERT_TRUE(Pump([&] { return w.TracesDrawn(); })) << w.StatusText();
            // The instrument's dump never sends its last packet (the third), and goes on
            // streaming for minutes.
            sim::CaptureFaults faults;
            faults.dropPacket = 2;
            dsp->SetCaptureFaults(faults);
            const size_t before = CommandCount(*dsp, CommandCode::kEngineerUse);
            ASSERT_TRUE(w.Packet().QueueCommand(CommandCode::kEngineerUse, 0));
            ASSERT_TRUE(Pump([&] { return CommandCount(*dsp, CommandCode::kEngineerUse) > before; }));
            const auto packets =
                sim::DspSimulator::MakeCapturePackets(CaptureKind::kDebug, std::vector<uint8_t>(6000 * 1024, 0x5A));
            sender = std::thread([&, packets] {
                for (size_t k = 0; k + 1 < packets.size() && !stop.load(); ++k) {
                    dsp->SendRaw(packets[k]);
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            });
            ASSERT_TRUE(Pump([&] { return fs::exists("results/Debugcap.dat") && fs::file_size("results/Debugcap.dat") > 0; }, 20000))
                << "the capture streams in";
            closeAskedMs = SteadyMilliseconds();
            Close(w, how);
            Pump([&] { return w.ModalResult() >= 0; }, 60000);
        });
        stop = true;
        if (sender.joinable())
            sender.join();
        EXPECT_LT(endedAfterMs, kEndWithinMs);
        EXPECT_FALSE(fs::exists("results/Debugcap.dat")) << "no part of the broken-off dump";
        for (const char* outcome : {"Data captured", "Capture Incomplete", "Data capture Err"})
            EXPECT_NE(lastStatus, outcome) << "no outcome claimed for a capture broken off";
        EXPECT_TRUE(fs::exists("cfg/defaultsettings.cfg"));
        EXPECT_GE(CommandCount(*dsp, CommandCode::kClose), 1u) << "the DSP is told";
        dsp->SetCaptureFaults({});
    }
}

// The DSP fell silent and the window looks for it again (a handshake after another):
// the close does not wait for the search.
TEST_F(WindowEndTest, CloseWhileTheDspIsLookedFor)
{
    for (Closer how : {Closer::kCloseKey, Closer::kSignal}) {
        SCOPED_TRACE(how == Closer::kSignal ? "signal" : "close key");
        fs::remove("cfg/defaultsettings.cfg");
        dsp->SetSilent(false);
        Run([&](CVKAHXTDlg& w) {
            ASSERT_TRUE(Pump([&] { return w.TracesDrawn(); })) << w.StatusText();
            dsp->SetSilent(true);
            ASSERT_TRUE(Pump([&] { return w.StatusText() == LoadUiString(3568); }, 30000)) << w.StatusText();
            // A handshake of the search is under way.
            const size_t before = CommandCount(*dsp, CommandCode::kTimeSync);
            ASSERT_TRUE(Pump([&] { return CommandCount(*dsp, CommandCode::kTimeSync) > before; }, 30000));
            closeAskedMs = SteadyMilliseconds();
            Close(w, how);
            Pump([&] { return w.ModalResult() >= 0; }, 30000);
        });
        EXPECT_LT(endedAfterMs, kEndWithinMs);
        EXPECT_TRUE(fs::exists("cfg/defaultsettings.cfg"));
    }
}
