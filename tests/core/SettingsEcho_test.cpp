/*
 * Exercises how a probe mode takes back the settings echo of a result, once for each of the three
 * instrument variants. SetUp builds a fresh run and a ProbeMode over the fixture's packet laid out
 * on the test frame, then gives it an empty recording window so that only what ApplySettingsEcho
 * does is recorded. Each test copies the packet's own settings, changes one or more fields,
 * applies the copy and checks the returned code, which captions were refreshed and in what order,
 * the window messages, the redraw request and the control-state updates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/DisplayState.h"
#include "core/InstrumentVariant.h"
#include "core/WindowMessages.h"
#include "tests/core/TestModeSupport.h"
#include "tests/support/TempDir.h"

namespace {
class SettingsEcho : public ::testing::TestWithParam<uint8_t> {
protected:
    // The old mode goes first: its destruction stores settings into g_defaultSettings, which
    // StartFreshRun then clears back to the variant's factory image, so every run starts alike.
    void SetUp() override
    {
        mode.reset();
        StartFreshRun(GetParam());
        mode = std::make_unique<ProbeMode>(&window, &packet, GetParam(), nullptr);
        LayOutFrame(*mode);
        // The window is replaced after construction and layout so that captions and messages from
        // setup are not counted; the redraw request is set to 1 so a test can tell whether the
        // echo raised it to kRedrawAfterSettings.
        window = RecordingMainWindow();
        g_redrawRequest = 1;
    }
    CommonSettingsBlock Own() const { return packet.Settings(); }

    TempDir dir;
    InWorkingFolder folder{dir.Path()};
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<ProbeMode> mode;
};

// Trace rate, battery minutes and reference state are copied in with result 0 and no visible
// effect: no caption, no message, no redraw and no control-state update.
TEST_P(SettingsEcho, InstrumentStateIsTakenSilently)
{
    CommonSettingsBlock echo = Own();
    echo.Set(Settings::kTraceRate, 1234);
    echo.Set(Settings::kBatteryMinutes, 77);
    echo.Set(Settings::kReferenceState, 5);
    EXPECT_EQ(mode->ApplySettingsEcho(echo), 0);
    EXPECT_EQ(Own(), echo);
    EXPECT_TRUE(window.keyTexts.empty());
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(g_redrawRequest.load(), 1);
    EXPECT_EQ(mode->controlStateUpdates, 0);
}

// The instrument's digital gain or display mode, changed in an echo (a replayed recording
// carries those it was made with): the keys they rule come back by the window's rules,
// which keep the rests the window holds; the echo enables no key itself.
TEST_P(SettingsEcho, KeysTheEchoRulesComeBackByTheWindowsRules)
{
    const struct {
        const char* what;
        SettingsField field;
        uint32_t value;
    } changes[] = {{"digital gain", Settings::kDigitalGain, 12}, {"display mode", Settings::kDisplayMode, 1}};
    // The mode is kept between the two changes; only the window is renewed, so exactly one
    // MSG_KEY_RULES is counted per change.
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        window = RecordingMainWindow();
        CommonSettingsBlock echo = Own();
        echo.Set(c.field, c.value);
        mode->ApplySettingsEcho(echo);
        EXPECT_EQ(Own().Get(c.field), c.value);
        EXPECT_EQ(std::count(window.messages.begin(), window.messages.end(), WindowMessage::MSG_KEY_RULES), 1);
        for (const auto& [key, enable] : window.enabledKeys)
            EXPECT_FALSE(enable) << key;
        EXPECT_EQ(mode->controlStateUpdates, 0) << "not past the window's rests";
    }
}

// rfResult is what the Vka and Peb variants return; the ultrasonic variant returns 2 for every
// case in the table.
struct EchoChange {
    const char* what;
    SettingsField field;
    uint32_t value;
    int rfResult;
    std::vector<int> rfKeys;  // captions refreshed, in order
    std::vector<int> hxtKeys;
    bool hxtTakes = true; // the ultrasonic variant copies only w4 whole
};

TEST_P(SettingsEcho, ChangedFieldsRefreshTheirCaptions)
{
    const bool hxt = GetParam() == InstrumentVariant::kHxt;
    const EchoChange changes[] = {
        {"centre", Settings::kCenterFrequencyKhz, 2412000, 1, {114, 110}, {114, 117}},
        {"gain code", Settings::kReceiverGainCode, 70, 2, {109, 110, 110}, {109, 110}},
        {"automatic gain", Settings::kGainOption, 1, 2, {109, 110, 110}, {109, 110}},
        {"averaging", Settings::kAveragingCount, 16, 2, {111, 110}, {111}},
        {"display mode", Settings::kDisplayMode, 1, 2, {108, 110}, {109}},
        {"digital gain", Settings::kDigitalGain, 9, 2, {110}, {}},
        {"gain offset", Settings::kGainOffsetCode, 70, 2, {110}, {}, false},
        {"TX gain", Settings::kModeFamilyBits, 20, 2, {110}, {117}},
    };
    for (const EchoChange& c : changes) {
        // Each change starts from a fresh run and mode, so an earlier change cannot mask a refresh
        // or a message.
        SetUp();
        const CommonSettingsBlock before = Own();
        CommonSettingsBlock echo = before;
        echo.Set(c.field, c.value);
        EXPECT_EQ(mode->ApplySettingsEcho(echo), hxt ? 2 : c.rfResult) << c.what;
        EXPECT_EQ(window.KeysRefreshed(), hxt ? c.hxtKeys : c.rfKeys) << c.what;
        // On the ultrasonic variant the gain offset keeps its previous value; every other field
        // holds the echoed value on all variants.
        EXPECT_EQ(Own().Get(c.field), hxt && !c.hxtTakes ? before.Get(c.field) : c.value) << c.what;
        EXPECT_EQ(g_redrawRequest.load(), kRedrawAfterSettings) << c.what;
        // The keys these two rule come back by the window's rules, which the mode asks for.
        const bool keyRules = std::string(c.what) == "display mode" || std::string(c.what) == "digital gain";
        EXPECT_EQ(window.messages, keyRules ? std::vector<unsigned>{WindowMessage::MSG_KEY_RULES}
                                            : std::vector<unsigned>{})
            << c.what;
    }
}

// 2412000 - 25000 = 2387000 kHz: the start sits half of the probe's span below the new centre.
TEST_P(SettingsEcho, FrequencyChangeMovesTheStartFrequency)
{
    CommonSettingsBlock echo = Own();
    echo.Set(Settings::kCenterFrequencyKhz, 2412000);
    mode->ApplySettingsEcho(echo);
    EXPECT_EQ(mode->StartFrequencyKhz(), 2412000 - 25000);
}

TEST_P(SettingsEcho, EventTwelveWithANewCounterAsksToStop)
{
    struct Case {
        uint32_t code, counter;
        bool stop;
    } cases[] = {{12, 1, true}, {12, 0, false}, {11, 1, false}, {13, 5, false}, {12, 15, true}};
    // Only code 12 with counter 1 or 15 posts MSG_STOP_REQUEST; counter 0 with code 12, and codes
    // 11 and 13, post nothing.
    for (const Case& c : cases) {
        SetUp();
        CommonSettingsBlock echo = Own();
        echo.Set(Settings::kDspEventCode, c.code);
        echo.Set(Settings::kDspEventCounter, c.counter);
        mode->ApplySettingsEcho(echo);
        EXPECT_EQ(window.messages, c.stop ? std::vector<unsigned>{WindowMessage::MSG_STOP_REQUEST}
                                          : std::vector<unsigned>{})
            << c.code << "/" << c.counter;
    }
}

// Test names come from the parameter: 1 is named Hxt, 2 Vka, and any other value Peb.
INSTANTIATE_TEST_SUITE_P(Variants, SettingsEcho,
                         ::testing::Values(InstrumentVariant::kHxt, InstrumentVariant::kVka, InstrumentVariant::kPeb),
                         [](const auto& info) { return std::string(info.param == 1 ? "Hxt" : info.param == 2 ? "Vka" : "Peb"); });
} // namespace
