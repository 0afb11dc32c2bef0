// The network analyser's analyser: on a time scale its markers read nanoseconds; on the
// frequency scale they read exactly as the spectrum analyser's; its captions show the
// transmitter loss and the delay, and a restart keeps the transmitter loss.
#include "app/ModeFactory.h"
#include "modes/ModeFactories.h"
#include "modes/spectrum/PEB_VNA_spana.h"
#include "core/CommandCode.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/modes/SpanaSupport.h"

namespace {

constexpr int kPoints = 401;
constexpr SettingsField kTimeScale{2, 18, 7};

class PebVnaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        g_uiLanguage = 0;
        StartFreshRun(InstrumentVariant::kPeb);
        SetInstrumentTables({100, 50, 40, 20, 10, 5, 2, 1, 1, 1, 50, 20, 10, 5}, {10, 5, 4, 2, 1});
        peb = std::make_unique<PEB_VNA_spana>(&window, &packet, InstrumentVariant::kPeb, nullptr);
        spana = std::make_unique<SPANA_Test>(&window, &spanaPacket, InstrumentVariant::kPeb, nullptr);
        window = RecordingMainWindow();
        for (auto [mode, p] : {std::pair<SPANA_Test*, DspCommandPacket*>{peb.get(), &packet}, {spana.get(), &spanaPacket}}) {
            LayOutFrame(*mode);
            p->SetSetupSetting(SpectrumSetup::kPointCount, kPoints);
            p->SetSetting(Settings::kCenterFrequencyKhz, 875000);
            mode->UpdateSpanParameters();
            mode->UpdateStartFrequency(875000);
            ASSERT_GE(mode->AllocTraceBuffers(kPoints, 1, FrameGeometry::kX0, 0), 0);
            mode->SetExtraWords(2);
        }
    }
    void TearDown() override
    {
        peb.reset();
        spana.reset();
        g_deviceInfo.Set(DeviceInfoBlock{});
    }
    // One trace at -80 dB with the given points at other levels (byte b is 10 - b dB), fed
    // to both modes.
    void Feed(const std::vector<std::pair<int, double>>& levels)
    {
        std::vector<uint8_t> bytes(kPoints, uint8_t(90));
        for (const auto& [point, db] : levels)
            bytes[size_t(point)] = uint8_t(10.0 - db);
        const auto words = MakeResult(10.0f, -245.0f, bytes, 2);
        ASSERT_EQ(peb->ProcessTrace(words), ResultUse::kDrawn);
        ASSERT_EQ(spana->ProcessTrace(words), ResultUse::kDrawn);
    }
    void Both(SettingsField field, uint32_t value)
    {
        packet.SetSetupSetting(field, value);
        spanaPacket.SetSetupSetting(field, value);
    }

    TempDir dir;
    InWorkingFolder folder{dir.Path()};
    DspCommandPacket packet, spanaPacket;
    RecordingMainWindow window;
    std::unique_ptr<PEB_VNA_spana> peb;
    std::unique_ptr<SPANA_Test> spana;
};

TEST_F(PebVnaTest, MarkersReadNanosecondsOnATimeScale)
{
    Feed({{100, -30.0}, {125, -42.0}, {0, -12.0}});
    packet.SetSetupSetting(kTimeScale, 50);
    struct Case {
        uint32_t displayMode;
        int first, second; // second < 0: a marker text of the first point
        const char* text;
    } const cases[] = {
        {0, 100, -1, "M1: -30.0dBm @ 40.0ns"},
        {0, 0, -1, "M1: -12.0dBm @ 0.0ns"},
        {1, 100, -1, "M1: -30.0 @ 40.0ns"}, // amplitude display: no unit
        {0, kPoints, -1, ""},
        {0, 100, 125, "dt: 10.0 ns; dy: -12.0 dB"},
        {0, 125, 100, "dt: -10.0 ns; dy: 12.0 dB"},
        {1, 100, 125, "dt: 10.0 ns; dy: -12.0"},
        {0, 100, kPoints, ""},
        {0, -1, 100, ""},
    };
    for (const auto& c : cases) {
        packet.SetSetting(Settings::kDisplayMode, c.displayMode);
        const std::string text = c.second < 0 && c.first >= 0 ? peb->GetMarkerText(0, c.first)
                                                               : peb->GetDeltaMarkerText(c.first, c.second);
        EXPECT_EQ(text, c.text) << c.first << " " << c.second;
    }
    // The widest scale: 127 points per 20 ns.
    packet.SetSetting(Settings::kDisplayMode, 0);
    packet.SetSetupSetting(kTimeScale, 127);
    EXPECT_EQ(peb->GetMarkerText(2, 125), "M3: -42.0dBm @ 19.7ns");
}

// On the frequency scale the read-outs are the spectrum analyser's, whatever else the
// time scale's word holds.
TEST_F(PebVnaTest, TheFrequencyScaleReadsAsTheSpectrumAnalyser)
{
    Feed({{200, 0.0}, {208, -30.0}});
    Both(SpectrumSetup::kFastRbwExponent, 13);
    for (uint32_t displayMode : {0u, 1u}) {
        packet.SetSetting(Settings::kDisplayMode, displayMode);
        spanaPacket.SetSetting(Settings::kDisplayMode, displayMode);
        for (int point : {0, 200, 208, kPoints})
            EXPECT_EQ(peb->GetMarkerText(1, point), spana->GetMarkerText(1, point)) << point;
        EXPECT_EQ(peb->GetDeltaMarkerText(200, 208), spana->GetDeltaMarkerText(200, 208));
        EXPECT_NE(peb->GetDeltaMarkerText(200, 208).find("df: 1.000 MHz"), std::string::npos);
    }
}

TEST_F(PebVnaTest, CaptionsAndARestartKeepTheTransmitterLoss)
{
    EXPECT_EQ(peb->GetModeName(), "PEBVNA");
    packet.SetByte(109, 12);
    EXPECT_EQ(peb->GetSoftKeyText(109), "TX_loss: 12 dB");
    EXPECT_EQ(peb->GetSoftKeyText(112), "Repeat Dly: 0");
    EXPECT_EQ(peb->GetSoftKeyText(118), "Delay: 0");
    EXPECT_EQ(peb->GetSoftKeyText(119), "Read FPGA");
    packet.SetByte(109, 255);
    EXPECT_EQ(peb->GetSoftKeyText(109), "TX_loss: 255 dB");
    peb->OnStopRestart();
    EXPECT_EQ(packet.Byte(109), 255);
    EXPECT_EQ(peb->TraceMode(), TestBase::kSingleTrace);
}

// The read-out keys and the mode key rest greyed whatever frees the keys again: the
// mode's rules, the end of a busy instrument, the trace-mode choice (which frees key 118
// on the analyser). Their handlers open nothing and send nothing.
TEST_F(PebVnaTest, ReadOutKeysRestGreyedAndDoNothing)
{
    PrepareDialogs();
    const auto lastState = [&](int key) {
        std::optional<bool> state;
        for (const auto& [k, enable] : window.enabledKeys)
            if (k == key)
                state = enable;
        return state;
    };
    const auto expectReadOutsGreyed = [&](const char* after) {
        for (int key : PEB_VNA_spana::kReadOutKeys)
            EXPECT_EQ(lastState(key), std::optional<bool>(false)) << after << ": key " << key;
    };
    peb->UpdateControlStates();
    expectReadOutsGreyed("mode rules");
    EXPECT_EQ(lastState(107), std::optional<bool>(true));
    EXPECT_EQ(lastState(108), std::optional<bool>(true));

    CommonSettingsBlock echo = packet.Settings();
    echo.Set(Settings::kVkaFamilyBits, 5);
    peb->ApplySettingsEcho(echo);
    echo.Set(Settings::kVkaFamilyBits, 0);
    window = RecordingMainWindow();
    peb->ApplySettingsEcho(echo);
    // The window gives the keys back when the instrument is no longer busy (its key rules,
    // which end with this mode's); the mode itself frees none of the read-out keys.
    for (int key : PEB_VNA_spana::kReadOutKeys)
        EXPECT_NE(lastState(key), std::optional<bool>(true)) << "busy instrument done: key " << key;

    {
        DialogScript script({Pick(1), Pick(0)}); // max/min hold, then back to a single trace
        std::string caption;
        peb->OnSoftKey11(caption);
        peb->OnSoftKey11(caption);
        EXPECT_EQ(peb->TraceMode(), TestBase::kSingleTrace);
    }
    expectReadOutsGreyed("trace mode");

    packet.SetByte(109, 12);
    packet.DiscardWaitingCommands();
    packet.ClearCommand();
    DialogScript none({});
    using Handler = int (PEB_VNA_spana::*)(std::string&);
    const std::pair<int, Handler> handlers[] = {{109, &PEB_VNA_spana::OnSoftKey3},
                                                {112, &PEB_VNA_spana::OnSoftKey6},
                                                {118, &PEB_VNA_spana::OnSoftKey12},
                                                {119, &PEB_VNA_spana::OnSoftKey13}};
    for (const auto& [key, handler] : handlers) {
        std::string caption;
        EXPECT_EQ((peb.get()->*handler)(caption), 0) << "key " << key;
        EXPECT_TRUE(caption.empty()) << "key " << key;
        EXPECT_EQ(packet.Code(), 0) << "key " << key;
        EXPECT_EQ(packet.WaitingCommands(), 0u) << "key " << key;
        EXPECT_EQ(packet.Byte(109), 12) << "key " << key;
    }
    EXPECT_TRUE(none.Seen().empty());
    // The transmitter loss is no sync period: the title stays the analyser's and a tap on
    // the graph restarts the averaging instead of moving a trigger.
    EXPECT_EQ(peb->GetStatusText(), "Real Time Spectrum Analyzer: dBm vs MHz");
    packet.SetSetting(Settings::kDisplayMode, 1);
    EXPECT_EQ(peb->GetStatusText(), "Real Time Spectrum Analyzer: Amplitude(%) vs MHz");
    const uint16_t triggerMove = packet.U16(110);
    peb->OnGraphClick(200, 100);
    EXPECT_EQ(packet.Code(), CommandCode::kAveraging);
    EXPECT_EQ(packet.U16(110), triggerMove);
    EXPECT_EQ(packet.Byte(109), 12);
}

// The network-analyser instrument's factory gives it for ModeId 0 and for ModeIds it does
// not know; the RF analyser keeps its own spectrum analyser.
TEST(PebVnaFactory, TheNetworkAnalyserOpensOnItsOwnAnalyser)
{
    TestApp();
    StartFreshRun(InstrumentVariant::kPeb);
    InstallModeFactories();
    DspCommandPacket packet;
    for (uint8_t id : {uint8_t(0), uint8_t(200)}) {
        std::unique_ptr<TestBase> peb(CreateMode(InstrumentVariant::kPeb, id, nullptr, &packet, nullptr));
        EXPECT_NE(dynamic_cast<PEB_VNA_spana*>(peb.get()), nullptr) << int(id);
        EXPECT_EQ(packet.ModeId(), 0);
    }
    std::unique_ptr<TestBase> vka(CreateMode(InstrumentVariant::kVka, 0, nullptr, &packet, nullptr));
    EXPECT_EQ(dynamic_cast<PEB_VNA_spana*>(vka.get()), nullptr);
    EXPECT_NE(dynamic_cast<SPANA_Test*>(vka.get()), nullptr);
}

} // namespace
