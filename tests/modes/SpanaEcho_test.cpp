/*
 * Checks the analyser mode that the shared fixture builds, against the stored default-settings
 * image, its packet and a recording main window. Each test first writes into g_defaultSettings or
 * the packet. It then calls Create or a mode method and reads back packet fields, the keys the
 * window was told to enable, or the messages posted to it. The echo tests pass in a changed copy
 * of the packet's own settings block, so the packet is both the echo's source and where its values
 * land.
 */
#include <optional>

#include "core/DefaultSettingsImage.h"
#include "core/WindowMessages.h"
#include "tests/modes/SpanaSupport.h"

namespace {

// Each case rewrites the same stored words before Create, so the image decides the packet. The
// averaging count is kept up to 511, cut to 511 above it (600 gives 511) and raised from 0 to 1.
TEST_F(SpanaTest, CreatedFromTheStoredSpectrumSetup)
{
    struct Case {
        uint16_t storedAveraging;
        uint32_t averaging;
    } const cases[] = {{37, 37}, {511, 511}, {600, 511}, {0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedAveraging);
        // s0: span 3, 400 points, RBW 6; s3 with detection on and the span flag set.
        g_defaultSettings.SetWord(6, 3u | (400u << 9) | (6u << 28));
        g_defaultSettings.SetWord(7, 0x12345678);
        g_defaultSettings.SetWord(9, (1u << 31) | (1u << 24) | (1u << 23) | 0x55);
        g_defaultSettings.SetWord(10, 0xCAFEF00D);
        g_defaultSettings.SetU16(DefaultSettingsImage::kAveragingOffset, c.storedAveraging);
        // A nonzero mode id before creation shows that Create resets it to 0.
        packet.SetModeId(7);
        Create(InstrumentVariant::kVka);
        EXPECT_EQ(packet.ModeId(), 0);
        EXPECT_EQ(Setup(SpectrumSetup::kSpanIndex), 3u);
        EXPECT_EQ(Setup(SpectrumSetup::kPointCount), 400u);
        EXPECT_EQ(Setup(SpectrumSetup::kRbwCode), 6u);
        // Stored words reach the packet at four bytes per word: word 7 at byte 28, word 9 at 36
        // and word 10 at 40.
        EXPECT_EQ(packet.U32(28), 0x12345678u);
        // Of word 9's bits 31, 24 and 23, only bit 24 survives, together with the low 0x55.
        EXPECT_EQ(packet.U32(36), (1u << 24) | 0x55u) << "detection off and the span flag cleared";
        EXPECT_EQ(packet.U32(40), 0xCAFEF00Du);
        EXPECT_EQ(packet.Setting(Settings::kAveragingCount), c.averaging);
        EXPECT_EQ(mode->RatioNumerator(), 50u);
        EXPECT_EQ(mode->RatioDenominator(), 1u);
        EXPECT_TRUE(mode->DragsEnabled());
        EXPECT_EQ(mode->GetModeName(), "RSA");
    }
}

TEST_F(SpanaTest, StatusTextFollowsTriggerDisplayAndUnit)
{
    EXPECT_EQ(mode->GetStatusText(), "Real Time Spectrum Analyzer: dBm vs MHz");
    mode->SetLevelUnit(2);
    EXPECT_EQ(mode->GetStatusText(), "Real Time Spectrum Analyzer: dBuV/m vs MHz");
    packet.SetSetting(Settings::kDisplayMode, 1);
    EXPECT_EQ(mode->GetStatusText(), "Real Time Spectrum Analyzer: Amplitude(%) vs MHz");
    // Any nonzero byte 109 replaces the level-and-unit text with the sync-trigger text; with 10
    // the text reads 1/10.
    packet.SetByte(109, 10);
    EXPECT_EQ(mode->GetStatusText(),
              "Sync triggered mode. Click the middle screen to move the trigger forward by 1/10 sync period");
    g_uiLanguage = 1;
    EXPECT_EQ(mode->GetStatusText(), "同步触发模式。点击屏幕中部将触发点前移1/10同步周期");
}

TEST_F(SpanaTest, StopAndRestartEndsTriggerTraceModeAndDetection)
{
    packet.SetByte(109, 12);
    mode->SetTraceMode(2);
    SetSetup(SpectrumSetup::kModDetOn, 1);
    SetSetup(SpectrumSetup::kModDetAvailable, 1);
    // The detection switch is cleared, but the availability flag keeps its 1.
    mode->OnStopRestart();
    EXPECT_EQ(packet.Byte(109), 0);
    EXPECT_EQ(mode->TraceMode(), 0);
    EXPECT_EQ(Setup(SpectrumSetup::kModDetOn), 0u);
    EXPECT_EQ(Setup(SpectrumSetup::kModDetAvailable), 1u);
}

TEST_F(SpanaTest, ControlStatesByBusyBitsModeAndTraceMode)
{
    // Busy bits 3 drop the record and trace keys (127, 117), trace mode 2 turns averaging key 111
    // off, and mode id 1 with trace mode 6 does both. Dropped keys are not sent at all, 111 is
    // always sent with its state, and the list's order is compared too.
    struct Case {
        uint32_t busy;
        uint8_t modeId, traceMode;
        bool recordAndTraceKeys;
        bool averagingKey;
    } const cases[] = {
        {0, 0, 0, true, true}, {0, 0, 1, true, true}, {0, 0, 2, true, false},
        {3, 0, 0, false, true}, {0, 1, 6, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.busy << " " << int(c.modeId) << " " << int(c.traceMode));
        window = RecordingMainWindow();
        packet.SetSetting(Settings::kVkaFamilyBits, c.busy);
        packet.SetModeId(c.modeId);
        mode->SetTraceMode(c.traceMode);
        mode->UpdateControlStates();
        // The level keys are the base's, whatever the mode adds.
        std::vector<std::pair<int, bool>> expected = {{107, true}, {108, true}};
        if (c.recordAndTraceKeys)
            expected.insert(expected.end(), {{127, true}, {117, true}});
        expected.emplace_back(111, c.averagingKey);
        EXPECT_EQ(window.enabledKeys, expected);
    }
}

// One echo: its DSP event counter and code, and the window message expected from it, where empty
// means none.
struct EventCase {
    const char* what;
    uint32_t counter, code;
    std::optional<unsigned> message;
    bool eventTaken;
};

// Before the shared echo: DSP events with a new counter become window messages, once.
TEST_F(SpanaTest, EchoPostsDspEventsOnce)
{
    using namespace WindowMessage;
    // Counters rise by one per case so each echo is new. The last case repeats 7 and so posts
    // nothing even with code 3. Code 12 is posted by the base as a stop request, and code 11
    // reaches no handler.
    const EventCase cases[] = {
        {"settings restart", 1, 0, MSG_DSP_SETTINGS_RESTART, true},
        {"settings restart, code 9", 2, 9, MSG_DSP_SETTINGS_RESTART, true},
        {"low band 1", 3, 13, MSG_LOW_BAND_1, true},
        {"low band 2", 4, 14, MSG_LOW_BAND_2, true},
        {"low band 3", 5, 15, MSG_LOW_BAND_3, true},
        {"stop request stays the base's", 6, 12, MSG_STOP_REQUEST, true},
        {"an event nobody handles", 7, 11, std::nullopt, true},
        {"same counter", 7, 3, std::nullopt, true},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.what);
        window = RecordingMainWindow();
        CommonSettingsBlock echo = packet.Settings();
        echo.Set(Settings::kDspEventCounter, c.counter);
        echo.Set(Settings::kDspEventCode, c.code);
        mode->ApplySettingsEcho(echo);
        EXPECT_EQ(window.messages, c.message ? std::vector<unsigned>{*c.message} : std::vector<unsigned>{});
        // The packet takes the echoed counter whether or not a message went out, which is what
        // keeps the repeat below silent.
        EXPECT_EQ(packet.Setting(Settings::kDspEventCounter), c.counter);
        // The same echo again posts nothing.
        window.messages.clear();
        mode->ApplySettingsEcho(echo);
        EXPECT_TRUE(window.messages.empty());
    }
}

// A busy instrument rests every key but More; its end touches no key here: the window
// puts every key back as the mode gives it (not all of them on).
TEST_F(SpanaTest, EchoOfABusyInstrumentLeavesOnlyTheMoreKey)
{
    std::vector<int> expectedKeys;
    for (int key = 107; key <= 129; ++key)
        if (key != 113)
            expectedKeys.push_back(key);
    // Steps run in order on one mode: 0 to 5 disables the keys, 5 again touches none, 5 to 2
    // disables them again, and 2 to 0 touches none here.
    struct Step {
        uint32_t busy;
        std::optional<bool> enabled; // none: no key touched
    } const steps[] = {{5, false}, {5, std::nullopt}, {2, false}, {0, std::nullopt}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.busy);
        window = RecordingMainWindow();
        CommonSettingsBlock echo = packet.Settings();
        echo.Set(Settings::kVkaFamilyBits, s.busy);
        mode->ApplySettingsEcho(echo);
        EXPECT_EQ(packet.Setting(Settings::kVkaFamilyBits), s.busy);
        std::vector<int> keys;
        for (const auto& [key, enable] : window.enabledKeys) {
            keys.push_back(key);
            EXPECT_EQ(enable, *s.enabled) << key;
        }
        EXPECT_EQ(keys, s.enabled ? expectedKeys : std::vector<int>{});
    }
}

// Cases run in order on one image. 17 is stored first. A second trace mode (1) or a nonzero mode
// id (4) then leaves it at 17, and 100 with both at 0 replaces it.
TEST_F(SpanaTest, EchoedAveragingIsStoredInSingleTraceSpectrumMode)
{
    struct Case {
        uint8_t traceMode, modeId;
        uint32_t echoed;
        uint16_t stored;
    } const cases[] = {{0, 0, 17, 17}, {1, 0, 33, 17}, {0, 4, 44, 17}, {0, 0, 100, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.echoed);
        mode->SetTraceMode(c.traceMode);
        packet.SetModeId(c.modeId);
        CommonSettingsBlock echo = packet.Settings();
        echo.Set(Settings::kAveragingCount, c.echoed);
        mode->ApplySettingsEcho(echo);
        EXPECT_EQ(g_defaultSettings.U16(DefaultSettingsImage::kAveragingOffset), c.stored);
        EXPECT_EQ(packet.Setting(Settings::kAveragingCount), c.echoed) << "the shared echo takes it over";
    }
}

// StartFreshRun comes before Create so the mode is built for the ultrasonic variant. Code 13,
// which the other variant posts as the first low band, posts nothing here, and 5000 does not move
// the start from 0.
TEST_F(SpanaTest, UltrasonicVariantHasOnlyTheSharedEcho)
{
    StartFreshRun(InstrumentVariant::kHxt);
    Create(InstrumentVariant::kHxt);
    CommonSettingsBlock echo = packet.Settings();
    echo.Set(Settings::kDspEventCounter, 3);
    echo.Set(Settings::kDspEventCode, 13);
    mode->ApplySettingsEcho(echo);
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(mode->StartFrequencyKhz(), 0);
    mode->UpdateStartFrequency(5000);
    EXPECT_EQ(mode->StartFrequencyKhz(), 0) << "the ultrasonic variant's graph starts at 0";
}
} // namespace
