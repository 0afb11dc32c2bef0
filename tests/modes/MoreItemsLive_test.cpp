// The More menu's instrument-wide items as the operator uses them against the simulated
// DSP: key 113, the item, the lists and keypads it opens; what reaches the instrument,
// what comes back and what the window shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "app/DspIpConfigFile.h"
#include "app/RestartLoop.h"
#include "app/MoreBTN_MenuDlg.h"
#include "core/CommandCode.h"
#include "core/DeviceInfoBlock.h"
#include "core/DisplayState.h"
#include "core/GlobalSettings.h"
#include "core/TestBase.h"
#include "modes/ModeFactories.h"
#include "platform/ByteOrder.h"
#include "resources/UiGlobals.h"
#include "tests/core/KeyDialogScript.h"
#include "ui/IP_Addr_Dlg.h"
#include "ui/Multi_Entry_Dlg.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {
// The newest command datagram of this code the instrument received.
std::optional<std::vector<uint8_t>> LastCommand(const sim::DspSimulator& dsp, uint8_t code)
{
    std::optional<std::vector<uint8_t>> last;
    for (auto& c : CommandsReceived(dsp))
        if (c[1] == code)
            last = c;
    return last;
}

// The More menu answers by pressing one of its items.
DialogStep MoreItem(int id)
{
    return [id](CDialog& d) {
        EXPECT_NE(dynamic_cast<MoreBTN_MenuDlg*>(&d), nullptr) << "the More menu was expected";
        EXPECT_TRUE(d.GetDlgItem(id)->IsWindowEnabled()) << "item " << id << " is grey";
        d.ClickDlgItem(id);
        return d.ModalResult() < 0 ? IDCANCEL : d.ModalResult();
    };
}

// Keeps what a list showed before it runs the step.
DialogStep Seen(std::vector<std::string>& items, std::vector<bool>& enabled, DialogStep step)
{
    return [&items, &enabled, step](CDialog& d) {
        items.clear();
        enabled.clear();
        if (auto* list = dynamic_cast<Multi_SelectionDlg*>(&d))
            for (int i = 0; i < list->m_itemCount && i < list->m_keysPerPage; ++i) {
                items.push_back(d.GetDlgItem(kSelectionFirstKeyId + i)->GetWindowText());
                enabled.push_back(d.GetDlgItem(kSelectionFirstKeyId + i)->IsWindowEnabled());
            }
        return step(d);
    };
}

class MoreItemsLive : public LiveModeTest {
protected:
    void TearDown() override
    {
        LiveModeTest::TearDown();
        g_factoryMode = 0;
        g_layoutOffset = 0;
    }

    int Answer(CDialog& d) override
    {
        if (steps.empty() && dynamic_cast<Display_Dlg*>(&d))
            return IDCANCEL; // the embedded build's start-up caution
        return LiveModeTest::Answer(d);
    }

    // Runs the window; `body` does the operator's part while it measures.
    void Run(int type, const Body& body)
    {
        g_layoutOffset = type >= 400 ? -1 : 0;
        guiType = type;
        LiveModeTest::Run(body);
    }

    // Key 113, then the scripted dialogs; waits until every command has gone out.
    void More(CDialog& d, std::vector<DialogStep> script)
    {
        EXPECT_TRUE(Pump([&] { return window_->Packet().Code() == 0 && window_->Packet().WaitingCommands() == 0; }));
        steps.assign(script.begin(), script.end());
        EXPECT_TRUE(d.ClickDlgItem(113));
        // A dialog that a posted message opens comes a little later.
        EXPECT_TRUE(Pump([&] {
            return steps.empty() && window_->Packet().Code() == 0 && window_->Packet().WaitingCommands() == 0;
        })) << steps.size() << " dialogs did not open";
        steps.clear();
    }
};
} // namespace

TEST_F(MoreItemsLive, ReadingsReachTheInstrumentAndItsAnswerShows)
{
    Run(400, [&](CVKAHXTDlg& window, CDialog& d) {
        // "Run Time to Empty": the battery's register 17 at SMBus address 11.
        std::vector<std::string> items;
        std::vector<bool> enabled;
        More(d, {MoreItem(MoreMenuItem::kBatteryState), Seen(items, enabled, Pick(6))});
        ASSERT_EQ(items.size(), 9u);
        EXPECT_EQ(items[6], "Run Time to Empty");
        auto battery = LastCommand(*dsp, CommandCode::kBatteryQuery);
        ASSERT_TRUE(battery);
        EXPECT_EQ((*battery)[125], 11);
        EXPECT_EQ((*battery)[126], 17);
        EXPECT_TRUE(Pump([&] { return window.StatusText() == "Run Time to Empty=296 min"; })) << window.StatusText();
        // The register bytes lie in the mode's setup area: the mode has its own back.
        EXPECT_EQ(window.Packet().Byte(125), 0);
        EXPECT_EQ(window.Packet().Byte(126), 0);

        More(d, {MoreItem(MoreMenuItem::kReadTemperature)});
        EXPECT_TRUE(LastCommand(*dsp, CommandCode::kTemperatureOrPort));
        EXPECT_TRUE(Pump([&] { return window.StatusText() == "Temperature=41.5 C"; })) << window.StatusText();

        // Cancelling the battery list sends nothing.
        dsp->ClearReceived();
        More(d, {MoreItem(MoreMenuItem::kBatteryState), Cancel()});
        EXPECT_FALSE(LastCommand(*dsp, CommandCode::kBatteryQuery));
    });
}

TEST_F(MoreItemsLive, AdvancedAndFactorySettingsFollowTheInstrument)
{
    g_factoryMode = 1;
    Run(300, [&](CVKAHXTDlg& window, CDialog& d) {
        std::vector<std::string> items;
        std::vector<bool> enabled;
        // Factory mode on the desktop build: everything but the build type; no compass
        // board yet, so no compass switch.
        More(d, {MoreItem(MoreMenuItem::kAdvancedConfig), Seen(items, enabled, Pick(6))});
        ASSERT_EQ(items.size(), 10u);
        EXPECT_EQ(enabled, (std::vector<bool>{false, true, true, true, true, true, true, false, true, true}));
        EXPECT_EQ(items[4], "L3 boot enabled\n( Disable it )");
        EXPECT_EQ(items[6], "Toggle Attenuation precedence:\nCurrently: Pre Attn first");
        EXPECT_TRUE(LastCommand(*dsp, CommandCode::kAdvancedAction));

        // The instrument's new state shows in the next list; L3 boot off.
        More(d, {MoreItem(MoreMenuItem::kAdvancedConfig), Seen(items, enabled, Pick(4))});
        EXPECT_EQ(items[6], "Toggle Attenuation precedence:\nCurrently: Post Attn first");
        EXPECT_TRUE(LastCommand(*dsp, CommandCode::kL3BootOff));

        // SPI clock 4 MHz with the instrument's own argument; SBC power-off after 90 s.
        More(d, {MoreItem(MoreMenuItem::kAdvancedConfig), Pick(2), Type("4")});
        auto spi = LastCommand(*dsp, CommandCode::kSpiClock);
        ASSERT_TRUE(spi);
        EXPECT_EQ((*spi)[127], 4);
        EXPECT_EQ(ReadU32(&(*spi)[152]), 0x5Au);
        More(d, {MoreItem(MoreMenuItem::kAdvancedConfig), Pick(3), Type("90")});
        auto off = LastCommand(*dsp, CommandCode::kPowerOff);
        ASSERT_TRUE(off);
        EXPECT_EQ((*off)[124], 90);
        EXPECT_EQ(dsp->DeviceInfo()[0xA0], 90);

        // The desktop build edits the instrument's address on the address dialog.
        More(d, {MoreItem(MoreMenuItem::kAdvancedConfig), Pick(1), [](CDialog& a) {
                     EXPECT_NE(dynamic_cast<IP_Addr_Dlg*>(&a), nullptr);
                     return IDCANCEL;
                 }});
        EXPECT_FALSE(LastCommand(*dsp, CommandCode::kNewDspAddress));

        // The host pause is the window's own: nothing is sent.
        dsp->ClearReceived();
        More(d, {MoreItem(MoreMenuItem::kAdvancedConfig), Pick(5), Type("250")});
        EXPECT_EQ(window.HostPause(), 250u);
        for (const auto& c : CommandsReceived(*dsp))
            EXPECT_LT(c[1], CommandCode::kFirstQueuedCode) << "command " << int(c[1]);

        // Factory use: equip a compass board with 8 antennas, then switch the compass on.
        More(d, {MoreItem(MoreMenuItem::kAdvancedConfig), Pick(8), Seen(items, enabled, Pick(4))});
        ASSERT_EQ(items.size(), 6u);
        EXPECT_EQ(items[4], "Equip the board with compass\nand 8 antennas");
        auto equip = LastCommand(*dsp, CommandCode::kCompass);
        ASSERT_TRUE(equip);
        EXPECT_EQ(ReadU32(&(*equip)[152]), 0xCFEB9103u);
        EXPECT_TRUE(Pump([&] { return g_deviceInfo.Get().bytes[DeviceInfoBlock::kCompassBoardOffset] != 0; }));
        More(d, {MoreItem(MoreMenuItem::kAdvancedConfig), Seen(items, enabled, Pick(7))});
        EXPECT_EQ(items[7], "Turn on compass");
        EXPECT_TRUE(enabled[7]);
        EXPECT_EQ(ReadU32(&(*LastCommand(*dsp, CommandCode::kCompass))[152]), 1u);
        EXPECT_TRUE(Pump([&] { return (window.Echo().w[4] >> 17 & 1) == 1; }));

        // The board now reports itself; the interval and the 40 GHz receiver.
        More(d, {MoreItem(MoreMenuItem::kAdvancedConfig), Pick(8), Seen(items, enabled, Pick(1)), Type("55")});
        ASSERT_EQ(items.size(), 3u);
        EXPECT_EQ(items[1], "Set Inter-trace interval\nCurrent val=10 ms");
        EXPECT_EQ(items[2], "Unequip the board with compass\nCurrent antennas=8, addr=0");
        EXPECT_EQ(ReadU32(&(*LastCommand(*dsp, CommandCode::kInterTraceInterval))[152]), 55u);
        More(d, {MoreItem(MoreMenuItem::kAdvancedConfig), Pick(8), Pick(0)});
        EXPECT_TRUE(LastCommand(*dsp, CommandCode::kReceiver40GHz));
        More(d, {MoreItem(MoreMenuItem::kAdvancedConfig), Pick(8), Seen(items, enabled, Cancel())});
        EXPECT_EQ(items[0], "Enable/Disable 40 GHz receiver.\nCurrently: Enabled");
        EXPECT_EQ(items[1], "Set Inter-trace interval\nCurrent val=55 ms");
    });
}

TEST_F(MoreItemsLive, CalibrationAndCwOutputGoOutWithTheirEntry)
{
    g_factoryMode = 1;
    Run(300, [&](CVKAHXTDlg& window, CDialog& d) {
        std::vector<std::string> items;
        std::vector<bool> enabled;
        // CW on: the entry travels as the argument of its own code, with the date.
        More(d, {MoreItem(MoreMenuItem::kAdvancedConfig), Pick(9), Seen(items, enabled, Pick(4))});
        ASSERT_EQ(items.size(), 9u);
        EXPECT_EQ(items[4], "CW ON");
        auto cw = LastCommand(*dsp, CommandCode::kCalibrationEntry);
        ASSERT_TRUE(cw);
        EXPECT_EQ(ReadU32(&(*cw)[152]), 4u);
        EXPECT_EQ(ReadU32(&(*cw)[104]) >> 20, 2026u) << "packed date";
        EXPECT_TRUE(window.CwOutputOn());
        EXPECT_TRUE(Pump([&] { return (window.Echo().w[0] >> 27 & 0xF) == 4; }));

        // While CW is on only "Cal or CW OFF" can be chosen.
        More(d, {MoreItem(MoreMenuItem::kAdvancedConfig), Pick(9), Seen(items, enabled, Pick(0))});
        EXPECT_EQ(enabled, (std::vector<bool>{true, false, false, false, false, false, false, false, false}));
        EXPECT_EQ(ReadU32(&(*LastCommand(*dsp, CommandCode::kCalibrationEntry))[152]), 0u);
        EXPECT_FALSE(window.CwOutputOn());
        EXPECT_TRUE(Pump([&] { return (window.Echo().w[0] >> 27 & 0xF) == 0; }));

        // CW sweep: four values on the entry dialog, each in its own packet field.
        More(d, {MoreItem(MoreMenuItem::kAdvancedConfig), Pick(9), Pick(5), [](CDialog& e) {
                     e.ClickDlgItem(kEntryOkId); // the values as shown
                     return e.ModalResult();
                 }});
        auto sweep = LastCommand(*dsp, CommandCode::kCalibrationEntry);
        ASSERT_TRUE(sweep);
        EXPECT_EQ(ReadU32(&(*sweep)[152]), 5u);
        EXPECT_EQ(ReadU16(&(*sweep)[112]), 800);
        EXPECT_EQ(ReadU16(&(*sweep)[114]), 1000);
        EXPECT_EQ(ReadU32(&(*sweep)[120]), 1000u);
        EXPECT_EQ(ReadU16(&(*sweep)[116]), 500);
        More(d, {MoreItem(MoreMenuItem::kAdvancedConfig), Pick(9), Pick(0)});

        // The DC-offset calibration needs the 50 MHz zero-IF set-up: the window offers it
        // first and restarts the analyser so; then the calibration rests the keys, all
        // but the More key, until the instrument reports it done.
        // Another RBW row, as the RBW key would leave it.
        window.Packet().SetU32(24, (window.Packet().U32(24) & 0x0FFFFFFFu) | 8u << 28);
        std::string question;
        More(d, {MoreItem(MoreMenuItem::kAdvancedConfig), Pick(9), Pick(7), [&](CDialog& q) {
                     question = dynamic_cast<Display_Dlg&>(q).m_message;
                     q.ClickDlgItem(IDOK); // Yes
                     return q.ModalResult();
                 }});
        EXPECT_FALSE(LastCommand(*dsp, CommandCode::kCalibration));
        EXPECT_EQ(question, "Set span=50MHz, RBW=50KHz, Full Band ZIF mode first");
        EXPECT_TRUE(Pump([&] {
            const uint32_t s0 = window.Packet().U32(24);
            return (s0 & 0xF) == 1 && s0 >> 28 == 4 && window.Measuring() && window.Packet().Code() == 0;
        }));
        More(d, {MoreItem(MoreMenuItem::kAdvancedConfig), Pick(9), Pick(7), [](CDialog& q) {
                     q.ClickDlgItem(IDOK); // Yes
                     return q.ModalResult();
                 }});
        EXPECT_TRUE(LastCommand(*dsp, CommandCode::kCalibration));
        EXPECT_FALSE(d.GetDlgItem(107)->IsWindowEnabled());
        EXPECT_TRUE(d.GetDlgItem(113)->IsWindowEnabled());
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(107)->IsWindowEnabled(); })) << "keys back after the calibration";

        // The filter calibration asks first; No sends nothing, Yes sends command 32.
        const size_t before = CommandsReceived(*dsp).size();
        More(d, {MoreItem(MoreMenuItem::kAdvancedConfig), Pick(9), Pick(8), [](CDialog& q) {
                     q.ClickDlgItem(316); // No
                     return q.ModalResult();
                 }});
        EXPECT_EQ(CommandsReceived(*dsp).size(), before);
        More(d, {MoreItem(MoreMenuItem::kAdvancedConfig), Pick(9), Pick(8), [](CDialog& q) {
                     q.ClickDlgItem(IDOK); // Yes
                     return q.ModalResult();
                 }});
        EXPECT_TRUE(LastCommand(*dsp, CommandCode::kCalibrationStep));
        // The calibration runs, then ends by itself.
        EXPECT_TRUE(Pump([&] { return (window.Echo().w[0] >> 27 & 0xF) == 8; }));
        EXPECT_TRUE(Pump([&] { return (window.Echo().w[0] >> 27 & 0xF) == 0; }));
    });
}

// Calibration entry 3 asks for a span of the instrument's table: each item names the span
// of the index that goes out, the kHz entries of the table's end included.
TEST_F(MoreItemsLive, TheCalibrationSpanListNamesTheSpansSent)
{
    g_factoryMode = 1;
    Run(300, [&](CVKAHXTDlg&, CDialog& d) {
        More(d, {MoreItem(MoreMenuItem::kAdvancedConfig), Pick(9), Pick(3), Pick(11)});
        ASSERT_FALSE(lists.empty());
        EXPECT_EQ(lists.back(), (std::vector<std::string>{"100 MHz", "50 MHz", "40 MHz", "20 MHz", "10 MHz", "5 MHz",
                                                   "2 MHz", "1 MHz", "1 MHz", "1 MHz", "500 kHz", "200 kHz",
                                                   "100 kHz", "50 kHz"}));
        EXPECT_TRUE(Pump([&] { return LastCommand(*dsp, CommandCode::kCalibrationEntry).has_value(); }));
        const auto sent = LastCommand(*dsp, CommandCode::kCalibrationEntry);
        ASSERT_TRUE(sent);
        EXPECT_EQ(ReadU32(&(*sent)[152]), 3u);
        EXPECT_EQ((*sent)[108], 11) << "the index of the 200 kHz span";
    });
}

TEST_F(MoreItemsLive, LanguageAndColourSchemeSwitchTheWholeWindow)
{
    Run(300, [&](CVKAHXTDlg& window, CDialog& d) {
        const CRect graph = window.Mode()->MainGraph();
        More(d, {MoreItem(MoreMenuItem::kLanguage)});
        EXPECT_EQ(g_uiLanguage.load(), 1);
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(120)->GetWindowText() == "模式"; }));
        EXPECT_EQ(d.GetWindowText(), "Orva Vozuduzozav 仪器 VKA-300 ver 20260427");
        // Every key that names something names it in Chinese (numbers, units and the
        // marker's ON/OFF aside).
        for (int id = 107; id <= 129; ++id) {
            const std::string text = d.GetDlgItem(id)->GetWindowText();
            const bool chinese = std::any_of(text.begin(), text.end(), [](char c) { return uint8_t(c) >= 0x80; });
            EXPECT_TRUE(text.empty() || chinese || text == "ON" || text == "OFF" || text.find_first_not_of("0123456789.-+ \nMHzkdBmGHz/") ==
                                                       std::string::npos)
                << "key " << id << ": " << text;
        }
        EXPECT_EQ(d.GetDlgItem(IDOK)->GetWindowText(), "运行中");
        EXPECT_EQ(d.GetDlgItem(117)->GetWindowText(), "迹线模式\n单迹线");
        EXPECT_EQ(d.GetDlgItem(119)->GetWindowText(), "同步触发: 否");
        // The keys' menus too: the marker menu.
        steps.push_back([](CDialog& m) {
            EXPECT_EQ(m.GetWindowText(), "选择标记操作");
            EXPECT_EQ(m.GetDlgItem(kSelectionFirstKeyId + 7)->GetWindowText(), "全部标记关闭");
            return IDCANCEL;
        });
        EXPECT_TRUE(d.ClickDlgItem(121));
        EXPECT_TRUE(steps.empty());
        // The menu's own texts follow; its language key offers the way back.
        More(d, {[](CDialog& m) {
            EXPECT_EQ(m.GetWindowText(), "选择操作");
            EXPECT_EQ(m.GetDlgItem(MoreMenuItem::kBatteryState)->GetWindowText(), "电池信息");
            EXPECT_EQ(m.GetDlgItem(MoreMenuItem::kLanguage)->GetWindowText(), "Back to English");
            return IDCANCEL;
        }});

        // The bright scheme: white background, index 2 (blue) on the pixel images too.
        More(d, {MoreItem(MoreMenuItem::kColorScheme)});
        EXPECT_EQ(window.ColorScheme(), 1);
        EXPECT_EQ(window.TraceColorIndex(), 2);
        EXPECT_EQ(g_pixelBackground.load(), 0xFFFF);
        EXPECT_EQ(g_pixelTrace.load(), 31);
        const uint32_t drawn = window.RedrawsRequested();
        EXPECT_TRUE(Pump([&] { return window.RedrawsRequested() > drawn + 3; }));
        Pump([] { return false; }, 200);
        const QImage picture = GrabImage(d.Widget());
        SavePicture(picture, "more_items_chinese_bright");
        EXPECT_EQ(picture.pixel(graph.left + 3, graph.top + 3), qRgb(255, 255, 255)) << "bright background";
        int blue = 0;
        for (int y = graph.top; y < graph.bottom; ++y)
            for (int x = graph.left; x < graph.right; ++x)
                blue += picture.pixel(x, y) == qRgb(0, 0, 255);
        EXPECT_GT(blue, graph.Width() / 2) << "the trace in blue";

        // Trace colour: the bright scheme's three, the current one preselected.
        std::vector<std::string> items;
        std::vector<bool> enabled;
        More(d, {MoreItem(MoreMenuItem::kTraceColor), Seen(items, enabled, Pick(1))});
        EXPECT_EQ(items, (std::vector<std::string>{"绿色", "黑色", "蓝色"}));
        EXPECT_EQ(window.TraceColorIndex(), 1);
        EXPECT_EQ(g_pixelTrace.load(), 0);
        More(d, {MoreItem(MoreMenuItem::kTraceColor), Pick(0)});
        EXPECT_EQ(window.TraceColorIndex(), 0);
        EXPECT_EQ(g_pixelTrace.load(), 992);

        // Back to English and dark: the starting scheme with the green trace.
        More(d, {MoreItem(MoreMenuItem::kColorScheme)});
        More(d, {MoreItem(MoreMenuItem::kLanguage)});
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(120)->GetWindowText() == "MODE"; }))
            << d.GetDlgItem(120)->GetWindowText();
        EXPECT_EQ(window.ColorScheme(), 0);
        EXPECT_EQ(window.TraceColorIndex(), 0);
        EXPECT_EQ(g_pixelBackground.load(), 0);
        EXPECT_EQ(d.GetDlgItem(IDOK)->GetWindowText(), "Running");
        // The dark scheme's colours: yellow in the pixel images.
        More(d, {MoreItem(MoreMenuItem::kTraceColor), Seen(items, enabled, Pick(1))});
        EXPECT_EQ(items, (std::vector<std::string>{"Green", "Yellow", "Sky blue"}));
        EXPECT_EQ(g_pixelTrace.load(), 32736);
    });
}

// The language chosen in the More menu is the one the next start speaks: the window
// ended, the program started again (in English, as every program starts), its captions
// and title are in the chosen language from the first; and back.
TEST_F(MoreItemsLive, TheChosenLanguageSurvivesARestart)
{
    const struct {
        uint8_t chosen;
        const char* modeKey;
        const char* title;
    } choices[] = {{1, "模式", "Orva Vozuduzozav 仪器 VKA-300 ver 20260427"},
                   {0, "MODE", "Orva Vozuduzozav VKA-300 ver 20260427"}};
    for (const auto& c : choices) {
        SCOPED_TRACE(int(c.chosen));
        Run(300, [&](CVKAHXTDlg&, CDialog& d) {
            More(d, {MoreItem(MoreMenuItem::kLanguage)});
            EXPECT_EQ(g_uiLanguage.load(), c.chosen);
        });
        g_uiLanguage = 1 - c.chosen; // a fresh program knows nothing of the last one
        Run(300, [&](CVKAHXTDlg& window, CDialog& d) {
            EXPECT_EQ(d.GetDlgItem(120)->GetWindowText(), c.modeKey);
            EXPECT_EQ(d.GetWindowText(), c.title);
            EXPECT_EQ(d.GetDlgItem(IDOK)->GetWindowText(), c.chosen ? "运行中" : "Running");
            EXPECT_TRUE(Redrawn(window));
            SavePicture(GrabImage(d.Widget()), c.chosen ? "restart_in_chinese" : "restart_in_english");
        });
        EXPECT_EQ(g_uiLanguage.load(), c.chosen);
    }
}

// A new instrument address from the address dialog keeps the GUI type the address file
// held. The instrument then works on a new link, for which the window opens afresh and
// reads the file anew: the factory type stays the factory type, with its items, in that
// window and at the next start.
TEST_F(MoreItemsLive, TheAddressDialogKeepsTheGuiTypeOfTheFile)
{
    const struct {
        const char* firstLine;
        bool factoryItems;
    } cases[] = {{"347", true}, {"300", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstLine);
        const uint32_t a = dsp->Address();
        const std::string address = std::to_string(a & 0xFF) + "." + std::to_string((a >> 8) & 0xFF) + "." +
                                    std::to_string((a >> 16) & 0xFF) + "." + std::to_string(a >> 24);
        std::ofstream("cfg/DSP_IP_addr.txt") << c.firstLine << "\n" << address << "\n\n\nnotes\n";
        int passes = 0;
        std::vector<bool> factoryItemEnabled;
        StartupHooks hooks;
        hooks.runMainWindow = [&](const DspIpConfig& config) {
            EXPECT_FALSE(config.rewritten);
            ++passes;
            Run(300, [&](CVKAHXTDlg&, CDialog& d) {
                std::vector<std::string> items;
                std::vector<bool> enabled;
                if (passes > 1) {
                    More(d, {MoreItem(MoreMenuItem::kAdvancedConfig), Seen(items, enabled, Cancel())});
                    ASSERT_EQ(enabled.size(), 10u);
                    factoryItemEnabled.push_back(enabled[8]);
                    return;
                }
                More(d, {MoreItem(MoreMenuItem::kAdvancedConfig), Seen(items, enabled, Cancel())});
                ASSERT_EQ(enabled.size(), 10u);
                factoryItemEnabled.push_back(enabled[8]);
                // The addresses as shown, confirmed: the instrument answers on a new link.
                steps = {MoreItem(MoreMenuItem::kAdvancedConfig), Pick(1), [](CDialog& dialog) {
                             EXPECT_NE(dynamic_cast<IP_Addr_Dlg*>(&dialog), nullptr);
                             return IDOK;
                         }};
                EXPECT_TRUE(d.ClickDlgItem(113));
                EXPECT_TRUE(Pump([&] { return d.ModalResult() >= 0; }, 20000)) << "the window opens afresh";
                EXPECT_TRUE(steps.empty());
            });
        };
        EXPECT_EQ(RunRestartLoop(hooks), RestartCode::kEnd);
        EXPECT_EQ(passes, 2);
        EXPECT_EQ(factoryItemEnabled, std::vector<bool>(2, c.factoryItems)) << "before and after the new link";
        EXPECT_TRUE(LastCommand(*dsp, CommandCode::kNewDspAddress));

        std::ifstream file("cfg/DSP_IP_addr.txt");
        std::string firstLine, secondLine;
        std::getline(file, firstLine);
        std::getline(file, secondLine);
        EXPECT_EQ(firstLine, c.firstLine);
        EXPECT_EQ(secondLine, address);
        EXPECT_EQ(ReadDspIpConfig().factoryMode, c.factoryItems ? 1 : 0) << "the next start";
    }
}
