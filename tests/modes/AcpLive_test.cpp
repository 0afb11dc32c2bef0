// The adjacent channel power mode: its channel rule on a recording window, and in the
// operator's window against the simulated DSP: chosen from the mode menu it switches the
// dark scheme to the bright one and back when left (and leaves a bright one alone), its
// keys reach the instrument, its read-outs are the channel powers the instrument sent,
// and the picture shows the channel bars.
#include <gtest/gtest.h>

#include <QMouseEvent>

#include <cmath>
#include <deque>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "core/CommandCode.h"
#include "core/DeviceInfoBlock.h"
#include "core/DisplayState.h"
#include "core/InstrumentVariant.h"
#include "core/SpectrumSetupFields.h"
#include "modes/ModeFactories.h"
#include "modes/spectrum/ACP_Test.h"
#include "platform/ByteOrder.h"
#include "resources/UiGlobals.h"
#include "sim/AcpModel.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/core/TestModeSupport.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"
#include "ui/Display_Dlg.h"
#include "ui/NumKeyPad_Dlg.h"

namespace fs = std::filesystem;

namespace {
constexpr size_t kSetup = 24;

// The simulated instrument's span tables.
DeviceInfoBlock SimulatorTables()
{
    DeviceInfoBlock info;
    const uint8_t spans[14] = {100, 50, 40, 20, 10, 5, 2, 1, 1, 1, 50, 20, 10, 5};
    std::copy(std::begin(spans), std::end(spans), info.bytes.begin() + DeviceInfoBlock::kSpanTableOffset);
    const uint8_t wide[6] = {2, 5, 10, 20, 40, 80};
    std::copy(std::begin(wide), std::end(wide), info.bytes.begin() + DeviceInfoBlock::kWideSpanTableOffset);
    return info;
}

TEST(AcpChannels, TheChannelRuleKeepsSpacingAndBandwidthAndPicksTheSpan)
{
    TestApp();
    StartFreshRun(InstrumentVariant::kVka);
    g_deviceInfo.Set(SimulatorTables());
    struct Case {
        uint32_t count, spacing, bandwidth;
        int rule;
        uint32_t wantSpacing, wantBandwidth, wide, spanIndex, rbwCode, averaging;
    };
    const Case cases[] = {
        // Three 4 MHz channels 5 MHz apart: 14 MHz fit the 20 MHz span.
        {3, 5000, 4000, ACP_Test::kCountRule, 5000, 4000, 0, 3, 4, 100},
        // Seven of 200 MHz spacing down to one: held to 100 MHz, the spacing = bandwidth;
        // no real-time span below the widest holds it.
        {1, 200000, 100000, ACP_Test::kCountRule, 100000, 100000, 0, 0, 4, 100},
        // A bandwidth above the spacing raises the spacing; a spacing below it lowers it.
        {3, 2000, 3000, ACP_Test::kBandwidthRule, 3000, 3000, 0, 4, 4, 100},
        {3, 2000, 3000, ACP_Test::kSpacingRule, 2000, 2000, 0, 4, 4, 100},
        // One narrow channel: the 50 kHz span and its averaging of 10.
        {1, 900, 40, ACP_Test::kSpacingRule, 40, 40, 0, 13, 4, 10},
        // 3 + 6 x 100 MHz > 100 MHz: the first wide span that holds it, 1000 MHz.
        {7, 100000, 3000, ACP_Test::kSpacingRule, 100000, 3000, 1, 2, 1, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " x " << c.bandwidth << " kHz / " << c.spacing << " rule "
                                          << c.rule);
        DspCommandPacket packet;
        RecordingMainWindow window;
        ACP_Test mode(&window, &packet, InstrumentVariant::kVka, nullptr);
        packet.SetSetting(Settings::kAveragingCount, 100);
        packet.SetSetupSetting(ACP_Test::kChannelCount, c.count);
        packet.SetSetupSetting(ACP_Test::kSpacingKhz, c.spacing);
        packet.SetSetupSetting(ACP_Test::kBandwidthKhz, c.bandwidth);
        mode.ApplyChannelSettings(c.rule);
        EXPECT_EQ(packet.SetupSetting(ACP_Test::kSpacingKhz), c.wantSpacing);
        EXPECT_EQ(packet.SetupSetting(ACP_Test::kBandwidthKhz), c.wantBandwidth);
        EXPECT_EQ(packet.SetupSetting(ACP_Test::kWideSpanMode), c.wide);
        EXPECT_EQ(packet.SetupSetting(SpectrumSetup::kSpanIndex), c.spanIndex);
        EXPECT_EQ(packet.SetupSetting(SpectrumSetup::kRbwCode), c.rbwCode);
        EXPECT_EQ(packet.Setting(Settings::kAveragingCount), c.averaging);
    }
}

// Blocks the instrument never sends: counts that are no channel count, a start far
// outside the trace, spacings of no points. Nothing is shown past the trace, and a
// block the overlay cannot lay out shows nothing at all.
TEST(AcpChannels, ABlockFromTheInstrumentIsCheckedBeforeUse)
{
    TestApp();
    StartFreshRun(InstrumentVariant::kVka);
    g_deviceInfo.Set(SimulatorTables());
    DspCommandPacket packet;
    RecordingMainWindow window;
    ACP_Test mode(&window, &packet, InstrumentVariant::kVka, nullptr);
    mode.SetExtraWords(9);
    mode.AllocTraceBuffers(400, 1, 0, 0);
    auto block = [](uint32_t n, uint32_t spacing, uint32_t width, int32_t start) {
        std::vector<uint32_t> w(9 + 2 + 100, 0);
        w[0] = n | spacing << 8 | width << 20;
        w[1] = uint32_t(start);
        return w;
    };
    for (uint32_t n : {0u, 2u, 9u, 15u}) {
        mode.CheckResult(block(n, 50, 40, 0));
        EXPECT_TRUE(mode.ShownChannels().empty()) << n;
    }
    mode.CheckResult(block(7, 4095, 4095, -100000));
    for (const auto& c : mode.ShownChannels()) {
        EXPECT_GE(c.first, 0);
        EXPECT_LE(c.last, 399);
    }
    mode.CheckResult(block(3, 0, 40, 100));
    const auto shown = mode.ShownChannels();
    ASSERT_EQ(shown.size(), 3u);
    for (const auto& c : shown)
        for (const auto& t : c.texts)
            EXPECT_NE(t.rfind("O=", 0), 0u) << "an occupied bandwidth without a spacing to scale it";
    // Fewer extra words than a block: no channels.
    mode.SetExtraWords(4);
    mode.CheckResult(block(3, 50, 40, 0));
    EXPECT_TRUE(mode.ShownChannels().empty());
}

ACP_Test* Acp(CVKAHXTDlg& window) { return dynamic_cast<ACP_Test*>(window.Mode()); }

// The texts the overlay must show for `count` channels of the simulator, spectral mode.
std::vector<std::vector<std::string>> ExpectedTexts(uint32_t count, double occupiedMhz, bool mask,
                                                    const std::vector<int>& masks)
{
    std::vector<std::vector<std::string>> texts;
    const int main = int(count / 2);
    const float mainDbm = sim::kAcpChannelDbm[3];
    char text[64];
    for (int i = 0; i < int(count); ++i) {
        const float dbm = sim::kAcpChannelDbm[size_t(3 - main + i)];
        std::vector<std::string> t;
        std::snprintf(text, sizeof text, "P=%.1f", dbm);
        t.push_back(text);
        std::snprintf(text, sizeof text, "A= %.1f", dbm - mainDbm);
        t.push_back(text);
        std::snprintf(text, sizeof text, "O=%.2f", occupiedMhz);
        t.push_back(text);
        if (mask && i != main) {
            std::snprintf(text, sizeof text, "m=%d dB", masks[size_t(std::abs(i - main)) - 1]);
            t.push_back(text);
        }
        texts.push_back(t);
    }
    return texts;
}

std::vector<std::vector<std::string>> ShownTexts(ACP_Test& mode)
{
    std::vector<std::vector<std::string>> texts;
    for (const auto& c : mode.ShownChannels())
        texts.push_back(c.texts);
    return texts;
}

class AcpLive : public LiveModeTest {
protected:
    void SetUp() override
    {
        g_colorSchemeSwapped = 0;
        LiveModeTest::SetUp();
    }
    void TearDown() override
    {
        LiveModeTest::TearDown();
        g_pixelBackground = 0;
        g_pixelTrace = 992;
    }

    // Runs the window; `bright` switches it to the bright scheme (as the More menu's
    // colour item does) before the mode menu chooses the channel power mode.
    void Run(bool bright, const Body& body)
    {
        LiveModeTest::Run([&](CVKAHXTDlg& window, CDialog& d) {
            if (bright)
                window.ToggleColorScheme();
            schemeBefore = window.ColorScheme();
            ChooseMode(window, ACP_Test::kModeId,
                       [&] { return Acp(window) && window.Measuring() && !Acp(window)->ShownChannels().empty(); });
            if (Acp(window))
                body(window, d);
        });
    }
    // Leaves the mode through the menu for the spectrum analyser.
    void Leave(CVKAHXTDlg& window)
    {
        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        steps.push_back(Pick(0));
        window.OnCommand(120);
        EXPECT_TRUE(Pump([&] { return window.Mode() && !Acp(window) && window.Measuring(); }));
    }
    QImage Picture(CDialog& d, const std::string& name)
    {
        const int sent = dsp->ResultsSent();
        Pump([&] { return dsp->ResultsSent() >= sent + 3; });
        Pump([] { return false; }, 300);
        const QImage picture = GrabImage(d.Widget());
        SavePicture(picture, name);
        return picture;
    }
    int schemeBefore = -1;
};

TEST_F(AcpLive, EnteredDarkItSwitchesToBrightReadsTheChannelsAndSwitchesBackWhenLeft)
{
    Run(false, [&](CVKAHXTDlg& window, CDialog& d) {
        ACP_Test& mode = *Acp(window);
        EXPECT_EQ(schemeBefore, 0);
        EXPECT_EQ(window.ColorScheme(), 1);
        EXPECT_EQ(g_colorSchemeSwapped.load(), 1);
        EXPECT_EQ(g_pixelBackground.load(), 0xFFFF) << "the picture colours follow the scheme";
        EXPECT_EQ(g_pixelTrace.load(), 31);
        const auto start = CommandsWithCode(*dsp, CommandCode::kStart).back();
        EXPECT_EQ(start[2], ACP_Test::kModeId);
        EXPECT_EQ(ReadU32(&start[kSetup + 8]) >> 28, 3u);
        EXPECT_EQ(ReadU32(&start[kSetup + 12]) & 0x1FFFF, 4000u);
        EXPECT_EQ(ReadU32(&start[kSetup + 16]), 5000u);
        EXPECT_EQ(ReadU32(&start[kSetup]) & 0x1F, 3u) << "the 20 MHz real-time span";
        EXPECT_EQ(mode.GetModeName(), "ACP");
        EXPECT_EQ(d.GetDlgItem(119)->GetWindowText(), "Channel Counts\n3");
        EXPECT_EQ(d.GetDlgItem(115)->GetWindowText(), "Channel Space\n5.000 MHz");
        EXPECT_EQ(d.GetDlgItem(116)->GetWindowText(), "Channel BW\n4.000 MHz");
        EXPECT_EQ(d.GetDlgItem(117)->GetWindowText(), "Meas mode:\nSpectral mode");
        EXPECT_EQ(d.GetDlgItem(109)->GetWindowText(), "Spectral\nmask\nOff");
        EXPECT_FALSE(d.GetDlgItem(117)->IsWindowEnabled());
        EXPECT_TRUE(d.GetDlgItem(115)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(118)->IsWindowEnabled());
        EXPECT_EQ(ShownTexts(mode), ExpectedTexts(3, 3.6, false, {}));

        // Seven channels: the instrument restarts with them, masks 30, 40 and 50 dB.
        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        const size_t starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        steps.push_back(Pick(3));
        d.ClickDlgItem(119);
        EXPECT_TRUE(Pump([&] {
            return CommandsWithCode(*dsp, CommandCode::kStart).size() > starts && window.Measuring() &&
                   mode.ShownChannels().size() == 7;
        }));
        EXPECT_EQ(ReadU32(&CommandsWithCode(*dsp, CommandCode::kStart).back()[kSetup + 8]) >> 28, 7u);
        EXPECT_EQ(d.GetDlgItem(109)->GetWindowText(), "Spectral\nmask\nOff");
        d.ClickDlgItem(109);
        EXPECT_EQ(d.GetDlgItem(109)->GetWindowText(), "Spectral\nmask\nOn");
        EXPECT_EQ(ShownTexts(mode), ExpectedTexts(7, 3.6, true, {30, 40, 50}));

        // A click on the main channel says it has no mask; one on the channel left of it
        // takes a new mask level from the keypad.
        EXPECT_TRUE(Redrawn(window)); // the overlay has laid the channels out for the taps
        const auto shown = mode.ShownChannels();
        const CRect graph = mode.MainGraph();
        auto xOfPoint = [&](int point) { return graph.left + (point * graph.Width()) / (mode.PointCount() - 1); };
        std::string message;
        steps.push_back([&](CDialog& m) {
            auto* box = dynamic_cast<Display_Dlg*>(&m);
            message = box ? box->m_message : "not a message";
            return IDOK;
        });
        const QPoint mainAt(xOfPoint((shown[3].first + shown[3].last) / 2), graph.top + 50);
        Click(d.Widget(), mainAt);
        EXPECT_EQ(message, "Not applicable!");
        steps.push_back(Type("45"));
        const QPoint leftAt(xOfPoint((shown[2].first + shown[2].last) / 2), graph.top + 50);
        Click(d.Widget(), leftAt);
        EXPECT_TRUE(steps.empty());
        EXPECT_EQ(mode.MaskLevel(2), 45);
        EXPECT_EQ(mode.ShownChannels()[2].texts.back(), "m=45 dB");

        // The picture: the main channel's bar under its level, the text colour of the
        // bright scheme over it.
        const QImage bright = Picture(d, "acp_bright");
        // A quarter into each bar: the middle of the main one is the centre's grid line.
        const int barX = xOfPoint(shown[3].first + (shown[3].last - shown[3].first) / 4);
        const int mainTop = graph.top + int((g_referenceLevel.load() - sim::kAcpChannelDbm[3]) * graph.Height() / 100.0);
        EXPECT_EQ(bright.pixel(barX, graph.bottom - 4), qRgb(255, 214, 120)) << "the main channel's bar";
        EXPECT_EQ(bright.pixel(barX, mainTop - 8), qRgb(255, 255, 255)) << "nothing above the main channel's bar";
        const int sideX = xOfPoint(shown[4].first + (shown[4].last - shown[4].first) / 4);
        EXPECT_EQ(bright.pixel(sideX, graph.bottom - 4), qRgb(150, 205, 255)) << "the first adjacent channel's bar";

        // One channel: the spacing key rests and the measurement kind can be switched; the
        // instrument switches it and the key reads it back.
        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        const size_t again = CommandsWithCode(*dsp, CommandCode::kStart).size();
        steps.push_back(Pick(0));
        d.ClickDlgItem(119);
        EXPECT_TRUE(Pump([&] {
            return CommandsWithCode(*dsp, CommandCode::kStart).size() > again && window.Measuring() &&
                   mode.ShownChannels().size() == 1;
        }));
        EXPECT_FALSE(d.GetDlgItem(115)->IsWindowEnabled());
        EXPECT_TRUE(d.GetDlgItem(117)->IsWindowEnabled());
        EXPECT_EQ(d.GetDlgItem(115)->GetWindowText(), "Channel Space\n4.000 MHz") << "the spacing follows the bandwidth";
        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        d.ClickDlgItem(117);
        EXPECT_TRUE(Pump([&] { return !CommandsWithCode(*dsp, ACP_Test::kMeasureKindCommand).empty(); }));
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(117)->GetWindowText() == "Meas mode:\nRSSI mode"; }));
        EXPECT_TRUE(Pump([&] { return !mode.ShownChannels().empty() && mode.ShownChannels()[0].texts ==
                                                                            std::vector<std::string>{"RSSI=-20.0"}; }));

        // The dark scheme, chosen while the mode runs, is the operator's: it stays.
        window.ToggleColorScheme();
        g_colorSchemeSwapped = 0; // as the More menu's colour item does
        const QImage dark = Picture(d, "acp_dark");
        EXPECT_EQ(dark.pixel(barX, graph.bottom - 4), qRgb(255, 214, 120));
        EXPECT_EQ(dark.pixel(barX, graph.top + 3), qRgb(0, 0, 0));
        window.ToggleColorScheme();
        g_colorSchemeSwapped = 1;

        Leave(window);
        EXPECT_EQ(window.ColorScheme(), 0) << "leaving switches the dark scheme back";
        EXPECT_EQ(g_colorSchemeSwapped.load(), 0);
        EXPECT_EQ(g_pixelBackground.load(), 0);
        EXPECT_EQ(g_pixelTrace.load(), 992);
    });
}

TEST_F(AcpLive, EnteredBrightNothingSwitches)
{
    Run(true, [&](CVKAHXTDlg& window, CDialog& d) {
        EXPECT_EQ(schemeBefore, 1);
        EXPECT_EQ(window.ColorScheme(), 1);
        EXPECT_EQ(g_colorSchemeSwapped.load(), 0);
        EXPECT_EQ(ShownTexts(*Acp(window)), ExpectedTexts(3, 3.6, false, {}));

        // A 6 MHz bandwidth on the keypad raises the 5 MHz spacing with it; the instrument
        // restarts with both.
        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        const size_t starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        steps.push_back(Type("6"));
        d.ClickDlgItem(116);
        EXPECT_TRUE(Pump([&] { return CommandsWithCode(*dsp, CommandCode::kStart).size() > starts && window.Measuring(); }));
        const auto start = CommandsWithCode(*dsp, CommandCode::kStart).back();
        EXPECT_EQ(ReadU32(&start[kSetup + 12]) & 0x1FFFF, 6000u);
        EXPECT_EQ(ReadU32(&start[kSetup + 16]), 6000u);
        EXPECT_EQ(d.GetDlgItem(116)->GetWindowText(), "Channel BW\n6.000 MHz");
        EXPECT_EQ(d.GetDlgItem(115)->GetWindowText(), "Channel Space\n6.000 MHz");
        // 3 x 6 MHz need the 20 MHz span: 50 kHz a point, 120 points a channel; the
        // occupied bandwidth reads 90 % of 6 MHz.
        EXPECT_TRUE(Pump([&] { return ShownTexts(*Acp(window)) == ExpectedTexts(3, 5.4, false, {}); }));
        Leave(window);
        EXPECT_EQ(window.ColorScheme(), 1) << "the operator's bright scheme stays";
        EXPECT_EQ(g_pixelBackground.load(), 0xFFFF);
    });
}

// The linear display (key 108's second choice): the instrument sends the trace in percent,
// but the channel powers stay in dBm, so the bars, their read-outs and the mask stand where
// the dB display puts them, under the reference level, and not clamped to the bottom.
TEST_F(AcpLive, TheLinearDisplayKeepsTheBarsAndTheirReadOuts)
{
    Run(false, [&](CVKAHXTDlg& window, CDialog& d) {
        ACP_Test& mode = *Acp(window);
        d.ClickDlgItem(109); // the mask on: its line and the m= texts too
        const CRect graph = mode.MainGraph();
        auto xOfPoint = [&](int point) { return graph.left + (point * graph.Width()) / (mode.PointCount() - 1); };
        // The centre channel's bar from its top down to four text rows below it.
        auto textArea = [&](const ACP_Test::ShownChannel& c) {
            const int top = graph.top + int((g_referenceLevel.load() - sim::kAcpChannelDbm[3]) * graph.Height() / 100.0);
            return CRect(xOfPoint(c.first) - 20, top, xOfPoint(c.last) + 20, top + 4 * 25);
        };
        const QRgb black = qRgb(0, 0, 0), mainBar = qRgb(255, 214, 120);

        // A picture once the window has drawn results since: whatever it is asked to draw
        // is drawn by then.
        auto picture = [&](const char* name) {
            EXPECT_TRUE(Redrawn(window, 3));
            const QImage image = GrabImage(d.Widget());
            SavePicture(image, name);
            return image;
        };
        const QImage logPicture = picture("acp_log");
        ASSERT_EQ(mode.ShownChannels().size(), 3u);
        const ACP_Test::ShownChannel centre = mode.ShownChannels()[1];
        const int logText = PixelsOf(logPicture, textArea(centre), black);
        ASSERT_GT(logText, 50) << "the dB display's read-outs";

        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        steps.push_back(Pick(1));
        d.ClickDlgItem(108);
        EXPECT_TRUE(steps.empty());
        EXPECT_TRUE(Pump([&] { return window.Packet().Setting(Settings::kDisplayMode) == 1; }));
        // The instrument's trace in percent: the centre channel's band well above 0, the floor
        // outside the channels on 0.
        const int middle = (centre.first + centre.last) / 2;
        EXPECT_TRUE(Pump([&] {
            const auto& v = mode.DecodedValues();
            return int(v.size()) >= mode.PointCount() && v[size_t(middle)] > 500 && v[size_t(middle)] <= 10000 &&
                   v[2] < 100;
        })) << "the trace reads " << mode.DecodedValues()[size_t(middle)] * 0.01 << " %";
        EXPECT_EQ(ShownTexts(mode), ExpectedTexts(3, 3.6, true, {30}));

        const QImage linear = picture("acp_linear");
        const int barX = xOfPoint(centre.first + (centre.last - centre.first) / 4);
        const int mainTop = textArea(centre).top;
        EXPECT_EQ(linear.pixel(barX, graph.bottom - 4), mainBar) << "the centre channel's bar";
        EXPECT_EQ(linear.pixel(barX, mainTop + 3), mainBar) << "the bar reaches its level";
        EXPECT_EQ(linear.pixel(barX, mainTop - 8), qRgb(255, 255, 255)) << "nothing above the centre channel's bar";
        const int linearText = PixelsOf(linear, textArea(centre), black);
        EXPECT_NEAR(linearText, logText, logText / 5) << "the read-outs where the dB display has them";
        // The side channels' bars stand above the bottom too.
        const ACP_Test::ShownChannel side = mode.ShownChannels()[2];
        const int sideTop = graph.top + int((g_referenceLevel.load() - sim::kAcpChannelDbm[4]) * graph.Height() / 100.0);
        EXPECT_EQ(linear.pixel(xOfPoint(side.first + (side.last - side.first) / 4), sideTop + 3), qRgb(150, 205, 255));
    });
}

// A tap that opens the mask keypad leaves the measurement running: while the keypad is
// held open for 3 s the window goes on drawing results, and the level typed then is taken.
TEST_F(AcpLive, MeasurementGoesOnWhileATapsKeypadIsOpen)
{
    Run(false, [&](CVKAHXTDlg& window, CDialog& d) {
        ACP_Test& mode = *Acp(window);
        d.ClickDlgItem(109); // the spectral mask on: a side channel's tap asks for its level
        EXPECT_TRUE(Redrawn(window)); // the overlay has laid the channels out for the taps
        const auto shown = mode.ShownChannels();
        ASSERT_EQ(shown.size(), 3u);
        const CRect graph = mode.MainGraph();
        const int x = graph.left + ((shown[0].first + shown[0].last) / 2 * graph.Width()) / (mode.PointCount() - 1);

        std::vector<uint32_t> drawnWhileOpen;
        steps.push_back([&](CDialog& keypad) {
            EXPECT_NE(dynamic_cast<NumKeyPad_Dlg*>(&keypad), nullptr);
            for (int second = 0; second < 3; ++second) {
                Pump([] { return false; }, 1000);
                drawnWhileOpen.push_back(window.RedrawsRequested());
            }
            return Type("25")(keypad);
        });
        const uint32_t before = window.RedrawsRequested();
        Click(d.Widget(), QPoint(x, graph.top + 50));
        EXPECT_TRUE(steps.empty()) << "the keypad did not open";
        ASSERT_EQ(drawnWhileOpen.size(), 3u);
        // The simulator sends results many times a second: every second adds drawn ones.
        EXPECT_GT(drawnWhileOpen[0], before);
        EXPECT_GT(drawnWhileOpen[1], drawnWhileOpen[0]);
        EXPECT_GT(drawnWhileOpen[2], drawnWhileOpen[1]);
        EXPECT_EQ(mode.MaskLevel(0), 25);
    });
}
} // namespace
