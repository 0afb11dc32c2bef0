#include <gtest/gtest.h>

#include "core/DeviceInfoBlock.h"
#include "core/GlobalSettings.h"
#include "core/InstrumentVariant.h"
#include "core/SettingsEchoCheck.h"
#include "platform/ByteOrder.h"

namespace {
// The echo of an analyser measuring at 875 MHz with the factory's averaging and gain.
CommonSettingsBlock GoodEcho()
{
    CommonSettingsBlock e;
    e.Set(Settings::kAveragingCount, 1);
    e.Set(Settings::kReceiverGainCode, 60);
    e.Set(Settings::kDigitalGain, 4);
    e.Set(Settings::kCenterFrequencyKhz, 875000);
    e.Set(Settings::kTraceRate, 20);
    e.Set(Settings::kDspEventCounter, 3);
    return e;
}

void ReportHighestMhz(uint16_t mhz)
{
    DeviceInfoBlock info;
    WriteU16(&info.bytes[DeviceInfoBlock::kHighestFrequencyMhzOffset], mhz);
    g_deviceInfo.Set(info);
}
} // namespace

// A result's echo holding a value no setting can take is damaged; every value a setting
// can take passes, whatever else the words hold.
TEST(SettingsEchoCheck, FieldsOutsideTheirRangesAreRefused)
{
    ReportHighestMhz(6000);
    g_downConverter40GHz = 0;
    struct Case {
        const char* what;
        SettingsField field;
        uint32_t value;
        bool analyser, ultrasonic;
    } cases[] = {
        {"averaging 1", Settings::kAveragingCount, 1, true, true},
        {"averaging 511", Settings::kAveragingCount, 511, true, true},
        {"averaging 0", Settings::kAveragingCount, 0, false, false},
        {"digital gain 30", Settings::kDigitalGain, 30, true, true},
        {"digital gain 31", Settings::kDigitalGain, 31, false, false},
        {"restart event 9", Settings::kDspEventCode, 9, true, true},
        {"event 10, never sent", Settings::kDspEventCode, 10, false, false},
        {"compression event 11", Settings::kDspEventCode, 11, true, true},
        {"stop request 12", Settings::kDspEventCode, 12, true, true},
        {"low-band event 15", Settings::kDspEventCode, 15, true, true},
        {"event 16", Settings::kDspEventCode, 16, false, false},
        {"event 31", Settings::kDspEventCode, 31, false, false},
        {"centre at the top of the range", Settings::kCenterFrequencyKhz, 6000000, true, true},
        {"centre above the range", Settings::kCenterFrequencyKhz, 6000001, false, true},
        {"centre far above", Settings::kCenterFrequencyKhz, 0x0FFFFFFF, false, true},
        {"100-Hz digit 9", Settings::kCenterFrequency100Hz, 9, true, true},
        {"100-Hz digit 10", Settings::kCenterFrequency100Hz, 10, false, true},
        {"any battery reading", Settings::kBatteryMinutes, 0x1FF, true, true},
        {"any word 3", SettingsField{3, 0, 32}, 0xFFFFFFFF, true, true},
        {"effective span code 10 (100 %)", Settings::kEffectiveSpanCode, 10, true, true},
        {"effective span code 11", Settings::kEffectiveSpanCode, 11, false, true},
        {"effective span code 15", Settings::kEffectiveSpanCode, 15, false, true},
        {"any word 4 with an effective span code 0", SettingsField{4, 0, 32}, 0xFFC3FFFF, true, true},
        {"all of word 4 set", SettingsField{4, 0, 32}, 0xFFFFFFFF, false, true},
    };
    for (const Case& c : cases) {
        CommonSettingsBlock echo = GoodEcho();
        echo.Set(c.field, c.value);
        EXPECT_EQ(SettingsEchoInRange(echo, InstrumentVariant::kVka), c.analyser) << c.what;
        EXPECT_EQ(SettingsEchoInRange(echo, InstrumentVariant::kPeb), c.analyser) << c.what;
        // The ultrasonic instrument's word 1 and word 4 from bit 18 hold its transmitter's settings.
        EXPECT_EQ(SettingsEchoInRange(echo, InstrumentVariant::kHxt), c.ultrasonic) << c.what;
    }
}

// The centre's limit is the range the instrument reported; with the 40 GHz down-converter
// it reaches 40 GHz, and before any report every centre is the instrument's own.
TEST(SettingsEchoCheck, TheCentreLimitIsTheInstrumentsRange)
{
    CommonSettingsBlock echo = GoodEcho();
    echo.Set(Settings::kCenterFrequencyKhz, 26500000);
    ReportHighestMhz(6000);
    g_downConverter40GHz = 0;
    EXPECT_FALSE(SettingsEchoInRange(echo, InstrumentVariant::kVka));
    g_downConverter40GHz = 1;
    EXPECT_TRUE(SettingsEchoInRange(echo, InstrumentVariant::kVka));
    g_downConverter40GHz = 0;
    ReportHighestMhz(0);
    EXPECT_TRUE(SettingsEchoInRange(echo, InstrumentVariant::kVka));
    g_deviceInfo.Set(DeviceInfoBlock{});
}
