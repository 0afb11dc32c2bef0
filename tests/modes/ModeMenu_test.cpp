// The main window's keys against the simulated DSP: key 120's mode menu with its enabling
// from the device information, mode switches through the factory, the ADC clock menu,
// relaunch and closing; the mode keys' click results; the More menu.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <filesystem>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "app/ModeCatalog.h"
#include "app/ModeFactory.h"
#include "app/MoreBTN_MenuDlg.h"
#include "core/CommandCode.h"
#include "core/DeviceInfoBlock.h"
#include "core/SpectrumSetupFields.h"
#include "core/TestBase.h"
#include "modes/ModeFactories.h"
#include "modes/spectrum/SPANA_Test.h"
#include "platform/ByteOrder.h"
#include "resources/UiGlobals.h"
#include "tests/core/TestModeSupport.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"
#include "ui/Multi_SelectionDlg.h"
#include "ui/UiFonts.h"

namespace fs = std::filesystem;

namespace {

// Keeps the received commands whose byte 1 is the start code. Byte 2 of a start holds the mode id,
// as the tests below read it.
std::vector<std::vector<uint8_t>> StartsReceived(const sim::DspSimulator& dsp)
{
    std::vector<std::vector<uint8_t>> starts;
    for (auto& c : CommandsReceived(dsp))
        if (c[1] == CommandCode::kStart)
            starts.push_back(c);
    return starts;
}

// Collects the 32-bit argument at byte 152 of every command with the given code, in the order
// received.
std::vector<uint32_t> ArgumentsOf(const sim::DspSimulator& dsp, uint8_t code)
{
    std::vector<uint32_t> arguments;
    for (auto& c : CommandsReceived(dsp))
        if (c[1] == code)
            arguments.push_back(ReadU32(&c[152]));
    return arguments;
}

// Writes three 16-bit mask words at 0x1A, 0x1C and 0x1E of the global device information. Byte 3
// is set only when version is 0 or more, so the default -1 leaves it as it is.
void SetMenuMask(uint16_t w0, uint16_t w1, uint16_t w2, int version = -1)
{
    DeviceInfoBlock info = g_deviceInfo.Get();
    WriteU16(&info.bytes[0x1A], w0);
    WriteU16(&info.bytes[0x1C], w1);
    WriteU16(&info.bytes[0x1E], w2);
    if (version >= 0)
        info.bytes[3] = uint8_t(version);
    g_deviceInfo.Set(info);
}

// A list as the operator sees it.
struct ListView {
    std::string title;
    std::vector<std::string> texts;
    std::vector<bool> enabled;
    int currentChoice = 0;
};

// The dynamic_cast to a reference throws std::bad_cast for any dialog that is not a
// Multi_SelectionDlg, so Read must be given a list.
ListView Read(CDialog& d)
{
    auto& list = dynamic_cast<Multi_SelectionDlg&>(d);
    ListView view;
    view.title = d.GetWindowText();
    // Item k's button has the id kSelectionFirstKeyId + k, and m_itemCount bounds the loop.
    for (int k = 0; k < list.m_itemCount; ++k) {
        view.texts.push_back(d.GetDlgItem(kSelectionFirstKeyId + k)->GetWindowText());
        view.enabled.push_back(d.GetDlgItem(kSelectionFirstKeyId + k)->IsWindowEnabled());
    }
    view.currentChoice = list.m_currentChoice;
    return view;
}

// Builds count false entries with the listed indices set true, so (4, {1, 2, 3}) gives {false,
// true, true, true}. Every index must be below count.
std::vector<bool> EnabledItems(size_t count, std::initializer_list<int> items)
{
    std::vector<bool> enabled(count, false);
    for (int i : items)
        enabled[size_t(i)] = true;
    return enabled;
}

// A mode whose first key answers with a set click result and caption.
class KeyResultMode : public ProbeMode {
public:
    using ProbeMode::ProbeMode;
    // Returns whatever the test last stored, so each case chooses the click result and caption
    // that key 107 reports.
    int OnSoftKey1(std::string& caption) override
    {
        caption = nextCaption;
        return nextResult;
    }
    std::string nextCaption;
    int nextResult = 0;
};

class ModeMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        // The fonts are created once per process; later tests find them already created.
        if (!g_uiFonts[0].IsCreated())
            CreateUiFonts(17, 7);
        previous = fs::current_path();
        // The test runs inside its temporary folder with results and cfg subfolders. TearDown
        // returns to the previous folder.
        fs::current_path(dir.Path());
        fs::create_directories("results");
        fs::create_directories("cfg");
        InstallModeFactories();
        g_restartCode = RestartCode::kEnd;
        g_adcClockMode = 0;
        g_uiLanguage = 0;
    }
    void TearDown() override
    {
        // Reinstalls the built-in factories, undoing any SetModeFactory or SetModeCatalog a test
        // made.
        InstallModeFactories();
        g_adcClockMode = 0;
        g_restartCode = RestartCode::kEnd;
        g_uiLanguage = 0;
        g_deviceInfo.Set(DeviceInfoBlock{});
        fs::current_path(previous);
    }

    void StartSim(uint8_t variant = 2)
    {
        sim::SimOptions o;
        o.variant = variant;
        dsp = StartSimulator(o);
    }
    // Runs the window until whileOpen is done, then closes it unless it closed itself.
    // Other dialogs go to `answer`, or are cancelled.
    int Run(CVKAHXTDlg& window, const std::function<void(CVKAHXTDlg&)>& whileOpen)
    {
        // Points the window's connection at the simulator's port, with localPort 0.
        window.Connection().port = dsp->Port();
        window.Connection().localPort = 0;
        ScopedModalResponder responder([&](CDialog& d) {
            // Dialogs opened from whileOpen also come through this responder, and so reach answer.
            if (&d != &window) {
                if (answer)
                    return answer(d);
                d.ClickDlgItem(IDCANCEL);
                // If the cancel click set no result, IDCANCEL is returned in its place.
                return d.ModalResult() < 0 ? IDCANCEL : d.ModalResult();
            }
            d.Widget()->show();
            // whileOpen runs only after the window has drawn its traces.
            EXPECT_TRUE(Pump([&] { return window.TracesDrawn(); })) << window.StatusText();
            whileOpen(window);
            // OnCancel is called only when whileOpen has not ended the window already, as relaunch
            // and the ADC menu do.
            if (d.ModalResult() < 0)
                window.OnCancel();
            Pump([&] { return d.ModalResult() >= 0; });
            return d.ModalResult();
        });
        // DoModal returns once the responder returns, with the window's result.
        return window.DoModal();
    }
    // Presses key 120; the menu is read into `view` and answered by clicking `item` (-1 Cancel).
    void PressModeKey(CVKAHXTDlg& window, int item, ListView* view = nullptr)
    {
        // answer handles only the dialogs opened by this OnCommand(120) and is cleared afterwards.
        answer = [&](CDialog& d) {
            if (view)
                *view = Read(d);
            // The picture is saved once and then cleared, so only the next list is captured.
            if (!picture.empty()) {
                d.Widget()->show();
                SavePicture(GrabImage(d.Widget()), picture);
                picture.clear();
            }
            d.ClickDlgItem(item < 0 ? IDCANCEL : kSelectionFirstKeyId + item);
            return d.ModalResult() < 0 ? IDCANCEL : d.ModalResult();
        };
        window.OnCommand(120);
        answer = nullptr;
    }
    // Succeeds once the simulator has seen at least `starts` start commands, the window is
    // measuring and its status reads Running. Both waits must succeed.
    bool RunningAfterStarts(CVKAHXTDlg& window, size_t starts)
    {
        return Pump([&] { return StartsReceived(*dsp).size() >= starts && window.Measuring(); }) &&
               Pump([&] { return window.StatusText() == "Running"; });
    }

    TempDir dir;
    fs::path previous;
    std::unique_ptr<sim::DspSimulator> dsp;
    std::function<int(CDialog&)> answer;
    std::string picture; // the next list is saved as this picture
};

TEST_F(ModeMenuTest, MenuItemsFollowTheDeviceMaskAndTheModesBuiltIn)
{
    StartSim();
    CVKAHXTDlg window(dsp->Address(), 300, false);
    Run(window, [&](CVKAHXTDlg& w) {
        ListView all;
        picture = "mode_menu_vka";
        // Item -1 cancels the menu after it is read, so the test only looks at it.
        PressModeKey(w, -1, &all);
        EXPECT_EQ(all.title, "Select an action");
        ASSERT_EQ(all.texts.size(), 18u) << "no closing item on the desktop";
        EXPECT_EQ(all.texts[0], "Real time SA");
        EXPECT_EQ(all.texts[9], "5G-NR Analyzer ");
        EXPECT_EQ(all.texts[11], "GSM/EDGE Analyzer");
        EXPECT_EQ(all.texts[15], "MCh SA auto Recording");
        EXPECT_EQ(all.texts[16], "Reset ADC's\nprincipal clock rate");
        EXPECT_EQ(all.texts[17], "Reset and Relaunch");
        // currentChoice is the item index plus one, so the running analyser, item 0, gives 1.
        EXPECT_EQ(all.currentChoice, 1) << "the running mode is marked";
        // Every mode the instrument offers but this program does not hold stays grey.
        EXPECT_EQ(all.enabled, EnabledItems(18, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));

        // Only the first two mask words change. With the ADC in a state other than 0, only item 16
        // stays on, whatever the masks are.
        struct Case {
            const char* what;
            uint16_t w0, w1;
            uint8_t adcMode;
            std::vector<bool> enabled;
        } const cases[] = {
            {"mask without the analyser and the ADC item", 0xFFFE, 0x0002, 0, EnabledItems(18, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17})},
            {"mask with the analyser only", 0x0001, 0, 0, EnabledItems(18, {0})},
            {"ADC in another state: only its menu", 0xFFFF, 0x0007, 2, EnabledItems(18, {16})},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SetMenuMask(c.w0, c.w1, 0);
            g_adcClockMode = c.adcMode;
            ListView view;
            PressModeKey(w, -1, &view);
            EXPECT_EQ(view.enabled, c.enabled);
        }
        g_adcClockMode = 0;
        EXPECT_TRUE(w.Measuring()) << "a look at the menu stops nothing";
    });
}

TEST_F(ModeMenuTest, EmbeddedBuildOffersClosingTheGui)
{
    StartSim();
    std::vector<std::string> messages;
    // This window is built with 400 where the other tests pass 300, and its menu then has a
    // nineteenth item.
    CVKAHXTDlg window(dsp->Address(), 400, false);
    const int result = Run(window, [&](CVKAHXTDlg& w) {
        ListView view;
        // A dialog that is not a list is the warning. Its title is recorded and Cancel clicked,
        // but IDOK is returned, so closing goes ahead.
        answer = [&](CDialog& d) {
            if (dynamic_cast<Multi_SelectionDlg*>(&d) == nullptr) {
                messages.push_back(d.GetWindowText());
                d.ClickDlgItem(IDCANCEL);
                return IDOK;
            }
            view = Read(d);
            // Item 18 is "Close the GUI".
            d.ClickDlgItem(kSelectionFirstKeyId + 18);
            return d.ModalResult();
        };
        w.OnCommand(120);
        answer = nullptr;
        ASSERT_EQ(view.texts.size(), 19u);
        EXPECT_EQ(view.texts[18], "Close the GUI");
        EXPECT_TRUE(view.enabled[18]);
        EXPECT_TRUE(Pump([&] { return w.ModalResult() >= 0; })) << "the window closes by itself";
    });
    // The window ends with IDCANCEL and the restart code stays kEnd, so closing is not a relaunch.
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(messages.size(), 1u) << "the embedded build warns before it closes";
    EXPECT_EQ(g_restartCode.load(), RestartCode::kEnd);
}

// A switch stops the measurement, creates the chosen mode and starts it under its ModeId;
// choosing the running mode changes nothing.
TEST_F(ModeMenuTest, SwitchingCreatesTheChosenModeAndRestarts)
{
    constexpr uint8_t kProbeModeId = 5;
    // Mode 5 becomes a ProbeMode; every other id goes to the real factory.
    SetModeFactory([](uint8_t variant, uint8_t modeId, MainWindowKeys* w, DspCommandPacket* p,
                      std::FILE* log) -> TestBase* {
        if (modeId == kProbeModeId)
            return new ProbeMode(w, p, variant, log);
        return CreateVkaTest(modeId, w, p, variant, log);
    });
    // The menu text ids follow 2450 + 4 * id, and only modes 0 and 5 are available. Only those two
    // mode items, with items 16 and 17, are enabled.
    SetModeCatalog([](uint8_t, uint8_t modeId) {
        ModeCatalogEntry e;
        e.menuTextId = 2450 + 4 * modeId;
        e.titleId = e.menuTextId;
        e.available = modeId == 0 || modeId == kProbeModeId;
        return e;
    });
    StartSim();
    CVKAHXTDlg window(dsp->Address(), 300, false);
    Run(window, [&](CVKAHXTDlg& w) {
        ListView view;
        // Picking item 0, the mode already running, must not restart it.
        PressModeKey(w, 0, &view);
        EXPECT_EQ(view.enabled, EnabledItems(18, {0, kProbeModeId, 16, 17}));
        // Pumps events with a condition that never holds, giving an unwanted restart time to
        // arrive before the count is checked.
        Pump([] { return false; }, 200);
        EXPECT_EQ(StartsReceived(*dsp).size(), 1u) << "the running mode is not restarted";
        EXPECT_TRUE(w.Measuring());

        PressModeKey(w, kProbeModeId);
        ASSERT_TRUE(RunningAfterStarts(w, 2)) << w.StatusText();
        EXPECT_EQ(StartsReceived(*dsp).back()[2], kProbeModeId);
        EXPECT_EQ(w.Packet().ModeId(), kProbeModeId);
        EXPECT_NE(dynamic_cast<ProbeMode*>(w.Mode()), nullptr);
        // 2450 + 4 * 5 = 2470, from the catalog above.
        EXPECT_EQ(w.ModeTitleId(), 2470u) << "the chosen mode's title";

        PressModeKey(w, 0, &view);
        // The ProbeMode, item 5, shows as currentChoice 6.
        EXPECT_EQ(view.currentChoice, kProbeModeId + 1);
        ASSERT_TRUE(RunningAfterStarts(w, 3)) << w.StatusText();
        EXPECT_EQ(StartsReceived(*dsp).back()[2], 0);
        EXPECT_NE(dynamic_cast<SPANA_Test*>(w.Mode()), nullptr);
        EXPECT_EQ(w.ModeTitleId(), 2450u);
    });
}

// The ADC clock menu greys the state the ADC is in (echo w3 bit 31 and bits 27-28) and
// queues the ADC clock command with 28 + the item; the instrument answers with its device
// information and the window opens again, in the state chosen: while the ADC is in
// another state the mode menu keeps only the ADC item, in narrow-band operation only the
// narrow-band modes.
TEST_F(ModeMenuTest, AdcClockMenuFollowsTheAdcState)
{
    StartSim();
    const std::vector<std::string> texts = {
        "Return to normal\nhigh-speed ADC operation", "Enter Continuous IQ\ngathering with Fs=5 MHz",
        "Enter Continuous IQ\ngathering with Fs=10 MHz", "Lower ADC clock rate\nfor narrow band applications"};
    struct Case {
        const char* what;
        uint32_t adcBits; // echo w3 bits 27-28 and 31
        std::vector<bool> modeItems;
        std::vector<bool> adcItems;
        int choice; // the next state, from the ADC menu
    } const cases[] = {
        {"normal operation", 0, EnabledItems(18, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}),
         EnabledItems(4, {1, 2, 3}), 2},
        {"continuous IQ at 10 MHz", (1u << 31) | (2u << 27), EnabledItems(18, {16}), EnabledItems(4, {0, 1, 3}), 3},
        {"lowered clock", 1u << 31, EnabledItems(18, {0, 8, 9, 10, 12, 13, 16}), EnabledItems(4, {0, 1, 2}), 0},
        {"normal again", 0, EnabledItems(18, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}),
         EnabledItems(4, {1, 2, 3}), -1},
    };
    // The cases run in order on one simulator, each in a new window. Each case's choice is the
    // state the next case opens in: 2, then 3, then 0, and the last case cancels.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset, so each window's restart code comes from this case alone.
        g_restartCode = RestartCode::kEnd;
        CVKAHXTDlg window(dsp->Address(), 300, false);
        Run(window, [&](CVKAHXTDlg& w) {
            // Waits for Running with no command left pending in the packet.
            ASSERT_TRUE(Pump([&] { return w.StatusText() == "Running" && w.Packet().Code() == 0; })) << w.StatusText();
            EXPECT_EQ(w.Echo().w[3] & ((3u << 27) | (1u << 31)), c.adcBits) << "the instrument stays in the state it was put in";
            ListView modes, adc;
            PressModeKey(w, -1, &modes);
            EXPECT_EQ(modes.enabled, c.modeItems);
            int menus = 0;
            answer = [&](CDialog& d) {
                // The first menu is the mode menu, answered with item 16 to open the ADC menu; the
                // second is the ADC menu itself.
                if (menus++ == 0) {
                    d.ClickDlgItem(kSelectionFirstKeyId + 16);
                    return d.ModalResult();
                }
                adc = Read(d);
                d.ClickDlgItem(c.choice < 0 ? IDCANCEL : kSelectionFirstKeyId + c.choice);
                return d.ModalResult() < 0 ? IDCANCEL : d.ModalResult();
            };
            w.OnCommand(120);
            answer = nullptr;
            EXPECT_EQ(adc.title, "Select an action");
            EXPECT_EQ(adc.texts, texts);
            // The item for the current state is greyed: item 0 in normal operation, item 2 at 10
            // MHz IQ and item 3 at the lowered clock.
            EXPECT_EQ(adc.enabled, c.adcItems);
            if (c.choice >= 0) {
                // Waits up to 20000 for the window to end after a choice.
                EXPECT_TRUE(Pump([&] { return w.ModalResult() >= 0; }, 20000)) << "the window opens again on a new link";
                EXPECT_EQ(g_restartCode.load(), RestartCode::kReopenWindow);
            }
        });
    }
    // The choices 2, 3 and 0 give the arguments 30, 31 and 28; the cancelled last case sends none.
    std::vector<uint32_t> expected = {28 + 2, 28 + 3, 28 + 0};
    EXPECT_EQ(ArgumentsOf(*dsp, CommandCode::kAdcClock), expected) << "28 + the item";
}

// The ultrasonic variant's menu: its eight modes in menu order; from device version 22
// on the first mask word enables them, with item 5 always offered.
TEST_F(ModeMenuTest, UltrasonicMenuAndItsMask)
{
    SetModeFactory([](uint8_t variant, uint8_t, MainWindowKeys* w, DspCommandPacket* p, std::FILE* log) {
        return new ProbeMode(w, p, variant, log);
    });
    SetModeCatalog([](uint8_t, uint8_t modeId) {
        // Menu text ids, looked up by modeId % 8, which keeps the index within the array.
        const int texts[] = {2450, 2514, 2518, 2526, 2534, 2530, 2522, 2538};
        ModeCatalogEntry e;
        e.menuTextId = texts[modeId % 8];
        e.available = true;
        return e;
    });
    StartSim(1);
    CVKAHXTDlg window(dsp->Address(), 300, false);
    Run(window, [&](CVKAHXTDlg& w) {
        ASSERT_EQ(w.Variant(), 1);
        struct Case {
            uint8_t version;
            std::vector<bool> enabled;
        } const cases[] = {
            {22, EnabledItems(8, {0, 1, 5})},
            {30, EnabledItems(8, {0, 1, 5})},
            {21, EnabledItems(8, {0, 1, 2, 3, 4, 5, 6, 7})},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(int(c.version));
            // Mask word 0x0003 turns on items 0 and 1, and item 5 is on as well. At version 21 the
            // mask is ignored and all eight items are on.
            SetMenuMask(0x0003, 0, 0, c.version);
            ListView view;
            PressModeKey(w, -1, &view);
            EXPECT_EQ(view.enabled, c.enabled);
            const std::vector<std::string> texts = {"Real time SA", "HXT Test", "Nonlinear ultrasound test",
                                                    "Frequency+Time Domain Test", "Pulsed HXT and HD2 Test",
                                                    "Deconvolution Test", "ETS Test", "Time Domain Scope"};
            EXPECT_EQ(view.texts, texts);
        }
        // Picking item 5 starts mode id 5.
        PressModeKey(w, 5);
        ASSERT_TRUE(RunningAfterStarts(w, 2)) << w.StatusText();
        EXPECT_EQ(StartsReceived(*dsp).back()[2], 5);
    });
}

// Variant 3 opens no dialog at all for key 120.
TEST_F(ModeMenuTest, NetworkAnalyserVariantHasNoModeMenu)
{
    StartSim(3);
    CVKAHXTDlg window(dsp->Address(), 300, false);
    int dialogs = 0;
    Run(window, [&](CVKAHXTDlg& w) {
        ASSERT_EQ(w.Variant(), 3);
        answer = [&](CDialog& d) {
            ++dialogs;
            d.ClickDlgItem(IDCANCEL);
            return IDCANCEL;
        };
        w.OnCommand(120);
        answer = nullptr;
    });
    EXPECT_EQ(dialogs, 0);
}

TEST_F(ModeMenuTest, RelaunchEndsTheWindowWithItsRestartCode)
{
    StartSim();
    CVKAHXTDlg window(dsp->Address(), 300, false);
    Run(window, [&](CVKAHXTDlg& w) {
        // Item 17 is "Reset and Relaunch".
        PressModeKey(w, 17);
        EXPECT_TRUE(Pump([&] { return w.ModalResult() >= 0; })) << "the measurement stops and the window ends";
    });
    EXPECT_EQ(g_restartCode.load(), RestartCode::kRelaunchVka);
    // The measurement has stopped by the time DoModal returns.
    EXPECT_FALSE(window.Measuring());
}

// Keys 107..119 go to the mode: result 3 restarts it, a caption replaces the key's text.
TEST_F(ModeMenuTest, ModeKeysAnswerWithClickResults)
{
    KeyResultMode* mode = nullptr;
    // The factory keeps the mode it creates, so the test can set that mode's next answer.
    SetModeFactory([&](uint8_t variant, uint8_t, MainWindowKeys* w, DspCommandPacket* p, std::FILE* log) {
        mode = new KeyResultMode(w, p, variant, log);
        return mode;
    });
    StartSim();
    CVKAHXTDlg window(dsp->Address(), 300, false);
    Run(window, [&](CVKAHXTDlg& w) {
        ASSERT_NE(mode, nullptr);
        struct Case {
            int result;
            const char* caption;
            const char* keyText;
            size_t starts;
        } const cases[] = {
            {1, "New\ncaption", "New\ncaption", 1},
            {0, "", "New\ncaption", 1},
            {2, "Redrawn", "Redrawn", 1},
            {3, "", "Redrawn", 2},
        };
        // The cases run in order. Result 0 with an empty caption keeps the previous key text,
        // result 2 asks for a redraw, and result 3 restarts, making two starts in all.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.result);
            mode->nextResult = c.result;
            mode->nextCaption = c.caption;
            // The redraw count is taken before the key, so the result-2 case can see it rise.
            const uint32_t redraws = w.RedrawsRequested();
            w.OnCommand(107);
            EXPECT_EQ(w.GetDlgItem(107)->GetWindowText(), c.keyText);
            ASSERT_TRUE(RunningAfterStarts(w, c.starts)) << w.StatusText();
            if (c.result == 2) {
                EXPECT_TRUE(Pump([&] { return w.RedrawsRequested() > redraws; }));
            }
        }
        EXPECT_EQ(StartsReceived(*dsp).size(), 2u);
    });
}

// Key 115 of the spectrum analyser: a span choice restarts the measurement with the new
// span index in the setup the instrument receives.
TEST_F(ModeMenuTest, SpanChoiceRestartsWithTheNewSpan)
{
    StartSim();
    CVKAHXTDlg window(dsp->Address(), 300, false);
    Run(window, [&](CVKAHXTDlg& w) {
        ListView spans;
        answer = [&](CDialog& d) {
            spans = Read(d);
            // Picks item 4 of the 18 span items.
            d.ClickDlgItem(kSelectionFirstKeyId + 4);
            return d.ModalResult();
        };
        w.OnCommand(115);
        answer = nullptr;
        ASSERT_EQ(spans.texts.size(), 18u);
        EXPECT_EQ(spans.texts[1], "50 MHz") << "from the instrument's span table";
        EXPECT_EQ(spans.texts[13], "50 kHz");
        ASSERT_TRUE(RunningAfterStarts(w, 2)) << w.StatusText();
        // Setup word 0, read from byte 24 of the latest start command.
        const uint32_t s0 = ReadU32(&StartsReceived(*dsp).back()[24]);
        EXPECT_EQ(SpectrumSetup::kSpanIndex.Extract(s0), 4u);
        EXPECT_EQ(SpectrumSetup::kSpanExtra.Extract(s0), 1u) << "half band for the narrower spans";
    });
}

// The More menu that key 113 opens: nine items and Cancel.
TEST_F(ModeMenuTest, MoreMenuItemsAndFonts)
{
    StartSim();
    CVKAHXTDlg window(dsp->Address(), 300, false);
    Run(window, [&](CVKAHXTDlg& w) {
        // The menu is opened once per language, with its texts and fonts checked each time.
        for (uint8_t language : {0, 1}) {
            g_uiLanguage = language;
            std::vector<std::string> texts;
            answer = [&](CDialog& d) {
                EXPECT_NE(dynamic_cast<MoreBTN_MenuDlg*>(&d), nullptr);
                EXPECT_EQ(d.GetWindowText(), language ? "选择操作" : "Select an action");
                for (int id : MoreBTN_MenuDlg::kItemIds) {
                    texts.push_back(d.GetDlgItem(id)->GetWindowText());
                    // The language item is written in the other language, so it uses that
                    // language's font.
                    const bool otherLanguage = id == MoreMenuItem::kLanguage;
                    EXPECT_EQ(d.GetDlgItem(id)->GetFont(), &g_uiFonts[otherLanguage ? language ^ 1 : language]);
                }
                // Cancel uses font 0 in both languages.
                EXPECT_EQ(d.GetDlgItem(IDCANCEL)->GetFont(), &g_uiFonts[0]);
                EXPECT_EQ(d.GetDlgItem(IDCANCEL)->GetWindowText(), language ? "取消" : "Cancel");
                // Item 210 stays hidden.
                EXPECT_FALSE(d.GetDlgItem(210)->IsWindowVisible());
                d.Widget()->show();
                SavePicture(GrabImage(d.Widget()), language ? "more_menu_zh" : "more_menu_en");
                d.ClickDlgItem(IDCANCEL);
                return d.ModalResult();
            };
            w.OnCommand(113);
            EXPECT_TRUE(w.Measuring()) << "a cancelled menu leaves the measurement alone";
            answer = nullptr;
            ASSERT_EQ(texts.size(), 9u);
            if (language == 0) {
                EXPECT_EQ(texts[0], "Software upgrade");
                EXPECT_EQ(texts[3], "Battery Information");
                EXPECT_EQ(texts[5], "Read Temperature");
                EXPECT_EQ(texts[8], "进入中文显示");
            } else {
                EXPECT_EQ(texts[8], "Back to English");
            }
        }
        g_uiLanguage = 0;
    });
}

// ItemAllowed is static, so it is checked without any window.
TEST(MoreMenuRules, ItemsAllowedByVariantBuildAndMode)
{
    // In these cases the battery item needs variant 2 with build 400. Advanced configuration on
    // variant 2 is refused in modes 1, 12, 14 and 15, allowed in modes 0 and 13, and allowed on
    // variant 1.
    struct Case {
        int item;
        uint8_t variant;
        int guiType;
        uint8_t mode;
        bool allowed;
    } const cases[] = {
        {MoreMenuItem::kBatteryState, 2, 300, 0, false}, {MoreMenuItem::kBatteryState, 2, 400, 0, true},
        {MoreMenuItem::kBatteryState, 1, 300, 0, false}, {MoreMenuItem::kAdvancedConfig, 2, 300, 0, true},
        {MoreMenuItem::kAdvancedConfig, 2, 300, 1, false}, {MoreMenuItem::kAdvancedConfig, 2, 400, 12, false},
        {MoreMenuItem::kAdvancedConfig, 2, 300, 14, false}, {MoreMenuItem::kAdvancedConfig, 2, 300, 15, false},
        {MoreMenuItem::kAdvancedConfig, 2, 300, 13, true},  {MoreMenuItem::kAdvancedConfig, 1, 300, 1, true},
        {MoreMenuItem::kClockAndTime, 1, 400, 0, false},    {MoreMenuItem::kReadTemperature, 1, 400, 3, false},
        {MoreMenuItem::kClockAndTime, 2, 300, 0, true},     {MoreMenuItem::kReadTemperature, 3, 300, 0, true},
        {MoreMenuItem::kLanguage, 1, 300, 1, true},         {MoreMenuItem::kSoftwareUpgrade, 2, 300, 15, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MoreBTN_MenuDlg::ItemAllowed(c.item, c.variant, c.guiType, c.mode), c.allowed)
            << c.item << " variant " << int(c.variant) << " gui " << c.guiType << " mode " << int(c.mode);
    }
}
} // namespace
