/*
 * Tests the three status-line helpers, each against a table of cases. BannerText picks one banner
 * from a settings echo, a variant and a file-job value. StatusLineText builds the text line from a
 * StatusLineInputs. FontPairForWidth maps a screen width to a font height and a character width.
 * Echo gives every case the same baseline block, so a case only names the fields it changes, and
 * each failure prints the case's name or width.
 */
#include <gtest/gtest.h>

#include "app/StatusLine.h"
#include "resources/UiGlobals.h"

namespace {
// Fills the baseline first, then applies the given fields in list order, so a listed field
// overrides its default. The defaults are battery 511, gain offset code 64 and receiver gain code
// 60. The cases show these give no banner: 9 battery minutes gives "Low Battery!", code 84 gives
// +20 dB, code 54 gives -10 dB and receiver code 61 gives "Pre-amp ON".
CommonSettingsBlock Echo(std::initializer_list<std::pair<SettingsField, uint32_t>> fields)
{
    CommonSettingsBlock e;
    e.Set(Settings::kBatteryMinutes, 511);
    e.Set(Settings::kGainOffsetCode, 64);
    e.Set(Settings::kReceiverGainCode, 60);
    for (const auto& [field, value] : fields)
        e.Set(field, value);
    return e;
}
constexpr SettingsField kOverDrive{3, 29, 1};
constexpr SettingsField kNarrowBand{3, 31, 1};
constexpr SettingsField kCalibration{0, 27, 4};
} // namespace

// The table fixes the banners' priority. File job 1 wins over over drive and narrow band together,
// while file job 2 shows nothing even with over drive set. The gain-offset banner appears for
// variant 2 but not for variant 1.
TEST(StatusLine, BannersInTheirOrder)
{
    struct Case {
        const char* what;
        CommonSettingsBlock echo;
        uint8_t variant, fileJob;
        std::string banner;
    } cases[] = {
        {"nothing special", Echo({}), 2, 0, ""},
        {"over drive", Echo({{kOverDrive, 1}}), 2, 0, "Over drive!"},
        {"low battery", Echo({{Settings::kBatteryMinutes, 9}}), 2, 0, "Low Battery!"},
        {"a running file job comes first", Echo({{kOverDrive, 1}, {kNarrowBand, 1}}), 2, 1, "File-locked. Wait!"},
        {"continuous IQ 5 MHz", Echo({{kNarrowBand, 1}, {Settings::kAdcState, 1}}), 2, 0, "Continuous IQ mode, Fs=5 MHz"},
        {"continuous IQ 10 MHz", Echo({{kNarrowBand, 1}, {Settings::kAdcState, 2}}), 2, 0, "Continuous IQ mode, Fs=10 MHz"},
        {"narrow band", Echo({{kNarrowBand, 1}}), 2, 0, "Narrow Band mode"},
        {"gain offset", Echo({{Settings::kGainOffsetCode, 84}}), 2, 0, "Gain offset 20 dB applied"},
        {"negative gain offset", Echo({{Settings::kGainOffsetCode, 54}}), 2, 0, "Gain offset -10 dB applied"},
        {"gain offset is an RF matter", Echo({{Settings::kGainOffsetCode, 84}}), 1, 0, ""},
        {"pre-amplifier", Echo({{Settings::kReceiverGainCode, 61}}), 2, 0, "Pre-amp ON"},
        {"a job asked to stop reports its own end", Echo({{kOverDrive, 1}}), 2, 2, ""},
    };
    // The expected banners are the texts for language 0, so the global is set to 0 before any case
    // runs.
    g_uiLanguage = 0;
    for (const Case& c : cases)
        EXPECT_EQ(BannerText(c.echo, c.variant, c.fileJob), c.banner) << c.what;
}

// Each StatusLineInputs lists the echo, the variant, the file job and three counts. With file job
// 0 the line shows the last count and the trace rate, e.g. 345 and rate 20 give "345, 20". File
// job 1 shows the first count as "Recording: 12" and ignores the 5 beside it. Calibration state 4
// shows the middle count as "Logging: 3", but variant 1 skips calibration states and falls through
// to the reference text.
TEST(StatusLine, TextsInTheirOrder)
{
    struct Case {
        const char* what;
        StatusLineInputs in;
        std::string text;
    } cases[] = {
        {"counters", {Echo({{Settings::kTraceRate, 20}}), 2, 0, 0, 0, 345}, "345, 20"},
        {"recording", {Echo({}), 2, 1, 12, 5, 0}, "Recording: 12"},
        {"replaying", {Echo({}), 2, 2, 7, 0, 0}, "Replaying: 7"},
        {"logging", {Echo({{kCalibration, 4}}), 2, 0, 0, 3, 0}, "Logging: 3"},
        {"calibration state", {Echo({{kCalibration, 2}}), 2, 0, 0, 0, 0}, "IQcal sweeping"},
        {"calibration state 3 shows nothing", {Echo({{kCalibration, 3}}), 2, 0, 0, 0, 0}, ""},
        {"unknown calibration state", {Echo({{kCalibration, 9}}), 2, 0, 0, 0, 0}, "Invalid status"},
        {"the ultrasonic variant has no calibration states", {Echo({{kCalibration, 4}, {Settings::kReferenceState, 5}}), 1, 0, 0, 0, 0}, "Ref Locked"},
        {"reference", {Echo({{Settings::kReferenceState, 2}}), 2, 0, 0, 0, 0}, "GNSS enabled"},
        {"unknown reference state", {Echo({{Settings::kReferenceState, 9}}), 2, 0, 0, 0, 0}, "Ref-GPS unknown st"},
        {"battery", {Echo({{Settings::kReferenceState, 1}, {Settings::kBatteryMinutes, 95}}), 2, 0, 0, 0, 0},
         "Ext Ref enabled\nBAT=95 min"},
        {"battery 510", {Echo({{Settings::kReferenceState, 1}, {Settings::kBatteryMinutes, 510}}), 2, 0, 0, 0, 0},
         "Ext Ref enabled\nBAT=510 min"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusLineText(c.in), c.text) << c.what;
}

// The cases sit on both sides of each boundary. Widths below 1200 give 17/7, widths from 1200 to
// 1599 give 25/8, and 1600 gives 28/11.
TEST(StatusLine, FontPairByWidth)
{
    struct Case {
        int width, height, charWidth;
    } cases[] = {{1024, 17, 7}, {1199, 17, 7}, {1200, 25, 8}, {1280, 25, 8}, {1599, 25, 8}, {1600, 28, 11}};
    for (const Case& c : cases) {
        FontPair f = FontPairForWidth(c.width);
        EXPECT_EQ(f.height, c.height) << c.width;
        EXPECT_EQ(f.width, c.charWidth) << c.width;
    }
}
