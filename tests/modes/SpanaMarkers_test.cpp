// The analyser's read-outs: markers, delta markers and detected signal types.
#include <algorithm>

#include "core/DisplayState.h"
#include "core/SpectrumSetupFields.h"
#include "tests/modes/SpanaTraceSupport.h"

namespace {

struct MarkerCase {
    const char* what;
    uint32_t displayMode;
    uint8_t levelUnit;
    int marker, point;
    const char* text;
};

// Frequency from the centre, the 100-Hz digit and the point spacing; the level of the
// point in the display's unit.
TEST_F(SpanaTraceTest, MarkerTexts)
{
    packet.SetSetting(Settings::kCenterFrequency100Hz, 3);
    Feed(-80.0, {{200, 0.0}, {208, -30.5}, {0, -12.0}});
    const MarkerCase cases[] = {
        {"centre point: the centre with its 100-Hz digit", 0, 1, 0, 200, "M1: 0.0dBm @ 875.000300MHz"},
        {"8 points up at 125 kHz", 0, 1, 1, 208, "M2: -30.0dBm @ 876.000300MHz"},
        {"first point", 0, 1, 2, 0, "M3: -12.0dBm @ 850.000300MHz"},
        {"linear display has no unit", 1, 1, 0, 200, "M1: 0.0 @ 875.000300MHz"},
        {"dBuV/m adds the antenna offset", 0, 2, 0, 208, "M1: 77.0dBuV/m @ 876.000300MHz"},
        {"a point past the trace has no text", 0, 1, 0, kPoints, ""},
        {"a negative point has no text", 0, 1, 0, -1, ""},
    };
    for (const MarkerCase& c : cases) {
        SCOPED_TRACE(c.what);
        packet.SetSetting(Settings::kDisplayMode, c.displayMode);
        mode->SetLevelUnit(c.levelUnit);
        mode->RecomputeLevelScale();
        EXPECT_EQ(mode->GetMarkerText(c.marker, c.point), c.text);
    }
}

TEST_F(SpanaTraceTest, DeltaMarkerTexts)
{
    Feed(-80.0, {{200, 0.0}, {208, -30.0}, {204, -20.0}});
    struct Case {
        uint32_t displayMode;
        int a, b;
        const char* text;
    } const cases[] = {
        {0, 200, 208, "df: 1.000 MHz; dy: -30.0 dB"},     // exactly 1000 kHz is shown in MHz
        {0, 208, 200, "df: -1.000 MHz; dy: 30.0 dB"},
        {0, 200, 204, "df: 500.000 kHz; dy: -20.0 dB"},
        {1, 200, 204, "df: 500.000 kHz; dy: -20.0"},     // linear: no dB
        {0, 200, 400, "df: 25.000 MHz; dy: -80.0 dB"},
        {0, 200, kPoints, ""},
    };
    for (const auto& c : cases) {
        packet.SetSetting(Settings::kDisplayMode, c.displayMode);
        EXPECT_EQ(mode->GetDeltaMarkerText(c.a, c.b), c.text) << c.a << " to " << c.b;
    }
}

// Detection codes of word 0 with probabilities of word 1, up to the first zero
// probability; codes past the table show nothing.
TEST_F(SpanaTraceTest, DetectedSignalTypes)
{
    const auto codes = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        return (a << 4) | (b << 11) | (c << 18) | (d << 25);
    };
    struct Case {
        const char* what;
        uint32_t word0, word1;
        const char* text;
    } const cases[] = {
        {"two detections, then a zero probability", 0xC | codes(27, 4, 25, 0), 0x00005A63u,
         "BSCAN-FD, Prob=99%\nQPSK, Prob=90%\n"},
        {"all four", 0xC | codes(0, 28, 15, 11), 0x01020304u,
         "CW, Prob=4%\nBSCAN-TD, Prob=3%\n4G_FD, Prob=2%\nFM, Prob=1%\n"},
        {"a code past the table is left out", 0xC | codes(29, 24, 0, 0), 0x00000A14u, "WiFi, Prob=10%\n"},
        {"first probability zero", 0xC | codes(1, 2, 3, 4), 0x01010100u, ""},
        {"detection not valid", 0x8 | codes(1, 0, 0, 0), 0x1u, ""},
        {"record state set", 0xD | codes(1, 0, 0, 0), 0x1u, ""},
    };
    // The window leaves room below the graph for as many lines as the text may hold: four
    // where the instrument detects modulations, one elsewhere.
    EXPECT_EQ(mode->ResultTextLines(), 1);
    packet.SetSetupSetting(SpectrumSetup::kModDetAvailable, 1);
    EXPECT_EQ(mode->ResultTextLines(), 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Feed(-80.0, {}, c.word0, c.word1);
        EXPECT_EQ(mode->GetResultText(), c.text);
        const std::string text = c.text;
        EXPECT_LE(std::count(text.begin(), text.end(), '\n'), mode->ResultTextLines());
    }

    // A valid result without a detection result shows none, not the stored one.
    Feed(-80.0, {}, 0xC | codes(12, 0, 0, 0), 0x50u);
    EXPECT_EQ(mode->GetResultText(), "AM, Prob=80%\n");
    Feed(-80.0, {}, 0x4, 0);
    EXPECT_EQ(mode->GetResultText(), "");

    // The record/replay state is kept for the status line with index and count.
    Feed(-80.0, {}, 0x1202u, 77u);
    EXPECT_EQ(mode->RecordState(), 2u);
    EXPECT_EQ(mode->RecordIndex(), 0x12u);
    EXPECT_EQ(mode->RecordTraceCount(), 77u);
    Feed(-80.0, {}, 0x4, 5u);
    EXPECT_EQ(mode->RecordState(), 0u);
    EXPECT_EQ(mode->RecordTraceCount(), 0u);
}

} // namespace
