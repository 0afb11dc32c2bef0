/*
 * Checks the text GetSoftKeyText gives for the mode's soft keys across variants, languages and
 * settings. Caption starts a fresh run, sets the language, builds a ProbeMode over the fixture's
 * packet and then runs the case's setup, which edits packet settings or mode state, before asking
 * for one key's text. The band-line test also sets global band selections, which TearDown resets
 * along with the language, since StartFreshRun leaves those alone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/BandSelection.h"
#include "core/InstrumentVariant.h"
#include "resources/UiGlobals.h"
#include "tests/core/TestModeSupport.h"
#include "tests/support/TempDir.h"

namespace {
using Setup = std::function<void(DspCommandPacket&, ProbeMode&)>;

// Language 1 gives the Chinese captions and 0 the English ones; an empty setup shows the caption
// as the fresh mode has it.
struct CaptionCase {
    const char* what;
    uint8_t variant;
    uint8_t language;
    Setup setup;
    int key;
    const char* expected;
};

void Set(DspCommandPacket& p, SettingsField f, uint32_t v) { p.SetSetting(f, v); }

class SoftKeyCaptions : public ::testing::Test {
protected:
    void TearDown() override
    {
        g_uiLanguage = 0;
        g_bandSelection = kBandSelectionNone;
        g_bandUplink = 0;
        g_bandChannelOffset = 0;
    }
    // The setup runs after the mode is built because construction refills the packet's settings
    // from the template, which would undo any earlier edit.
    std::string Caption(const CaptionCase& c)
    {
        StartFreshRun(c.variant);
        g_uiLanguage = c.language;
        ProbeMode mode(&window, &packet, c.variant, nullptr);
        if (c.setup)
            c.setup(packet, mode);
        return mode.GetSoftKeyText(c.key);
    }

    TempDir dir;
    InWorkingFolder folder{dir.Path()};
    DspCommandPacket packet;
    RecordingMainWindow window;
};

TEST_F(SoftKeyCaptions, DefaultCaptionsOfTheSharedKeys)
{
    constexpr uint8_t kVka = InstrumentVariant::kVka, kHxt = InstrumentVariant::kHxt;
    const CaptionCase cases[] = {
        {"reference level", kVka, 0, [](auto&, auto&) { g_referenceLevel = -20; }, 107, "Reference Level\n-20 dBm"},
        {"reference level in dBuV/m too", kVka, 0,
         [](auto&, ProbeMode& m) {
             g_referenceLevel = -30;
             // Unit state 2 adds the dBuV/m line: -30 + 107 + antenna factor 5 gives the expected
             // 82.
             m.SetLevelUnit(2, 5);
         },
         107, "Reference Level\n-30 dBm\n(82 dBuV/m)"},
        {"display gain in linear display", kVka, 0,
         [](DspCommandPacket& p, auto&) {
             // In linear display, mode 1, key 107 shows the digital gain instead of the reference
             // level.
             Set(p, Settings::kDisplayMode, 1);
             Set(p, Settings::kDigitalGain, 12);
         },
         107, "DispGain\n12"},
        {"reference level in Chinese", kVka, 1, [](auto&, auto&) { g_referenceLevel = 0; }, 107, "参考电平\n0 dBm"},
        {"scale and log display", kVka, 0, [](auto&, auto&) { g_levelScale = 5; }, 108, "Unit/div: 5\nLog_dB scale"},
        {"scale, full wave, unit choice", kVka, 0,
         [](DspCommandPacket& p, ProbeMode& m) {
             Set(p, Settings::kDisplayMode, 3);
             // Unit state 1 together with display mode 3 adds the "dBm | dBuV/m" choice line under
             // Full Wave.
             m.SetLevelUnit(1, 0);
         },
         108, "Unit/div: 10\nFull Wave\ndBm | dBuV/m"},
        {"scale in Chinese, linear", kVka, 1, [](DspCommandPacket& p, auto&) { Set(p, Settings::kDisplayMode, 1); },
         108, "单位/格: 10\n线性刻度"},
        {"ultrasonic scale", kHxt, 0, [](auto&, auto&) { g_levelScale = 20; }, 108, "Unit/div: 20"},
        {"pre-amp off at code 60, AGC on", kVka, 0,
         [](DspCommandPacket& p, auto&) { Set(p, Settings::kGainOption, 1); }, 109, "PreAmp: OFF\nAutoCtrl: ON"},
        {"pre-amp on from code 61", kVka, 0,
         [](DspCommandPacket& p, auto&) { Set(p, Settings::kReceiverGainCode, 61); }, 109, "PreAmp: ON\nAutoCtrl: OFF"},
        {"ultrasonic display mode", kHxt, 0, [](DspCommandPacket& p, auto&) { Set(p, Settings::kDisplayMode, 1); }, 109,
         "Linear Scale"},
        {"attenuation below the pre-amp", kVka, 0,
         [](DspCommandPacket& p, auto&) {
             // Without the pre-amp, code 30 shows 60 - 30 = 30 dB of attenuation, and gain-offset
             // code 61 reads as 61 - 64 = -3.
             Set(p, Settings::kReceiverGainCode, 30);
             Set(p, Settings::kGainOffsetCode, 61);
         },
         110, "Attn: 30 dB\nGainOffset: -3"},
        {"attenuation with the pre-amp", kVka, 0,
         [](DspCommandPacket& p, auto&) { Set(p, Settings::kReceiverGainCode, 70); }, 110,
         "Attn: 10 dB\nGainOffset: 0"},
        {"ultrasonic RX gain", kHxt, 0,
         [](DspCommandPacket& p, auto&) { Set(p, Settings::kReceiverGainCode, 45); }, 110, "RX gain\n-15 dB"},
        {"averaging", kVka, 0, [](DspCommandPacket& p, auto&) { Set(p, Settings::kAveragingCount, 300); }, 111,
         "Averaging: 300"},
        {"capture tools", kVka, 0, nullptr, 112, "Screen Capture\nIQ capture\nAudio etc"},
        {"ultrasonic capture tools", kHxt, 0, nullptr, 112, "Screen Capture\nResults capture"},
        {"more menu", kVka, 0, nullptr, 113, "SW Upgrade\nFile Export\nGNSS+SysInfo"},
        {"ultrasonic more menu", kHxt, 1, nullptr, 113, "软件升级\n文件导出\n系统信息"},
        {"frequency with its 100-Hz digit", kVka, 0,
         [](DspCommandPacket& p, auto&) {
             // The 100-Hz digit is the fourth decimal of the MHz value: 2412000 kHz with digit 5
             // reads 2412.0005 MHz.
             Set(p, Settings::kCenterFrequencyKhz, 2412000);
             Set(p, Settings::kCenterFrequency100Hz, 5);
         },
         114, "Frequency\n2412.0005 MHz"},
        {"ultrasonic centre frequency", kHxt, 0,
         [](DspCommandPacket& p, auto&) { Set(p, Settings::kCenterFrequencyKhz, 5000); }, 114,
         "Center Freq\n5.000 MHz"},
        {"no TX key off the ultrasonic variant", kVka, 0, nullptr, 117, " "},
        {"TX gain without pause", kHxt, 0,
         [](DspCommandPacket& p, auto&) {
             // TX gain bits 24 read as 6 dB and 10 as -8 dB, each 18 below the code; 0 pause
             // cycles show 0 us, while 3 cycles with setting 250 show 3 x 250 us.
             Set(p, Settings::kModeFamilyBits, 24);
             Set(p, Settings::kHxtTxPauseCycles, 0);
         },
         117, "TX gain+pause\n6 dB\n0 us"},
        {"TX gain and pause", kHxt, 0,
         [](DspCommandPacket& p, auto&) {
             Set(p, Settings::kModeFamilyBits, 10);
             Set(p, Settings::kHxtTxPauseCycles, 3);
             Set(p, Settings::kHxtTxSettings, 250);
         },
         117, "TX gain+pause\n-8 dB\n3 x 250 us"},
        {"span and RBW keys blank", kVka, 0, nullptr, 115, " "},
        {"mode key in Chinese", kVka, 1, nullptr, 120, "模式"},
    };
    for (const CaptionCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Caption(c), c.expected);
    }
}

// selection is a zero-based band index, where 0 names B1 and 2 names B3, or one of the GSCN and
// NR-ARFCN markers; digit is the 100-Hz digit.
struct BandLineCase {
    const char* what;
    int32_t selection;
    uint8_t uplink;
    int32_t channelOffset;
    uint32_t kHz;
    uint32_t digit;
    const char* expected;
};

// The line under the frequency names the band channel or the NR raster point the operator
// chose by, and is left out where the frequency is off the chosen raster.
TEST_F(SoftKeyCaptions, BandLineOfTheFrequencyKey)
{
    // The band lines read the table this fills, so it is filled before any caption is asked for.
    InitEutraBandTable();
    // Worked raster points: 2999995 kHz / 5 = 599999; 3000005 is 5 kHz past 3000 MHz, not a
    // multiple of 15 kHz; 24250080 kHz is ACN 2016667, so 24250000 falls below the 60-kHz raster;
    // a 100-Hz digit moves any point off its raster.
    const BandLineCase cases[] = {
        {"plain MHz", kBandSelectionNone, 0, 0, 2112000, 0, "Frequency\n2112.0000 MHz"},
        {"band 1 downlink", 0, 0, 20, 2112000, 0, "Frequency\n2112.0000 MHz\nB1, ch=20"},
        {"band 1 uplink", 0, 1, 20, 1922000, 0, "Frequency\n1922.0000 MHz\nB1,uch=18020"},
        {"band 3 downlink", 2, 0, 0, 1805000, 0, "Frequency\n1805.0000 MHz\nB3, ch=1200"},
        {"on the GSCN raster", kBandSelectionGscn, 0, 0, 3000000, 0, "Frequency\n3000.0000 MHz\n(GSCN: 7499)"},
        {"below 3 GHz on the GSCN raster", kBandSelectionGscn, 0, 0, 2999050, 0,
         "Frequency\n2999.0500 MHz\n(GSCN: 7498)"},
        {"off the GSCN raster", kBandSelectionGscn, 0, 0, 2999999, 0, "Frequency\n2999.9990 MHz"},
        {"GSCN point plus a 100-Hz digit", kBandSelectionGscn, 0, 0, 3000000, 5, "Frequency\n3000.0005 MHz"},
        {"NR-ARFCN on the 15-kHz raster", kBandSelectionNrArfcn, 0, 0, 3000000, 0,
         "Frequency\n3000.0000 MHz\n(ACN=600000)"},
        {"NR-ARFCN on the 5-kHz raster", kBandSelectionNrArfcn, 0, 0, 2999995, 0,
         "Frequency\n2999.9950 MHz\n(ACN=599999)"},
        {"NR-ARFCN off the 5-kHz raster", kBandSelectionNrArfcn, 0, 0, 2999999, 0, "Frequency\n2999.9990 MHz"},
        {"NR-ARFCN off the 15-kHz raster", kBandSelectionNrArfcn, 0, 0, 3000005, 0, "Frequency\n3000.0050 MHz"},
        {"NR-ARFCN on the 60-kHz raster", kBandSelectionNrArfcn, 0, 0, 24250080, 0,
         "Frequency\n24250.0800 MHz\n(ACN=2016667)"},
        {"NR-ARFCN in the gap below the 60-kHz raster", kBandSelectionNrArfcn, 0, 0, 24250000, 0,
         "Frequency\n24250.0000 MHz"},
        {"an unknown selection", kBandSelectionNrArfcn + 1, 0, 0, 3000000, 0, "Frequency\n3000.0000 MHz"},
    };
    for (const BandLineCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Band globals are set here because Caption leaves them as they are; TearDown clears them
        // once the test ends.
        g_bandSelection = c.selection;
        g_bandUplink = c.uplink;
        g_bandChannelOffset = c.channelOffset;
        // Each case takes the same path as the default captions, with the centre and its digit set
        // after the mode is built.
        const CaptionCase caption{c.what, InstrumentVariant::kVka, 0,
                                  [&](DspCommandPacket& p, auto&) {
                                      Set(p, Settings::kCenterFrequencyKhz, c.kHz);
                                      Set(p, Settings::kCenterFrequency100Hz, c.digit);
                                  },
                                  114, c.expected};
        EXPECT_EQ(Caption(caption), c.expected);
    }
}

// InitMarkerSet overwrites all six slots with -1, whatever they held before.
TEST_F(SoftKeyCaptions, NewMarkerSetHasNoMarkers)
{
    StartFreshRun(InstrumentVariant::kVka);
    ProbeMode mode(&window, &packet, InstrumentVariant::kVka, nullptr);
    std::array<int32_t, 6> record{1, 2, 3, 4, 5, 6};
    mode.InitMarkerSet(record);
    EXPECT_EQ(record, (std::array<int32_t, 6>{-1, -1, -1, -1, -1, -1}));
}
} // namespace
