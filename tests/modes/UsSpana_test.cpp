// The ultrasonic spectrum analyser's arithmetic and keys on a recording main window: the
// point spacing from the setup, marker frequencies in whole Hz rounded half up, and the
// TX tone keypad's range, rounding and key 117.
#include <memory>

#include "modes/ultrasonic/US_spana.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/modes/SpanaSupport.h"

namespace {

TEST_F(SpanaTest, UltrasonicPointSpacingAndMarkerHz)
{
    using namespace UltrasonicSpectrumSetup;
    struct Case {
        uint32_t rate, divider, exponent;
        uint32_t numerator, denominator; // kHz per point, reduced
        int point;
        uint64_t hz;
    } const cases[] = {
        {100, 1, 6, 3125, 256, 1, 12207},               // 12207.03125 Hz per point
        {100, 1, 6, 3125, 256, 16, 195313},             // 195312.5: half up
        {100, 1, 6, 3125, 256, 82, 1000977},            // 1000976.5625
        {1000, 1, 15, 15625, 65536, 1000, 238419},      // the widest exponent
        {125, 5, 0, 3125, 16, 3, 585938},               // 585937.5: half up
        {0, 1, 6, 3125, 16, 3, 585938},                 // no rate: the spacing in force is kept
        {100, 0, 6, 3125, 16, 3, 585938},               // no divider: the same
    };
    US_spana us(&window, &packet, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << "/" << c.divider << "/" << c.exponent);
        SetSetup(kRate, c.rate);
        SetSetup(kDivider, c.divider);
        SetSetup(kExponent, c.exponent);
        us.UpdateSpanParameters();
        EXPECT_EQ(us.RatioNumerator(), c.numerator);
        EXPECT_EQ(us.RatioDenominator(), c.denominator);
        uint64_t hz = 0;
        EXPECT_TRUE(us.PointHz(c.point, hz));
        EXPECT_EQ(hz, c.hz);
        EXPECT_EQ(us.StartFrequencyKhz(), 0);
    }
}

TEST_F(SpanaTest, UltrasonicToneKeypadAndSpanList)
{
    using namespace UltrasonicSpectrumSetup;
    PrepareDialogs();
    US_spana us(&window, &packet, nullptr);
    EXPECT_EQ(us.GetModeName(), "USSA");
    EXPECT_EQ(packet.ModeId(), 0);
    EXPECT_EQ(Setup(kTxToneHz), 0u) << "every start of the mode begins with the tone off";
    SetSetup(kSpanIndex, 4);
    us.UpdateSpanParameters();
    EXPECT_EQ(us.SpanKhz(), 10000);
    EXPECT_EQ(us.GetCenterFrequency(), 5000u);
    std::string caption;
    {
        // The rounded current kHz again: nothing changes and nothing restarts.
        SetSetup(kTxToneHz, 1000400);
        DialogScript script({Type("1000")});
        EXPECT_EQ(us.OnSoftKey12(caption), 0);
        EXPECT_EQ(script.At(0).title, "Enter TX freq in kHz, 0 means OFF");
        EXPECT_EQ(Setup(kTxToneHz), 1000400u);
        EXPECT_EQ(us.GetSoftKey12Text(), "TX freq\n1000.400 kHz");
        g_uiLanguage = 1;
        EXPECT_EQ(us.GetSoftKey12Text(), "发射频率\n1000.400 kHz");
        g_uiLanguage = 0;
    }
    {
        // 0 switches the tone off and key 117 with it.
        window.enabledKeys.clear();
        DialogScript script({Type("0")});
        EXPECT_EQ(us.OnSoftKey12(caption), 3);
        EXPECT_EQ(Setup(kTxToneHz), 0u);
        ASSERT_FALSE(window.enabledKeys.empty());
        EXPECT_EQ(window.enabledKeys.back(), std::make_pair(117, false));
        EXPECT_EQ(us.GetSoftKey12Text(), "TX is OFF");
        g_uiLanguage = 1;
        EXPECT_EQ(us.GetSoftKey12Text(), "发射关闭");
        g_uiLanguage = 0;
    }
    {
        // A new span switches the tone off.
        SetSetup(kTxToneHz, 2000000);
        DialogScript script({Pick(1)});
        EXPECT_EQ(us.OnSoftKey9(caption), 3);
        EXPECT_EQ(script.At(0).title, "Select a span");
        EXPECT_EQ(script.At(0).items.at(1), "50 MHz");
        EXPECT_EQ(Setup(kSpanIndex), 1u);
        EXPECT_EQ(Setup(kTxToneHz), 0u);
    }
    {
        // A span-table entry of 0: span 0, and the tone can only stay off.
        SetInstrumentTables({0, 50}, {10});
        SetSetup(kSpanIndex, 0);
        us.UpdateSpanParameters();
        EXPECT_EQ(us.SpanKhz(), 0);
        DialogScript script({Type("5")});
        EXPECT_EQ(us.OnSoftKey12(caption), 0);
        EXPECT_EQ(script.At(0).range, "Range [0, 0]:");
        EXPECT_EQ(Setup(kTxToneHz), 0u);
    }
}

} // namespace
