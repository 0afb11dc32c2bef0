// A DSP that stops sending while a measurement runs: the window says so and stays open,
// finds the DSP again for as long as it takes, boots it when it has lost its program and
// measures again. Results that only come slowly, a paused display and a long streamed
// capture are not silence.
#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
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
#include "core/CaptureFiles.h"
#include "core/CommandCode.h"
#include "core/DefaultSettingsImage.h"
#include "core/InstrumentVariant.h"
#include "core/TestBase.h"
#include "platform/ByteOrder.h"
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
// operator, not before the limit, and stays open looking for the DSP for as long as it
// takes. When the DSP answers again the same mode runs again.
TEST_F(DspSilenceTest, PausedDisplayIsNotSilenceAndASilentDspIsFoundAgain)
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
        // The run has ended and told the instrument so (three closes, on their way).
        EXPECT_TRUE(Pump([&] { return !w.Measuring() && CommandCount(*dsp, CommandCode::kClose) >= 3u; }, 15000));
        // Long past the old start-up's patience: still open, still saying what it does.
        EXPECT_FALSE(Pump([&] { return w.ModalResult() >= 0 || w.StatusText() != SilenceNotice(); }, 12000))
            << w.StatusText();
        EXPECT_FALSE(w.Measuring());

        dsp->SetSilent(false);
        EXPECT_TRUE(Pump([&] { return w.Measuring() && w.StatusText() == "Running"; }, 20000)) << w.StatusText();
        EXPECT_TRUE(Pump([&] { return w.TracesDrawn(); }, 15000));
        EXPECT_EQ(CommandCount(*dsp, CommandCode::kStart), 2u);
        EXPECT_LT(w.ModalResult(), 0);
    });
    SavePicture(notice, "dsp_silence_notice");
    // Counted from the last result, which left up to one result period before the switch.
    EXPECT_GE(silentFor, int64_t(SilenceWatch::kMinimumMs) - 100);
    EXPECT_EQ(CommandCount(*dsp, CommandCode::kClose), 3u + 3u) << "the silence's and the end's";
    EXPECT_EQ(g_restartCode.load(), RestartCode::kEnd);
}

// While the window looks for a DSP that has gone, the operator closes it: it ends at once,
// and the program with it.
TEST_F(DspSilenceTest, OperatorClosesWhileTheDspIsLookedFor)
{
    StartSim();
    int64_t closedIn = 0;
    Run([&](CVKAHXTDlg& w) {
        ASSERT_TRUE(Pump([&] { return w.TracesDrawn(); })) << w.StatusText();
        dsp->SetSilent(true);
        ASSERT_TRUE(Pump([&] { return w.StatusText() == SilenceNotice(); }, 20000)) << w.StatusText();
        ASSERT_FALSE(ClosesWithin(w, 3000));
        const int64_t since = SteadyMilliseconds();
        w.OnCancel();
        EXPECT_TRUE(ClosesWithin(w, 5000));
        closedIn = SteadyMilliseconds() - since;
    });
    EXPECT_LT(closedIn, 5000);
    EXPECT_EQ(g_restartCode.load(), RestartCode::kEnd);
}

// After a silence the DSP answers every handshake at once, but with no state: far more
// handshakes than a start-up's boot would try before giving up. The window looks on,
// saying so, and runs again as soon as the DSP answers as it should.
TEST_F(DspSilenceTest, LooksForTheDspBeyondTheStartUpsHandshakes)
{
    StartSim();
    std::atomic<bool> noState{false};
    dsp->SetReplyFilter([&](std::vector<uint8_t> r) {
        if (noState.load() && r.size() == 36 && r[3] == 0)
            r[33] = 0x80; // 0 in the low seven bits
        return std::vector<std::vector<uint8_t>>{r};
    });
    Run([&](CVKAHXTDlg& w) {
        ASSERT_TRUE(Pump([&] { return w.RedrawsRequested() >= 3; })) << w.StatusText();
        noState = true;
        dsp->SetSilent(true);
        ASSERT_TRUE(Pump([&] { return w.StatusText() == SilenceNotice(); }, 20000)) << w.StatusText();
        const size_t before = CommandCount(*dsp, CommandCode::kTimeSync);
        dsp->SetSilent(false);
        // Until far more handshakes went unanswered than a start-up tries, or the window
        // stopped looking.
        Pump([&] {
            return w.ModalResult() >= 0 || w.StatusText() != SilenceNotice() ||
                   CommandCount(*dsp, CommandCode::kTimeSync) > before + 250;
        }, 60000);
        EXPECT_GT(CommandCount(*dsp, CommandCode::kTimeSync), before + 250);
        EXPECT_EQ(w.StatusText(), SilenceNotice());
        EXPECT_LT(w.ModalResult(), 0);
        noState = false;
        EXPECT_TRUE(Pump([&] { return w.Measuring() && w.StatusText() == "Running"; }, 15000)) << w.StatusText();
        EXPECT_EQ(CommandCount(*dsp, CommandCode::kStart), 2u);
    });
    EXPECT_EQ(g_restartCode.load(), RestartCode::kEnd);
}

// A debug dump streamed for longer than the silence limit: every datagram of it is a sign
// of life, so it ends as captured, the instrument is told so (command 48), and the run
// goes on without a reconnection.
TEST_F(DspSilenceTest, LongStreamedCaptureIsNotSilence)
{
    StartSim();
    constexpr int kPackets = 61, kGapMs = 100; // 6 s
    Run([&](CVKAHXTDlg& w) {
        // A few results, so that the run has shown its result period: the silence limit is
        // then its least, well below the stream's length.
        ASSERT_TRUE(Pump([&] { return w.RedrawsRequested() >= 3; })) << w.StatusText();
        std::vector<uint8_t> dump(kPackets * 1024);
        for (size_t i = 0; i < dump.size(); ++i)
            dump[i] = uint8_t(i * 7);
        const auto packets = sim::DspSimulator::MakeCapturePackets(CaptureKind::kDebug, dump);
        ASSERT_EQ(packets.size(), size_t(kPackets));
        bool reconnecting = false;
        // The operator asks for the dump (command 19); the instrument's own short dump loses
        // its first packet, so that its other packets come as strays that start nothing, and
        // this long one streams in its place once they have gone by.
        sim::CaptureFaults faults;
        faults.dropPacket = 0;
        dsp->SetCaptureFaults(faults);
        w.Packet().QueueCommand(CommandCode::kEngineerUse, 0);
        ASSERT_TRUE(Pump([&] { return CommandCount(*dsp, CommandCode::kEngineerUse) == 1u; })) << w.StatusText();
        const int64_t asked = SteadyMilliseconds();
        Pump([&] { return SteadyMilliseconds() - asked >= 500; });
        const int64_t since = SteadyMilliseconds();
        std::thread sender([&] {
            for (const auto& p : packets) {
                dsp->SendRaw(p);
                std::this_thread::sleep_for(std::chrono::milliseconds(kGapMs));
            }
        });
        EXPECT_TRUE(Pump([&] {
            reconnecting = reconnecting || w.StatusText() == SilenceNotice();
            return w.StatusText() == "Data captured";
        }, 35000));
        sender.join();
        EXPECT_GE(SteadyMilliseconds() - since, int64_t(kPackets - 1) * kGapMs);
        EXPECT_EQ(w.StatusText(), "Data captured");
        EXPECT_TRUE(Pump([&] { return CommandCount(*dsp, CommandCode::kCaptureTransfer) == 1u; }, 15000));
        // Past the silence limit after the stream: the run still goes on.
        EXPECT_FALSE(Pump([&] {
            reconnecting = reconnecting || w.StatusText() == SilenceNotice();
            return reconnecting || !w.Measuring();
        }, int(SilenceWatch::kMinimumMs) + 1000));
        EXPECT_FALSE(reconnecting);
        EXPECT_TRUE(w.Measuring());
        EXPECT_EQ(CommandCount(*dsp, CommandCode::kClose), 0u);
        EXPECT_EQ(CommandCount(*dsp, CommandCode::kStart), 1u);
    });
    std::ifstream in("results/Debugcap.dat", std::ios::binary);
    const std::vector<char> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written.size(), size_t(kPackets) * 1024);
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
// a resent copy without having been started: no result ever comes. The window finds the
// DSP without its program, boots it and measures again, without closing.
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
        dsp->ClearReceived();
        const int resultsBefore = dsp->ResultsSent();
        ASSERT_TRUE(Pump([&] { return w.StatusText() == SilenceNotice(); }, int(SilenceWatch::kMinimumMs) + 15000))
            << w.StatusText();
        EXPECT_FALSE(dsp->Booted());
        EXPECT_TRUE(Pump([&] { return dsp->Booted() && w.Measuring() && dsp->ResultsSent() > resultsBefore + 2; },
                         30000))
            << w.StatusText();
        EXPECT_EQ(CommandCount(*dsp, CommandCode::kStart), 1u);
        EXPECT_EQ(w.Echo().Get(Settings::kAveragingCount), 9u) << "the setup of the run before";
        EXPECT_LT(w.ModalResult(), 0);
    });
    EXPECT_EQ(g_restartCode.load(), RestartCode::kEnd);
}

// The instrument restarts while its program image is missing from the working folder:
// found again, it cannot be booted. The window says so and stays, however long the image
// is missing, and boots the DSP and measures again once the image is put in place.
TEST_F(DspSilenceTest, RebootWithTheImageMissingWaitsForTheImage)
{
    StartSim();
    ASSERT_FALSE(fs::exists("RF_DSP.bin"));
    Run([&](CVKAHXTDlg& w) {
        ASSERT_TRUE(Pump([&] { return w.RedrawsRequested() >= 3; })) << w.StatusText();
        dsp->Reboot();
        ASSERT_TRUE(Pump([&] { return w.StatusText() == "DSP file missing"; }, int(SilenceWatch::kMinimumMs) + 20000))
            << w.StatusText();
        // Well past the few seconds after which a boot at start-up gives up.
        EXPECT_FALSE(Pump([&] { return w.ModalResult() >= 0 || w.StatusText() != "DSP file missing"; }, 9000))
            << w.StatusText();
        EXPECT_FALSE(dsp->Booted());
        EXPECT_FALSE(w.Measuring());

        // Put in place whole, as a copy finished under another name.
        auto image = sim::MakeBootImageFile(20, 256, 3);
        std::ofstream("RF_DSP.part", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), long(image.size()));
        fs::rename("RF_DSP.part", "RF_DSP.bin");
        EXPECT_TRUE(Pump([&] { return dsp->Booted() && w.Measuring() && w.StatusText() == "Running"; }, 30000))
            << w.StatusText();
        EXPECT_TRUE(Pump([&] { return w.TracesDrawn(); }, 15000));
        EXPECT_LT(w.ModalResult(), 0);
    });
    EXPECT_EQ(g_restartCode.load(), RestartCode::kEnd);
    EXPECT_EQ(g_programExitStatus.load(), ProgramExit::kNormal);
}

// The RF analyser falls silent and an ultrasonic instrument answers at its address: none of
// the RF modes is started on it. The window closes to be opened afresh, and the next window
// meets the instrument as any start does: ultrasonic, on its pulse-echo test.
TEST_F(DspSilenceTest, AnotherInstrumentAtTheAddressOpensTheWindowAfresh)
{
    StartSim();
    const uint16_t port = dsp->Port();
    std::unique_ptr<sim::DspSimulator> ultrasonic;
    Run([&](CVKAHXTDlg& w) {
        ASSERT_TRUE(Pump([&] { return w.RedrawsRequested() >= 3; })) << w.StatusText();
        ASSERT_EQ(w.Variant(), InstrumentVariant::kVka);
        dsp.reset(); // the RF analyser goes
        ASSERT_TRUE(Pump([&] { return w.StatusText() == SilenceNotice(); }, 20000)) << w.StatusText();
        sim::SimOptions o;
        o.address = "127.0.0.1";
        o.port = port;
        o.apiPort = 0;
        o.variant = InstrumentVariant::kHxt;
        ultrasonic = std::make_unique<sim::DspSimulator>(o);
        ASSERT_TRUE(ultrasonic->Start());
        EXPECT_TRUE(ClosesWithin(w, 20000)) << w.StatusText();
    });
    ASSERT_TRUE(ultrasonic);
    EXPECT_EQ(CommandCount(*ultrasonic, CommandCode::kStart), 0u) << "nothing started on the other instrument";
    EXPECT_GE(CommandCount(*ultrasonic, CommandCode::kTimeSync), 1u);
    ASSERT_EQ(g_restartCode.load(), RestartCode::kReopenWindow);

    // The next pass of the restart loop.
    g_restartCode = RestartCode::kEnd;
    dsp = std::move(ultrasonic);
    Run([&](CVKAHXTDlg& w) {
        ASSERT_TRUE(Pump([&] { return w.Measuring(); })) << w.StatusText();
        EXPECT_EQ(w.Variant(), InstrumentVariant::kHxt);
        const auto starts = CommandsReceived(*dsp);
        size_t pulseEchoStarts = 0;
        for (const auto& c : starts)
            pulseEchoStarts += c[1] == CommandCode::kStart && c[2] == 1;
        EXPECT_EQ(pulseEchoStarts, 1u);
    });
    EXPECT_EQ(g_restartCode.load(), RestartCode::kEnd);
}

// The instrument runs on a lowered clock (continuous IQ) and restarts: found again and
// booted, it answers the start with its normal clock. The window is opened afresh for the
// clock, as when the operator changes it, instead of measuring on with the old one's keys.
TEST_F(DspSilenceTest, FoundAgainWithAnotherAdcClockOpensTheWindowAfresh)
{
    StartSim();
    auto image = sim::MakeBootImageFile(20, 256, 3);
    std::ofstream("RF_DSP.bin", std::ios::binary).write(reinterpret_cast<const char*>(image.data()), long(image.size()));
    // Set before the window opens (its handshake makes it the instrument's peer).
    std::vector<uint8_t> clock(168, 0);
    clock[0] = 0x39;
    clock[1] = CommandCode::kAdcClock;
    WriteU32(&clock[152], 29); // continuous IQ, 5 MHz
    dsp->TakeDatagram(clock.data(), clock.size());
    ASSERT_EQ(Settings::kAdcState.Extract(dsp->SettingsWords()[3]), 1u);
    Run([&](CVKAHXTDlg& w) {
        ASSERT_TRUE(Pump([&] { return w.Measuring() && g_adcClockMode.load() == 1; })) << w.StatusText();
        const size_t startsBefore = CommandCount(*dsp, CommandCode::kStart);
        dsp->Reboot();
        EXPECT_TRUE(ClosesWithin(w, int(SilenceWatch::kBeforeFirstIntervalMs) + 30000)) << w.StatusText();
        EXPECT_TRUE(dsp->Booted());
        EXPECT_EQ(CommandCount(*dsp, CommandCode::kStart), startsBefore + 1) << "the start that told the clock";
    });
    EXPECT_EQ(g_restartCode.load(), RestartCode::kReopenWindow);
    g_adcClockMode = 0;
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

// Silent for a while (longer than it takes to notice), then back: the run ends (three close
// datagrams), the DSP is found again and the mode starts anew, and the simulator sends
// results for it.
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

// The DSP waits for its program and the working folder has no image: the window shows
// why and closes after a while, and the program's exit status says that it failed.
TEST(DspSilencePrograms, FailedBootAtStartUpEndsWithANonzeroStatus)
{
    ProgramPair run({"--not-booted"}, "offscreen", {}, false);
    ASSERT_TRUE(run.Await("command 4 ")) << run.log; // the handshake
    const int status = run.vka->Wait(30000);
    EXPECT_EQ(status, ProgramExit::kBootFailed) << run.log;
}

namespace {
// What the last start line of the log carries: the mode, the argument and the setup.
std::string LastStartCarries(const std::string& log)
{
    const size_t line = log.rfind(kStart);
    if (line == std::string::npos)
        return {};
    const size_t mode = log.find(" mode ", line), end = log.find('\n', line);
    return mode < end ? log.substr(mode, end - mode) : std::string();
}
} // namespace

// A minute's silence while the program measures LTE (the mode the simulated DSP asked it
// for): the program keeps looking for the DSP, and when it answers again it starts the
// LTE mode with the same setup. The program is still running.
TEST(DspSilencePrograms, MinuteOfSilenceDuringLteComesBackToLte)
{
    constexpr uint8_t kLte = 8;
    g_defaultSettings.Clear();
    InitDspSettingsDefaults(InstrumentVariant::kVka);
    std::vector<uint8_t> setup = TestBase::StoredModeSettings(InstrumentVariant::kVka, kLte);
    ASSERT_FALSE(setup.empty());
    setup.resize(64);
    TempDir files;
    std::ofstream(files.File("setup.bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(setup.data()), std::streamsize(setup.size()));

    ProgramPair run({"--push-mode", std::to_string(kLte), "--push-setup", files.File("setup.bin"), "--silence-at",
                     "15", "--silence-for", "60"});
    ASSERT_TRUE(run.Await("the GUI started mode 8", 20000)) << run.log;
    const std::string lteStart = LastStartCarries(run.log);
    ASSERT_EQ(lteStart.rfind(" mode 8 arg ", 0), 0u) << run.log;
    ASSERT_NE(lteStart.find(" setup "), std::string::npos) << run.log;
    ASSERT_TRUE(run.Await("silent", 20000)) << run.log;
    ASSERT_TRUE(run.Await("answering again", 75000)) << run.log;
    ASSERT_TRUE(run.Await(kStart, 20000)) << run.log;
    EXPECT_EQ(LastStartCarries(run.log), lteStart);
    EXPECT_EQ(run.vka->Wait(500), -1) << "the program is still running";
}
