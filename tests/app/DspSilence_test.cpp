// A DSP that stops sending while a measurement runs: the window says so, closes and opens
// again, finds the DSP, boots it when it has lost its program and measures again. Results
// that only come slowly and a paused display are not silence.
#include <gtest/gtest.h>

#include <QImage>
#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "app/ModeFactory.h"
#include "app/SilenceWatch.h"
#include "core/CommandCode.h"
#include "platform/Clock.h"
#include "resources/StringTable.h"
#include "sim/BootImage.h"
#include "sim/SignalModel.h"
#include "tests/core/TestModeSupport.h"
#include "tests/app/ProgramPair.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

const std::string& SilenceNotice()
{
    static const std::string text = LoadUiString(3568);
    return text;
}

size_t CommandsWithCode(const sim::DspSimulator& dsp, uint8_t code)
{
    size_t n = 0;
    for (const auto& c : CommandsReceived(dsp))
        n += c[1] == code;
    return n;
}

class DspSilenceTest : public ::testing::Test {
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
    }
    void TearDown() override
    {
        SetModeFactory({});
        fs::current_path(previous);
    }

    void StartSim(sim::SimOptions o = {}) { dsp = StartSimulator(o); }
    // Runs one window as a pass of the restart loop does; `whileOpen` acts on it while it
    // is shown; it is closed afterwards if it is still open.
    int Run(const std::function<void(CVKAHXTDlg&)>& whileOpen)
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
            if (d.ModalResult() < 0)
                window.OnCancel();
            Pump([&] { return d.ModalResult() >= 0; });
            return d.ModalResult();
        });
        const int result = window.DoModal();
        lastStatus = window.StatusText();
        return result;
    }
    // Waits until the window closes by itself; false when it is still open after `ms`.
    static bool ClosesWithin(CVKAHXTDlg& w, int ms) { return Pump([&] { return w.ModalResult() >= 0; }, ms); }

    TempDir dir;
    fs::path previous;
    std::unique_ptr<sim::DspSimulator> dsp;
    std::string lastStatus;
};
} // namespace

// Silence in the middle of a run, with the display paused: results that arrive while
// nothing is drawn keep the run alive; when nothing arrives any more the window tells the
// operator and closes to be opened again, not before the limit.
TEST_F(DspSilenceTest, PausedDisplayIsNotSilenceButASilentDspIsNoticed)
{
    StartSim();
    int64_t silentFor = 0;
    QImage notice;
    Run([&](CVKAHXTDlg& w) {
        ASSERT_TRUE(Pump([&] { return w.TracesDrawn(); })) << w.StatusText();
        w.OnOK(); // the status key pauses the display
        ASSERT_EQ(w.StatusText(), "Paused.");
        EXPECT_FALSE(ClosesWithin(w, int(SilenceWatch::kMinimumMs) + 1500)) << w.StatusText();
        EXPECT_TRUE(w.Measuring());
        EXPECT_EQ(w.StatusText(), "Paused.");

        dsp->SetSilent(true);
        const int64_t since = SteadyMilliseconds();
        ASSERT_TRUE(Pump([&] { return w.StatusText() == SilenceNotice(); }, 20000)) << w.StatusText();
        silentFor = SteadyMilliseconds() - since;
        Pump([] { return false; }, 100); // the status key repainted
        notice = GrabImage(w.Widget());
        EXPECT_TRUE(ClosesWithin(w, 15000));
    });
    SavePicture(notice, "dsp_silence_notice");
    // Counted from the last result, which left up to one result period before the switch.
    EXPECT_GE(silentFor, int64_t(SilenceWatch::kMinimumMs) - 100);
    EXPECT_EQ(lastStatus, SilenceNotice());
    EXPECT_EQ(g_restartCode.load(), RestartCode::kReopenWindow);
    // The window sent its closes as it went; they may still be on their way.
    EXPECT_TRUE(Pump([&] { return CommandsWithCode(*dsp, CommandCode::kClose) >= 3u; }, 15000));
    EXPECT_EQ(CommandsWithCode(*dsp, CommandCode::kClose), 3u);
}

// A mode whose results come more slowly than the least wait for silence: the interval the
// run shows stretches the limit, so nothing is reopened between two results.
TEST_F(DspSilenceTest, SlowResultsAreNotSilence)
{
    sim::SimOptions o;
    o.variant = 1; // one trace of 1001 points, no extra words
    o.streamResults = false;
    StartSim(o);
    const uint32_t gapMs = SilenceWatch::kMinimumMs + 1000;
    Run([&](CVKAHXTDlg& w) {
        ASSERT_TRUE(Pump([&] { return w.Measuring(); })) << w.StatusText();
        const std::vector<float> levels(1001, -90.0f);
        for (int k = 0; k < 3; ++k) {
            if (k > 0) {
                EXPECT_FALSE(ClosesWithin(w, int(gapMs))) << "before result " << k << ": " << w.StatusText();
            }
            for (const auto& f : dsp->MakeResultFragments(w.Packet().ModeId(),
                                                          sim::EncodeTraceResult(levels, 0, -20.0f, -120.0f), 1, 0, 1001))
                dsp->SendRaw(f);
        }
        EXPECT_TRUE(Pump([&] { return w.RedrawsRequested() >= 3; }));
        EXPECT_TRUE(w.Measuring());
        EXPECT_EQ(w.StatusText(), "Running");
    });
    EXPECT_EQ(g_restartCode.load(), RestartCode::kEnd);
}

// The instrument restarts while a command waits for its acknowledgement, and acknowledges
// a resent copy without having been started: no result ever comes. The window reopens,
// finds the DSP without its program, boots it and measures again.
TEST_F(DspSilenceTest, RebootInsideTheResendWindowBringsTheMeasurementBack)
{
    StartSim();
    auto image = sim::MakeBootImageFile(20, 256, 3);
    std::ofstream("RF_DSP.bin", std::ios::binary).write(reinterpret_cast<const char*>(image.data()), long(image.size()));
    Run([&](CVKAHXTDlg& w) {
        // A few results, so that the run has shown its result period.
        ASSERT_TRUE(Pump([&] { return w.RedrawsRequested() >= 3; })) << w.StatusText();
        dsp->SetSilent(true);
        ASSERT_TRUE(w.Packet().QueueCommand(CommandCode::kAveraging, 9));
        ASSERT_EQ(WaitForCommands(*dsp, CommandsReceived(*dsp).size() + 1).back()[1], CommandCode::kAveraging);
        dsp->Reboot();
        dsp->SetSilent(false);
        // The resend, about 3 s after the first send, is acknowledged.
        EXPECT_TRUE(Pump([&] { return w.Echo().Get(Settings::kAveragingCount) == 9; }, 15000));
        EXPECT_TRUE(w.Measuring());
        EXPECT_TRUE(ClosesWithin(w, int(SilenceWatch::kMinimumMs) + 15000)) << w.StatusText();
    });
    EXPECT_EQ(lastStatus, SilenceNotice());
    ASSERT_EQ(g_restartCode.load(), RestartCode::kReopenWindow);
    EXPECT_FALSE(dsp->Booted());

    // The next pass of the restart loop.
    dsp->ClearReceived();
    const int resultsBefore = dsp->ResultsSent();
    Run([&](CVKAHXTDlg& w) { EXPECT_TRUE(Pump([&] { return w.TracesDrawn(); }, 20000)) << w.StatusText(); });
    EXPECT_TRUE(dsp->Booted());
    EXPECT_EQ(CommandsWithCode(*dsp, CommandCode::kStart), 1u);
    EXPECT_GT(dsp->ResultsSent(), resultsBefore);
}

// ---------------------------------------------------------------------------------------
// The real programs: VKA in a working folder as the demo prepares it and the simulated DSP
// as a process of its own, its faults switched on from its command line.

namespace {

// Clicks on a program's screen through its remote-display port (the protocol's oldest
// version, no authentication): the way in for an operator's tap without a window system.
bool ClickScreenCentre(uint16_t port)
{
    int s = -1;
    for (int attempt = 0; attempt < 100 && s < 0; ++attempt) {
        s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(s);
            s = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (s < 0)
        return false;
    auto readExactly = [&](uint8_t* p, size_t n) {
        for (size_t done = 0; done < n;) {
            ssize_t got = ::recv(s, p + done, n - done, 0);
            if (got <= 0)
                return false;
            done += size_t(got);
        }
        return true;
    };
    auto send = [&](const std::vector<uint8_t>& bytes) {
        return ::send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    };
    uint8_t version[12], security[4], init[24];
    bool ok = readExactly(version, 12) && send(std::vector<uint8_t>(version, version + 12)) &&
              readExactly(security, 4) && security[3] == 1 && send({1}) && readExactly(init, 24);
    if (ok) {
        const uint32_t nameLength = ntohl(*reinterpret_cast<uint32_t*>(&init[20]));
        std::vector<uint8_t> name(nameLength);
        ok = readExactly(name.data(), name.size());
    }
    if (ok) {
        const uint16_t x = uint16_t((init[0] << 8 | init[1]) / 2), y = uint16_t((init[2] << 8 | init[3]) / 2);
        for (uint8_t buttons : {1, 0})
            ok = ok && send({5, buttons, uint8_t(x >> 8), uint8_t(x), uint8_t(y >> 8), uint8_t(y)});
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ::close(s);
    return ok;
}

constexpr const char* kStart = "command 1 ";
constexpr const char* kClose = "command 45 ";
constexpr const char* kAveraging = "command 7 ";
} // namespace

// Silent for a while (longer than it takes to notice), then back: the window closes (three close datagrams), opens again
// and starts the mode anew, and the simulator sends results for it.
TEST(DspSilencePrograms, SilenceForAWhileThenBack)
{
    ProgramPair run({"--silence-at", "3.5", "--silence-for", "6.5"});
    ASSERT_TRUE(run.Await(kStart)) << run.log;
    ASSERT_TRUE(run.Await("silent")) << run.log;
    EXPECT_TRUE(run.Await(kClose)) << run.log;
    ASSERT_TRUE(run.Await("answering again")) << run.log;
    EXPECT_TRUE(run.Await(kStart)) << run.log;
}

// Restarted without its program in the middle of a run: VKA boots it and measures again.
TEST(DspSilencePrograms, RebootMidRunIsBootedAgain)
{
    ProgramPair run({"--reboot-at", "3.5"});
    ASSERT_TRUE(run.Await(kStart)) << run.log;
    ASSERT_TRUE(run.Await("rebooted")) << run.log;
    EXPECT_TRUE(run.Await("DSP program loaded")) << run.log;
    EXPECT_TRUE(run.Await(kStart)) << run.log;
}

// A tap on the graph resets the averaging (command 7) while the simulator is silent; it
// restarts without its program and then acknowledges a resent copy although no mode runs.
// The silence that follows brings the measurement back: boot, start.
TEST(DspSilencePrograms, RebootInsideTheResendWindow)
{
    const uint16_t screenPort = uint16_t(20000 + (unsigned(::getpid()) * 7u) % 20000u);
    ProgramPair run({"--silence-at", "3.5", "--silence-for", "2.8", "--reboot-at", "5"},
                    "vnc:size=1280x800:port=" + std::to_string(screenPort));
    ASSERT_TRUE(run.Await(kStart)) << run.log;
    ASSERT_TRUE(run.Await("silent")) << run.log;
    ASSERT_TRUE(ClickScreenCentre(screenPort));
    ASSERT_TRUE(run.Await(kAveraging, 2000)) << run.log; // sent into the silence
    ASSERT_TRUE(run.Await("rebooted")) << run.log;
    ASSERT_TRUE(run.Await("answering again")) << run.log;
    EXPECT_TRUE(run.Await(kAveraging)) << run.log;       // a resend, acknowledged
    EXPECT_TRUE(run.Await("DSP program loaded")) << run.log;
    EXPECT_TRUE(run.Await(kStart)) << run.log;
}
