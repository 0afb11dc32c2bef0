// The main window on its main road against the simulated DSP on loopback: start-up,
// boot, measuring, a queued command, stop requests and closing.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QEventLoop>
#include <QImage>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "app/ModeFactory.h"
#include "app/SettingsFile.h"
#include "core/CommandCode.h"
#include "core/DefaultSettingsImage.h"
#include "core/DeviceInfoBlock.h"
#include "core/InstrumentVariant.h"
#include "core/TestBase.h"
#include "core/WindowMessages.h"
#include "platform/gui/DeviceContext.h"
#include "resources/StringTable.h"
#include "resources/UiGlobals.h"
#include "sim/BootImage.h"
#include "tests/core/TestModeSupport.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"
#include "ui/Display_Dlg.h"

namespace fs = std::filesystem;

namespace {

// The settings file in the working folder, as the host names it.
const char* const kSettingsFileCfgPath = "cfg/defaultsettings.cfg";

class MainWindowTest : public ::testing::Test {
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

    void StartSim(bool booted = true, uint8_t variant = 2)
    {
        sim::SimOptions o;
        o.booted = booted;
        o.variant = variant;
        dsp = StartSimulator(o);
    }
    // Runs the window; `whileOpen` acts on it while it is shown, then it is closed.
    int Run(CVKAHXTDlg& window, const std::function<void(CVKAHXTDlg&)>& whileOpen)
    {
        window.Connection().port = dsp->Port();
        window.Connection().localPort = 0;
        ScopedModalResponder responder([&](CDialog& d) {
            if (&d != &window) {
                messages.push_back(d.GetDlgItem(kDisplayTextId) ? d.GetDlgItem(kDisplayTextId)->GetWindowText() : std::string());
                return IDOK;
            }
            d.Widget()->show();
            whileOpen(window);
            if (d.ModalResult() < 0)
                window.OnCancel();
            Pump([&] { return d.ModalResult() >= 0; });
            return d.ModalResult();
        });
        return window.DoModal();
    }

    TempDir dir;
    fs::path previous;
    std::unique_ptr<sim::DspSimulator> dsp;
    std::vector<std::string> messages;
};
} // namespace

TEST_F(MainWindowTest, MeasuresAndClosesWithThreeCloseDatagrams)
{
    StartSim();
    QImage picture;
    {
    CVKAHXTDlg window(dsp->Address(), 300, false);
    Run(window, [&](CVKAHXTDlg& w) {
        ASSERT_TRUE(Pump([&] { return w.TracesDrawn(); })) << w.StatusText();
        EXPECT_EQ(w.Variant(), 2);
        EXPECT_EQ(w.StatusText(), "Running");
        // A queued command reaches the instrument and its echo comes back.
        ASSERT_TRUE(w.Packet().QueueCommand(CommandCode::kAveraging, 37));
        EXPECT_TRUE(Pump([&] { return w.Echo().Get(Settings::kAveragingCount) == 37; }));
        EXPECT_TRUE(Pump([&] { return w.RedrawsRequested() > 3; }));
        picture = GrabImage(w.Widget());
    });
    }
    SavePicture(picture, "main_window_probe");
    EXPECT_EQ(CommandCount(*dsp, CommandCode::kStart), 1u);
    // A second for commands still on their way.
    EXPECT_EQ(WaitForCommands(*dsp, 10, 1000), CommandsReceived(*dsp));
    EXPECT_EQ(CommandCount(*dsp, CommandCode::kClose), 3u);
    EXPECT_TRUE(fs::exists("cfg/defaultsettings.cfg")) << "the settings are saved after a drawn trace";
}

// A result repaints only the graph over the kept picture of graticule, labels and title:
// what the window shows must stay what a whole repaint of it draws, also after the
// unchanging layers changed (here the colour scheme) while only results came in.
TEST_F(MainWindowTest, TheWindowAsShownIsWhatAWholeRepaintDraws)
{
    StartSim();
    CVKAHXTDlg window(dsp->Address(), 300, false);
    Run(window, [&](CVKAHXTDlg& w) {
        QWidget* widget = w.Widget();
        // The window's own pixels, as the last paints left them.
        auto shown = [&] {
            return QGuiApplication::primaryScreen()->grabWindow(widget->winId()).toImage().convertToFormat(
                QImage::Format_RGB32);
        };
        auto moreResults = [&] {
            const uint32_t from = w.RedrawsRequested();
            EXPECT_TRUE(Pump([&] { return w.RedrawsRequested() >= from + 5; })) << w.StatusText();
        };
        ASSERT_TRUE(Pump([&] { return w.TracesDrawn(); })) << w.StatusText();
        moreResults();
        const QPoint corner(3, 3); // background, outside the graph that results repaint
        EXPECT_EQ(shown().pixel(corner), qRgb(0, 0, 0));

        w.ToggleColorScheme();
        moreResults();
        // Silence, so that nothing is painted between the two pictures: until no result
        // has come for a while and every paint asked for has been made.
        dsp->SetSilent(true);
        for (int i = 0; i < 20; ++i) {
            const uint32_t redraws = w.RedrawsRequested();
            Pump([] { return false; }, 300);
            if (w.RedrawsRequested() == redraws)
                break;
        }
        const QImage onScreen = shown();
        const QImage whole = GrabImage(widget);
        ASSERT_FALSE(onScreen.isNull());
        SavePicture(onScreen, "main_window_bright_as_shown");
        EXPECT_EQ(onScreen.pixel(corner), qRgb(255, 255, 255));
        EXPECT_TRUE(onScreen == whole);
        dsp->SetSilent(false);
    });
}

TEST_F(MainWindowTest, BootsADspThatNeedsItsProgram)
{
    StartSim(false);
    auto image = sim::MakeBootImageFile(20, 256, 3);
    std::ofstream("RF_DSP.bin", std::ios::binary).write(reinterpret_cast<const char*>(image.data()), long(image.size()));
    CVKAHXTDlg window(dsp->Address(), 300, false);
    Run(window, [&](CVKAHXTDlg& w) { EXPECT_TRUE(Pump([&] { return w.TracesDrawn(); })) << w.StatusText(); });
    EXPECT_TRUE(dsp->Booted());
}

TEST_F(MainWindowTest, StartUpFailuresEndWithTheirMessage)
{
    struct Case {
        const char* what;
        std::function<void(sim::DspSimulator&)> setUp;
        std::string message;
    } cases[] = {
        {"version mismatch", [](sim::DspSimulator& d) { d.SetVersionMismatch(true); },
         "DSP and GUI software version mismatch!"},
        {"no DSP", [](sim::DspSimulator& d) { d.SetSilent(true); }, "No DSP, check IP address or DSP is already in use!"},
        {"an answer code outside the table",
         [](sim::DspSimulator& d) {
             d.SetReplyFilter([](std::vector<uint8_t> r) {
                 if (r.size() == 36 && r[3] == 0)
                     r[33] = 0x89; // 9 in the low seven bits
                 return std::vector<std::vector<uint8_t>>{r};
             });
         },
         "Unknown start-up answer from the DSP, code 9!"},
    };
    for (const Case& c : cases) {
        StartSim();
        c.setUp(*dsp);
        messages.clear();
        CVKAHXTDlg window(dsp->Address(), 300, false);
        window.Connection().ping = [](uint32_t) { return 1; };
        EXPECT_EQ(Run(window, [](CVKAHXTDlg& w) { Pump([&] { return w.ModalResult() >= 0; }); }), IDCANCEL) << c.what;
        ASSERT_EQ(messages.size(), 1u) << c.what;
        EXPECT_EQ(messages[0], c.message) << c.what;
        EXPECT_EQ(CommandCount(*dsp, CommandCode::kStart), 0u) << c.what;
    }
}

// The language the settings file keeps is spoken from the window's first text on, also by
// a window that finds no DSP (and so never reads the settings of one): its title and its
// start-up message. A language byte that is neither 0 nor 1 is English.
TEST_F(MainWindowTest, TheSavedLanguageSpeaksFromTheFirstText)
{
    const struct {
        const char* what;
        int languageByte; // -1: no settings file
        bool chinese;
    } cases[] = {{"no file", -1, false}, {"English", 0, false}, {"Chinese", 1, true}, {"a bad byte", 7, false}};
    const std::string title = "Orva Vozuduzozav VKA-300 ver 20260427";
    const std::string chineseTitle = "Orva Vozuduzozav 仪器 VKA-300 ver 20260427";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(kSettingsFileCfgPath);
        if (c.languageByte >= 0) {
            g_defaultSettings.Clear();
            InitDspSettingsDefaults(InstrumentVariant::kVka);
            ASSERT_TRUE(SaveSettingsFile());
            // The byte as another program may have left it, under a checksum that holds.
            g_defaultSettings.bytes[DefaultSettingsImage::kLanguageOffset] = uint8_t(c.languageByte);
            g_defaultSettings.SetWord(DefaultSettingsImage::kWords - 1, g_defaultSettings.ComputeChecksum());
            std::ofstream(kSettingsFileCfgPath, std::ios::binary)
                .write(reinterpret_cast<const char*>(g_defaultSettings.bytes.data()), DefaultSettingsImage::kSize);
        }
        for (bool dspAnswers : {false, true}) {
            SCOPED_TRACE(dspAnswers ? "with its DSP" : "no DSP");
            // A program starts in English; with a file, the other language, so that only
            // the file can make the window speak as it does.
            g_uiLanguage = c.languageByte < 0 ? 0 : c.chinese ? 0 : 1;
            StartSim();
            dsp->SetSilent(!dspAnswers);
            messages.clear();
            std::string shownTitle;
            CVKAHXTDlg window(dsp->Address(), 300, false);
            window.Connection().ping = [](uint32_t) { return 1; };
            Run(window, [&](CVKAHXTDlg& w) {
                shownTitle = w.GetWindowText();
                if (dspAnswers)
                    EXPECT_TRUE(Pump([&] { return w.TracesDrawn(); })) << w.StatusText();
                else
                    Pump([&] { return w.ModalResult() >= 0; });
            });
            EXPECT_EQ(shownTitle, c.chinese ? chineseTitle : title);
            if (!dspAnswers) {
                ASSERT_EQ(messages.size(), 1u);
                EXPECT_EQ(messages[0], LoadString(StartupStatus::kNoDsp + (c.chinese ? 1 : 0)));
            } else {
                EXPECT_TRUE(messages.empty());
            }
        }
    }
    g_uiLanguage = 0;
}

// The program started again as the previous one after an upgrade whose new program could
// not start says so at once, in the operator's language, and measures on; the window
// after it does not say it again.
TEST_F(MainWindowTest, AnUndoneUpgradeIsToldOnScreen)
{
    for (uint8_t language : {0, 1}) {
        SCOPED_TRACE(language ? "Chinese" : "English");
        fs::remove(kSettingsFileCfgPath);
        g_uiLanguage = language;
        StartSim();
        for (bool undone : {true, false}) {
            g_upgradeUndone = undone;
            messages.clear();
            CVKAHXTDlg window(dsp->Address(), 300, false);
            Run(window, [&](CVKAHXTDlg& w) {
                EXPECT_TRUE(Pump([&] { return w.TracesDrawn() && messages.size() == (undone ? 1u : 0u); }))
                    << w.StatusText();
            });
            if (undone) {
                ASSERT_EQ(messages.size(), 1u);
                EXPECT_EQ(messages[0], LoadString(6392 + language));
                EXPECT_FALSE(g_upgradeUndone.load()) << "told once";
            } else {
                EXPECT_TRUE(messages.empty());
            }
        }
    }
    g_uiLanguage = 0;
}

// A command the instrument never acknowledges loses the link: the window says that it
// reconnects, stays open looking for the DSP, and starts the measurement again when the
// DSP answers; also when a restart of the measurement was asked for while the command was
// still being sent again and again (the restart then waits for the DSP).
TEST_F(MainWindowTest, UnacknowledgedCommandLooksForTheDspAgain)
{
    const std::string notice = LoadUiString(3568);
    for (bool restartAsked : {false, true}) {
        SCOPED_TRACE(restartAsked ? "restart asked meanwhile" : "running");
        StartSim();
        g_restartCode = RestartCode::kEnd;
        CVKAHXTDlg window(dsp->Address(), 300, false);
        Run(window, [&](CVKAHXTDlg& w) {
            ASSERT_TRUE(Pump([&] { return w.TracesDrawn(); }));
            dsp->SetSilent(true);
            w.Packet().QueueCommand(CommandCode::kAveraging, 9);
            if (restartAsked) {
                ASSERT_TRUE(Pump([&] { return CommandCount(*dsp, CommandCode::kAveraging) > 0; }));
                w.PostWindowMessage(WindowMessage::MSG_DSP_SETTINGS_RESTART);
                ASSERT_TRUE(Pump([&] { return !w.Measuring(); }));
            }
            ASSERT_TRUE(Pump([&] { return w.StatusText() == notice; }, 25000)) << w.StatusText();
            EXPECT_TRUE(Pump([&] { return CommandCount(*dsp, CommandCode::kClose) == 3u; }));
            EXPECT_FALSE(Pump([&] { return w.ModalResult() >= 0 || w.Measuring(); }, 3000));
            EXPECT_EQ(CommandCount(*dsp, CommandCode::kStart), 1u) << "not started into the silence";
            dsp->SetSilent(false);
            EXPECT_TRUE(Pump([&] { return w.Measuring() && w.TracesDrawn(); }, 20000)) << w.StatusText();
            EXPECT_EQ(CommandCount(*dsp, CommandCode::kStart), 2u);
            EXPECT_LT(w.ModalResult(), 0);
        });
        EXPECT_EQ(g_restartCode.load(), RestartCode::kEnd);
    }
}

TEST_F(MainWindowTest, StopRequestFreezesOrCloses)
{
    for (bool freeze : {true, false}) {
        StartSim();
        CVKAHXTDlg window(dsp->Address(), 300, false);
        Run(window, [&](CVKAHXTDlg& w) {
            ASSERT_TRUE(Pump([&] { return w.TracesDrawn(); }));
            DeviceInfoBlock info = g_deviceInfo.Get();
            info.bytes[0x13] = freeze ? 1 : 0;
            g_deviceInfo.Set(info);
            w.PostWindowMessage(WindowMessage::MSG_STOP_REQUEST);
            if (freeze) {
                EXPECT_TRUE(Pump([&] { return w.StatusText() == "GUI frozen. Click here to resume."; }));
                EXPECT_FALSE(w.GetDlgItem(107)->IsWindowEnabled());
                EXPECT_LT(w.ModalResult(), 0);
            } else {
                EXPECT_TRUE(Pump([&] { return w.ModalResult() >= 0; }));
            }
        });
        // A stop request sends nothing to the instrument: it has been taken over.
        EXPECT_EQ(CommandCount(*dsp, CommandCode::kClose), freeze ? 0u : 0u) << freeze;
    }
}

// Each private message's effect; "No" in a yes/no dialog changes nothing.
TEST_F(MainWindowTest, PrivateMessagesAndTheirDialogs)
{
    StartSim();
    int answer = IDCANCEL;
    CVKAHXTDlg window(dsp->Address(), 300, false);
    window.Connection().port = dsp->Port();
    window.Connection().localPort = 0;
    std::vector<std::string> asked;
    ScopedModalResponder responder([&](CDialog& d) {
        if (&d != &window) {
            asked.push_back(d.GetDlgItem(kDisplayTextId) ? d.GetDlgItem(kDisplayTextId)->GetWindowText() : "");
            return answer;
        }
        d.Widget()->show();
        auto& w = window;
        EXPECT_TRUE(Pump([&] { return w.TracesDrawn(); }));
        DspCommandPacket& p = w.Packet();
        auto post = [&](unsigned message) {
            w.PostWindowMessage(message);
            Pump([] { return false; }, 150);
        };

        // No: nothing changes. The compression warning belongs to the pulse-echo test,
        // whose byte the analyser uses otherwise: it is not even asked here.
        const auto before = p.Snapshot();
        answer = IDCANCEL;
        post(WindowMessage::MSG_NEED_CALIBRATION);
        post(WindowMessage::MSG_CMPR_WARNING);
        post(WindowMessage::MSG_RETRIEVE_RECORDING);
        EXPECT_EQ(asked, (std::vector<std::string>{"Needs to start internal calibration!",
                                                   "Needs to retrieve recorded spetral data!"}));
        auto after = p.Snapshot();
        after[3] = before[3]; // sequence numbers move on with every send
        EXPECT_EQ(after, before);
        EXPECT_TRUE(w.Measuring());

        // Yes to the calibration: date and command 31 are queued, the keys wait.
        answer = IDOK;
        post(WindowMessage::MSG_NEED_CALIBRATION);
        EXPECT_TRUE(Pump([&] { return CommandCount(*dsp, CommandCode::kCalibration) == 1; }));
        EXPECT_FALSE(w.GetDlgItem(107)->IsWindowEnabled());
        EXPECT_TRUE(w.GetDlgItem(113)->IsWindowEnabled());

        // A low-band message on a span index of 10 or more only informs.
        p.SetU32(24, (p.U32(24) & ~0xFu) | 12);
        asked.clear();
        post(WindowMessage::MSG_LOW_BAND_3);
        EXPECT_EQ(asked, std::vector<std::string>{"Max SPAN setting is 50 MHz for low band!"});
        EXPECT_TRUE(w.Measuring());
        EXPECT_EQ(p.U32(24) & 0xFu, 12u);

        // Below 10 the span index goes up by one and the mode restarts.
        const size_t starts = CommandCount(*dsp, CommandCode::kStart);
        p.SetU32(24, (p.U32(24) & ~0xFu) | 3);
        post(WindowMessage::MSG_LOW_BAND_3);
        EXPECT_TRUE(Pump([&] { return CommandCount(*dsp, CommandCode::kStart) == starts + 1; }));
        EXPECT_EQ(p.U32(24) & 0xFu, 4u);
        EXPECT_TRUE(Pump([&] { return w.Measuring(); }));

        w.OnCancel();
        Pump([&] { return d.ModalResult() >= 0; });
        return d.ModalResult();
    });
    window.DoModal();
}

TEST_F(MainWindowTest, QueuedCommandShowsInTheKeyCaption)
{
    StartSim();
    CVKAHXTDlg window(dsp->Address(), 300, false);
    Run(window, [&](CVKAHXTDlg& w) {
        ASSERT_TRUE(Pump([&] { return w.TracesDrawn(); }));
        EXPECT_EQ(w.GetDlgItem(111)->GetWindowText(), "Averaging: 1");
        ASSERT_TRUE(w.Packet().QueueCommand(CommandCode::kAveraging, 64));
        EXPECT_TRUE(Pump([&] { return w.GetDlgItem(111)->GetWindowText() == "Averaging: 64"; }))
            << w.GetDlgItem(111)->GetWindowText();
        // The status key pauses and resumes.
        w.OnOK();
        EXPECT_EQ(w.StatusText(), "Paused.");
        EXPECT_FALSE(w.GetDlgItem(111)->IsWindowEnabled());
        w.OnOK();
        EXPECT_EQ(w.StatusText(), "Running");
    });
}

// A running DSP of any variant measures after one handshake; the variant is learnt from
// its answer.
TEST_F(MainWindowTest, RunningDspOfEachVariantMeasuresAfterOneHandshake)
{
    for (uint8_t variant : {1, 2, 3}) {
        StartSim(true, variant);
        CVKAHXTDlg window(dsp->Address(), 300, false);
        Run(window, [&](CVKAHXTDlg& w) { EXPECT_TRUE(Pump([&] { return w.TracesDrawn(); })) << int(variant); });
        EXPECT_EQ(window.Variant(), variant);
        EXPECT_EQ(CommandCount(*dsp, CommandCode::kTimeSync), 2u) << "the start-up's and the boot thread's";
    }
}

// Datagrams that are no replies, or broken ones, in the middle of a measurement change
// nothing: it goes on.
TEST_F(MainWindowTest, NonsenseFromTheDspIsSurvived)
{
    StartSim();
    CVKAHXTDlg window(dsp->Address(), 300, false);
    Run(window, [&](CVKAHXTDlg& w) {
        ASSERT_TRUE(Pump([&] { return w.TracesDrawn(); }));
        std::vector<std::vector<uint8_t>> nonsense = {
            {0x93}, std::vector<uint8_t>(1600, 0x93), std::vector<uint8_t>(40, 0x6C), std::vector<uint8_t>(500, 0xFF)};
        std::vector<uint8_t> lying(32, 0);
        lying[0] = 0x93;
        lying[1] = w.Packet().Sequence();
        lying[3] = 0xF1;
        lying[30] = 0xFF; // says 255 payload bytes, brings none
        nonsense.push_back(lying);
        for (int round = 0; round < 20; ++round)
            for (const auto& d : nonsense)
                dsp->SendRaw(d);
        const uint32_t before = w.RedrawsRequested();
        EXPECT_TRUE(Pump([&] { return w.RedrawsRequested() > before + 5; }));
        EXPECT_TRUE(w.Measuring());
    });
}

// Replies of an older sequence pouring in faster than they can be read do not hold up a
// queued command: it reaches the instrument before its next result but one.
TEST_F(MainWindowTest, AStreamOfStaleRepliesDoesNotHoldUpAQueuedCommand)
{
    StartSim();
    dsp->SetTraceRate(10); // a result every 100 ms
    CVKAHXTDlg window(dsp->Address(), 300, false);
    Run(window, [&](CVKAHXTDlg& w) {
        ASSERT_TRUE(Pump([&] { return w.TracesDrawn(); }));
        dsp->SetStaleFlood(4);
        Pump([] { return false; }, 300); // the work thread is in the middle of it

        const int resultsBefore = dsp->ResultsSent();
        ASSERT_TRUE(w.Packet().QueueCommand(CommandCode::kAveraging, 37));
        int resultsAtArrival = -1;
        Pump([&] {
            for (const auto& d : dsp->Received())
                if (d.bytes.size() == 168 && d.bytes[0] == 0x39 && d.bytes[1] == CommandCode::kAveraging) {
                    resultsAtArrival = d.resultsSent;
                    return true;
                }
            return false;
        });
        dsp->SetStaleFlood(0);
        ASSERT_GE(resultsAtArrival, 0) << "the queued command never reached the instrument";
        EXPECT_LE(resultsAtArrival - resultsBefore, 1);
        // The exchange ends (with a resend when the flood crowded out the answer).
        EXPECT_TRUE(Pump([&] { return w.Echo().Get(Settings::kAveragingCount) == 37; }, 12000));
        EXPECT_TRUE(w.Measuring());
    });
}

namespace {
// A mode that draws a picture of its own instead of traces.
class PictureMode : public ProbeMode {
public:
    using ProbeMode::ProbeMode;
    bool UsesBitmapDisplay() override { return true; }
    void DrawBitmap(CDC* dc) override { dc->FillSolidRect(CRect(200, 200, 260, 240), RGB(255, 0, 255)); }
};
} // namespace

TEST_F(MainWindowTest, PictureModesDrawTheirPictureWithoutTheGraticule)
{
    SetModeFactory([](uint8_t variant, uint8_t, MainWindowKeys* w, DspCommandPacket* p, std::FILE* log) {
        return new PictureMode(w, p, variant, log);
    });
    StartSim();
    CVKAHXTDlg window(dsp->Address(), 300, false);
    Run(window, [&](CVKAHXTDlg& w) {
        ASSERT_TRUE(Pump([&] { return w.TracesDrawn(); }));
        Pump([] { return false; }, 200);
        const QImage image = GrabImage(w.Widget());
        EXPECT_EQ(image.pixel(210, 210), qRgb(255, 0, 255));
        const CRect graph = w.Mode()->MainGraph();
        int grid = 0;
        for (int x = graph.left; x < graph.right; ++x)
            grid += image.pixel(x, graph.top) == qRgb(50, 50, 50);
        EXPECT_EQ(grid, 0) << "no graticule without grid texts";
    });
}

TEST_F(MainWindowTest, SpectrumSetupMessages)
{
    StartSim();
    CVKAHXTDlg window(dsp->Address(), 300, false);
    std::vector<std::string> shown;
    window.Connection().port = dsp->Port();
    window.Connection().localPort = 0;
    ScopedModalResponder responder([&](CDialog& d) {
        if (&d != &window) {
            shown.push_back(d.GetDlgItem(kDisplayTextId) ? d.GetDlgItem(kDisplayTextId)->GetWindowText() : "");
            return IDOK;
        }
        d.Widget()->show();
        auto& w = window;
        EXPECT_TRUE(Pump([&] { return w.TracesDrawn(); }));
        DspCommandPacket& p = w.Packet();
        auto restartAfter = [&](unsigned message) {
            const size_t starts = CommandCount(*dsp, CommandCode::kStart);
            w.PostWindowMessage(message);
            return Pump([&] { return CommandCount(*dsp, CommandCode::kStart) == starts + 1 && w.Measuring(); });
        };
        // The DSP's own settings event restarts with the span and band mode it names.
        p.SetSetting(Settings::kDspEventCode, 9);
        p.SetU32(24, 0x000001C0u);
        EXPECT_TRUE(restartAfter(WindowMessage::MSG_DSP_SETTINGS_RESTART));
        EXPECT_EQ(p.U32(24) & 0xF, 9u);
        EXPECT_EQ((p.U32(24) >> 6) & 7, 0u);
        EXPECT_EQ(p.U32(24) >> 28, 6u);

        p.SetU32(24, 0x000001C0u);
        EXPECT_TRUE(restartAfter(WindowMessage::MSG_LOW_BAND_1));
        EXPECT_EQ((p.U32(24) >> 6) & 7, 0u);
        EXPECT_TRUE(restartAfter(WindowMessage::MSG_LOW_BAND_2));
        EXPECT_EQ((p.U32(24) >> 5) & 1, 1u);
        EXPECT_EQ(shown, (std::vector<std::string>{"Will force to 'Full band ZIF mode' for such low Fc.",
                                                   "To accomodate low-band, the sweeping step must be 50 MHz."}));

        // The calibration preset asks nothing when the span is already set so.
        shown.clear();
        p.SetU32(24, (4u << 28) | 1u);
        w.PostWindowMessage(WindowMessage::MSG_CAL_PRESET_WARNING);
        Pump([] { return false; }, 200);
        EXPECT_TRUE(shown.empty());

        w.OnCancel();
        Pump([&] { return d.ModalResult() >= 0; });
        return d.ModalResult();
    });
    window.DoModal();
}

// A switch to a mode this program cannot show keeps measuring in the current one.
TEST_F(MainWindowTest, SwitchToAnUnavailableModeKeepsTheCurrentOne)
{
    SetModeFactory([](uint8_t variant, uint8_t modeId, MainWindowKeys* w, DspCommandPacket* p, std::FILE* log) {
        return modeId == 0 ? new ProbeMode(w, p, variant, log) : nullptr;
    });
    StartSim();
    CVKAHXTDlg window(dsp->Address(), 300, false);
    Run(window, [&](CVKAHXTDlg& w) {
        ASSERT_TRUE(Pump([&] { return w.TracesDrawn(); }));
        const size_t starts = CommandCount(*dsp, CommandCode::kStart);
        w.PostWindowMessage(WindowMessage::MSG_TOGGLE_WIDE_SPAN);
        EXPECT_TRUE(Pump([&] { return CommandCount(*dsp, CommandCode::kStart) == starts + 1 && w.Measuring(); }));
        EXPECT_EQ(w.Packet().ModeId(), 0);
        EXPECT_NE(w.Mode(), nullptr);
    });
}

// A stop asked for while a run is still starting (as a message the start's echo posts
// may ask it, before the run has set its flag) is not undone when the run begins: asked
// as a restart, the run ends at once and the mode starts again.
TEST_F(MainWindowTest, AStopAskedWhileTheRunStartsIsKept)
{
    class StoppingProbe : public ProbeMode {
    public:
        StoppingProbe(MainWindowKeys* w, DspCommandPacket* p, uint8_t variant, std::FILE* log,
                      std::function<void()> onFirstEcho)
            : ProbeMode(w, p, variant, log), onFirstEcho_(std::move(onFirstEcho))
        {
        }
        int ApplySettingsEcho(const CommonSettingsBlock& echo) override
        {
            if (auto f = std::exchange(onFirstEcho_, {}))
                f();
            return ProbeMode::ApplySettingsEcho(echo);
        }

    private:
        std::function<void()> onFirstEcho_;
    };
    CVKAHXTDlg* shown = nullptr;
    std::atomic<int> stopsAsked{0};
    SetModeFactory([&](uint8_t variant, uint8_t, MainWindowKeys* w, DspCommandPacket* p, std::FILE* log) {
        return new StoppingProbe(w, p, variant, log, [&] {
            // Only the first run's start; the echo is applied on the work thread.
            if (stopsAsked++ == 0 && shown)
                shown->StopMeasurement(StopReason::kRestartSameMode);
        });
    });
    StartSim();
    CVKAHXTDlg window(dsp->Address(), 300, false);
    shown = &window;
    Run(window, [&](CVKAHXTDlg& w) {
        EXPECT_TRUE(Pump([&] { return CommandCount(*dsp, CommandCode::kStart) >= 2 && w.Measuring(); }))
            << "the restart asked during the first start was lost";
        EXPECT_EQ(stopsAsked.load(), 1);
        EXPECT_TRUE(Pump([&] { return w.TracesDrawn(); }));
    });
}

// The window is closed (its close key, or the program asked to end by a signal) while its
// run is still starting, before the instrument has acknowledged the start: when the
// acknowledgement comes, the run ends at once and tells the instrument, instead of
// measuring on for a window that has gone (whose end would then wait for it).
TEST_F(MainWindowTest, ACloseWhileTheRunStartsEndsTheRun)
{
    for (bool signalled : {false, true}) {
        SCOPED_TRACE(signalled ? "end asked by a signal" : "close key");
        StartSim();
        std::mutex heldMutex;
        std::vector<uint8_t> held; // the start's acknowledgement, kept back
        std::atomic<bool> holding{true};
        // From the start's acknowledgement on, nothing reaches the window (neither it nor
        // the results that follow it) until the test lets it go.
        dsp->SetReplyFilter([&](std::vector<uint8_t> reply) {
            constexpr uint8_t kReplyMarker = 0x93, kStartAcknowledgement = 0xF2;
            std::vector<std::vector<uint8_t>> out;
            std::lock_guard lock(heldMutex);
            if (!holding.load()) {
                out.push_back(std::move(reply));
            } else if (reply.size() > 3 && reply[0] == kReplyMarker && reply[3] == kStartAcknowledgement) {
                held = std::move(reply);
            } else if (held.empty()) {
                out.push_back(std::move(reply)); // the boot's answers
            }
            return out;
        });
        CVKAHXTDlg window(dsp->Address(), 300, false);
        Run(window, [&](CVKAHXTDlg& w) {
            ASSERT_TRUE(Pump([&] {
                std::lock_guard lock(heldMutex);
                return !held.empty();
            }, 15000)) << w.StatusText();
            EXPECT_FALSE(w.Measuring());
            if (signalled)
                w.CloseOnRequest();
            else
                w.OnCancel();
            std::vector<uint8_t> acknowledgement;
            {
                std::lock_guard lock(heldMutex);
                holding = false;
                acknowledgement = held;
            }
            dsp->SendRaw(acknowledgement);
        });
        EXPECT_TRUE(Pump([&] { return CommandCount(*dsp, CommandCode::kClose) >= 1u; }, 15000))
            << "the run that started after the close was not ended";
        EXPECT_FALSE(window.Measuring());
    }
}
