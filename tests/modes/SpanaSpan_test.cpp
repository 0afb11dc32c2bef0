/*
 * Checks how the analyser turns the instrument's span table, its RBW rows and the fast-RBW setup
 * fields into a span in kHz, a reduced kHz-per-point ratio and the captions of keys 115 and 116.
 * Each table case writes a fresh device info block, recreates the mode, sets the setup fields,
 * calls UpdateSpanParameters and reads everything back. Further tests cover the Chinese captions,
 * the start frequency set at measurement start, and the key 116 list, whose even items come from
 * the table rows and whose odd items come from the fast column.
 */
#include <string>
#include <vector>

#include "tests/modes/SpanaSupport.h"

namespace {

// One table case: spanEntry is written at spanIndex of the span table and rbwEntry at row rbwCode
// >> 1, so codes 2 and 3 share row 1. The three fast fields go into the setup, and spanKhz, the
// ratio and both captions are what the mode must then report.
struct SpanCase {
    const char* what;
    uint8_t spanIndex, spanEntry;
    uint8_t rbwCode, rbwEntry;           // RBW choice and the table entry of its row
    uint32_t fastNumerator, fastDivisor, fastExponent;
    int32_t spanKhz;
    uint32_t numerator, denominator;
    const char* spanCaption;
    const char* rbwCaption;
};

// Span from the span table (MHz up to index 9, tens of kHz above), kHz per point from the
// RBW row or the fast column, always reduced.
TEST_F(SpanaTest, SpanAndPointSpacingFromTheInstrumentTables)
{
    // The expected numbers follow span / (entry × 100) for even codes: 5000 kHz over entry 4 gives
    // 5000 / 400 = 25/2, shown as 12.500 kHz. Odd codes use the fast column instead: code 1 with
    // 1000/1 and exponent 13 is 1000000 / 8192, and code 3 halves that to 15625/256. A zero entry
    // or a zero divisor leaves the ratio at 50/1.
    const SpanCase cases[] = {
        {"tens of kHz above index 9", 12, 5, 0, 10, 0, 0, 0, 50, 1, 20, "Span\n50 kHz", "RBW\n50 Hz"},
        {"MHz up to index 9", 3, 5, 4, 4, 0, 0, 0, 5000, 25, 2, "Span\n5 MHz", "RBW\n12.500 kHz"},
        {"50000 / 500 reduced", 1, 50, 2, 5, 0, 0, 0, 50000, 100, 1, "Span\n50 MHz", "RBW\n100 kHz"},
        {"span with a fraction of a MHz", 10, 150, 8, 1, 0, 0, 0, 1500, 15, 1, "Span\n1.500 MHz", "RBW\n15 kHz"},
        {"Hz with two decimals", 13, 1, 6, 95, 0, 0, 0, 10, 1, 950, "Span\n10 kHz", "RBW\n1.05 Hz"},
        {"whole Hz below 1 kHz", 12, 5, 0, 100, 0, 0, 0, 50, 1, 200, "Span\n50 kHz", "RBW\n5 Hz"},
        {"fast column", 1, 50, 3, 5, 1000, 1, 13, 50000, 15625, 256, "Span\n50 MHz", "RBW\n61.035 kHz"},
        {"fast column, power of two below one", 1, 50, 1, 5, 4, 5, 1, 50000, 400, 1, "Span\n50 MHz", "RBW\n400 kHz"},
        {"no RBW entry keeps the last spacing", 1, 50, 2, 0, 0, 0, 0, 50000, 50, 1, "Span\n50 MHz", "RBW\n50 kHz"},
        {"no fast divisor keeps the last spacing", 1, 50, 1, 5, 1000, 0, 13, 50000, 50, 1, "Span\n50 MHz",
         "RBW\n50 kHz"},
        {"word 2 above the power of two belongs to other fields", 1, 50, 3, 5, 1000, 1, 13u | 525u << 5, 50000,
         15625, 256, "Span\n50 MHz", "RBW\n61.035 kHz"},
        {"the highest power of two", 1, 50, 1, 5, 1000, 1, 31, 50000, 15625, 33554432, "Span\n50 MHz",
         "RBW\n0.47 Hz"},
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> spans(14, 1), rows(5, 1);
        spans[c.spanIndex] = c.spanEntry;
        rows[c.rbwCode >> 1] = c.rbwEntry;
        DeviceInfoBlock info;
        std::copy(spans.begin(), spans.end(), info.bytes.begin() + DeviceInfoBlock::kSpanTableOffset);
        std::copy(rows.begin(), rows.end(), info.bytes.begin() + 73);
        g_deviceInfo.Set(info);
        // Create rebuilds the mode and empties the recorded window. The packet is not reset, but
        // each case writes all five setup fields again, so nothing from the previous case carries
        // over.
        Create(InstrumentVariant::kVka);
        SetSetup(SpectrumSetup::kSpanIndex, c.spanIndex);
        SetSetup(SpectrumSetup::kRbwCode, c.rbwCode);
        SetSetup(SpectrumSetup::kFastRbwNumerator, c.fastNumerator);
        SetSetup(SpectrumSetup::kFastRbwDivisor, c.fastDivisor);
        // Writing the whole word lets the high-bits case show that only the exponent's own bits
        // change the spacing.
        SetSetup(SettingsField{2, 0, 32}, c.fastExponent); // the whole of setup word 2
        mode->UpdateSpanParameters();
        EXPECT_EQ(mode->SpanKhz(), c.spanKhz);
        EXPECT_EQ(mode->RatioNumerator(), c.numerator);
        EXPECT_EQ(mode->RatioDenominator(), c.denominator);
        EXPECT_EQ(mode->GetSoftKeyText(115), c.spanCaption);
        EXPECT_EQ(mode->GetSoftKeyText(116), c.rbwCaption);
    }
}

TEST_F(SpanaTest, CaptionsInChinese)
{
    g_uiLanguage = 1;
    mode->UpdateSpanParameters(); // factory setup: 50 MHz, row 2 of 4 -> 125 kHz per point
    EXPECT_EQ(mode->GetSoftKeyText(115), "扫宽\n50 MHz");
    EXPECT_EQ(mode->GetSoftKeyText(116), "分辨率带宽\n125 kHz");
}

// The start refreshes the span and RBW keys from the instrument's tables and places the
// start frequency half a span below the centre.
TEST_F(SpanaTest, MeasurementStartShowsSpanAndRbw)
{
    mode->OnMeasurementStart();
    EXPECT_EQ(window.KeysRefreshed(), (std::vector<int>{117, 115, 116, 114, 109, 118, 119}));
    EXPECT_EQ(window.keyTexts[1].second, "Span\n50 MHz");
    EXPECT_EQ(window.keyTexts[2].second, "RBW\n125 kHz");
    EXPECT_EQ(window.keyTexts[3].second, "Frequency\n875.0000 MHz");
    // The start is the centre minus half the 50 MHz span: 875000 − 25000 = 850000 kHz.
    EXPECT_EQ(mode->StartFrequencyKhz(), 875000 - 25000);
    // Returns false when the centre leaves the start where it is and true when it moves it; 900000
    // − 25000 gives 875000.
    EXPECT_FALSE(mode->UpdateStartFrequency(875000));
    EXPECT_TRUE(mode->UpdateStartFrequency(900000));
    EXPECT_EQ(mode->StartFrequencyKhz(), 875000);
}

// Key 116: the ten spacings in two columns, the current one highlighted; a new choice is
// stored and restarts the measurement, the current one again changes nothing.
TEST_F(SpanaTest, RbwListOffersTableRowsAndTheFastColumn)
{
    // With 1000/1 and exponent 13 the fast column starts at 1000000 / 8192 ≈ 122.070 kHz and
    // halves down the odd items, while the even items are 50000 / (row × 100) for rows 10, 5, 4, 2
    // and 1.
    SetSetup(SpectrumSetup::kFastRbwNumerator, 1000);
    SetSetup(SpectrumSetup::kFastRbwDivisor, 1);
    SetSetup(SpectrumSetup::kFastRbwExponent, 13);
    mode->UpdateSpanParameters();
    const std::vector<std::string> expected = {"50 kHz",  "122.070 kHz", "100 kHz", "61.035 kHz", "125 kHz",
                                               "30.518 kHz", "250 kHz", "15.259 kHz", "500 kHz", "7.629 kHz"};
    EXPECT_EQ(mode->RbwItems(), expected);

    // The choices run in order from the factory code 4. The current item returns 0, and a
    // different item returns 3 and stores its index as the code, so the second click on item 7
    // changes nothing.
    struct Choice {
        int item;
        int result;
        uint32_t code;
    } const choices[] = {{4, 0, 4}, {7, 3, 7}, {7, 0, 7}, {0, 3, 0}};
    for (const Choice& c : choices) {
        SCOPED_TRACE(c.item);
        const uint32_t before = Setup(SpectrumSetup::kRbwCode);
        ScopedModalResponder responder([&](CDialog& d) {
            EXPECT_EQ(d.GetWindowText(), "Select an RBW. The left column is the 'rational ones', but the right "
                                         "column is the faster ones");
            for (int k = 0; k < 10; ++k)
                EXPECT_EQ(d.GetDlgItem(206 + k)->GetWindowText(), expected[size_t(k)]);
            auto& list = dynamic_cast<Multi_SelectionDlg&>(d);
            // The list marks the current choice one-based, one above the stored code.
            EXPECT_EQ(list.m_currentChoice, int(before) + 1);
            EXPECT_TRUE(d.ClickDlgItem(206 + c.item));
            return d.ModalResult();
        });
        std::string caption = "unchanged";
        EXPECT_EQ(mode->OnSoftKey10(caption), c.result);
        EXPECT_EQ(Setup(SpectrumSetup::kRbwCode), c.code);
        EXPECT_EQ(Setup(SpectrumSetup::kSpanIndex), 1u) << "the span stays";
    }
    ScopedModalResponder cancel([](CDialog& d) {
        d.ClickDlgItem(IDCANCEL);
        return d.ModalResult();
    });
    std::string caption;
    EXPECT_EQ(mode->OnSoftKey10(caption), 0);
    EXPECT_EQ(Setup(SpectrumSetup::kRbwCode), 0u);
}

TEST_F(SpanaTest, FastColumnWithoutSpacingCannotBeChosen)
{
    SetSetup(SpectrumSetup::kFastRbwNumerator, 1);
    SetSetup(SpectrumSetup::kFastRbwDivisor, 1);
    SetSetup(SpectrumSetup::kFastRbwExponent, 13);
    EXPECT_EQ(mode->RbwItems()[1], "122.07 Hz");
    // With a zero divisor the fast items have no spacing: item 207 shows N/A and ignores the
    // click, table item 208 stays enabled, and Cancel leaves code 4.
    SetSetup(SpectrumSetup::kFastRbwDivisor, 0);
    ScopedModalResponder responder([](CDialog& d) {
        EXPECT_EQ(d.GetDlgItem(207)->GetWindowText(), "N/A");
        EXPECT_FALSE(d.GetDlgItem(207)->IsWindowEnabled());
        EXPECT_TRUE(d.GetDlgItem(208)->IsWindowEnabled());
        EXPECT_FALSE(d.ClickDlgItem(207));
        d.ClickDlgItem(IDCANCEL);
        return d.ModalResult();
    });
    std::string caption;
    EXPECT_EQ(mode->OnSoftKey10(caption), 0);
    EXPECT_EQ(Setup(SpectrumSetup::kRbwCode), 4u);
}
} // namespace

namespace {
// The factory setup carries the fast column's rate: the five fast choices of key 116 are
// offered from the first start on, as in the other real-time modes.
TEST_F(SpanaTest, TheFactorySetupOffersTheFastColumn)
{
    EXPECT_EQ(Setup(SpectrumSetup::kRbwCode), 4u);
    const std::vector<std::string> expected = {"50 kHz",  "122.070 kHz", "100 kHz", "61.035 kHz", "125 kHz",
                                               "30.518 kHz", "250 kHz", "15.259 kHz", "500 kHz", "7.629 kHz"};
    EXPECT_EQ(mode->RbwItems(), expected);
    // The odd items are the fast column, and all five are enabled under the factory setup.
    ScopedModalResponder responder([](CDialog& d) {
        for (int item = 1; item < 10; item += 2)
            EXPECT_TRUE(d.GetDlgItem(206 + item)->IsWindowEnabled()) << item;
        EXPECT_TRUE(d.ClickDlgItem(206 + 3));
        return d.ModalResult();
    });
    std::string caption;
    EXPECT_EQ(mode->OnSoftKey10(caption), 3);
    mode->UpdateSpanParameters();
    EXPECT_EQ(mode->GetSoftKeyText(116), "RBW\n61.035 kHz");
}
} // namespace
