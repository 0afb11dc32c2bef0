/*
 * Tests the numeric keypad dialog by driving it through a scripted modal responder instead of a
 * person. Each test builds a keypad with a kind (0 signed, 1 unsigned, 2 decimal, 3 frequency), a
 * caption, limits and an opening value. Press or an inline responder clicks keys, reads the
 * display and the modal result, and returns IDCANCEL when the keys left the dialog open. Results
 * are then checked on the keypad's public fields. Band selection, uplink flag, channel offset and
 * device information are process-wide globals, so the fixture sets them before each test and puts
 * them back after it.
 */
#include "tests/ui/UiTestSupport.h"

#include <string>

#include "core/BandSelection.h"
#include "core/DeviceInfoBlock.h"
#include "platform/ByteOrder.h"
#include "ui/IP_Addr_Dlg.h"
#include "ui/Multi_Entry_Dlg.h"
#include "ui/Multi_SelectionDlg.h"
#include "ui/NumKeyPad_Dlg.h"

namespace {

// Modal result while the dialog has not ended itself; Press turns it into IDCANCEL to close the
// dialog, so a case can assert that some key sequence was refused.
constexpr int kStillOpen = -1;

// Gives every keypad test the same starting globals: a filled band table, a 6000 MHz instrument
// and no band selection. TearDown resets them because they outlive the test and would leak into
// the next one.
class NumKeyPadTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // RowOf reads EutraBandTable inside the case tables of the test bodies, which run after
        // SetUp, so the table must be filled here first.
        InitEutraBandTable();
        // The GHz-key cases assume a 6000 MHz ceiling: "6" read as GHz is reachable, while "7" or
        // 2412.5 read as GHz is not.
        SetHighestFrequencyMhz(6000);
        g_bandSelection = kBandSelectionNone;
        g_bandUplink = 0;
        g_bandChannelOffset = 0;
    }
    void TearDown() override
    {
        g_bandSelection = kBandSelectionNone;
        g_bandUplink = 0;
        g_bandChannelOffset = 0;
        // Zero is the value the GHz test treats as "no device information yet".
        SetHighestFrequencyMhz(0);
        UiTest::TearDown();
    }
    // Builds a fresh device information block with only the highest-frequency field written and
    // installs it as the current device information. Any change to the ceiling goes through
    // g_deviceInfo.Set.
    static void SetHighestFrequencyMhz(uint16_t mhz)
    {
        DeviceInfoBlock block;
        WriteU16(block.bytes.data() + DeviceInfoBlock::kHighestFrequencyMhzOffset, mhz);
        g_deviceInfo.Set(block);
    }
};

// One key per character: digits, '.' point, '-' minus, '<' Back, 'C' CLR, '+' Up,
// 'v' Down, '=' OK (MHz in the frequency kind), 'G' GHz.
int KeyFor(char c)
{
    // Digit keys have consecutive ids, so '7' maps to kNumKeyPadFirstDigitId + 7. The picture test
    // samples that same key.
    if (c >= '0' && c <= '9')
        return kNumKeyPadFirstDigitId + (c - '0');
    switch (c) {
    case '.': return kNumKeyPadPointId;
    case '-': return kNumKeyPadMinusId;
    case '<': return kNumKeyPadBackId;
    case 'C': return kNumKeyPadClearId;
    case '+': return kNumKeyPadUpId;
    case 'v': return kNumKeyPadDownId;
    case '=': return IDOK;
    case 'G': return kNumKeyPadGhzId;
    }
    // An unmapped character fails the test, but still returns an id so the rest of the key string
    // keeps running.
    ADD_FAILURE() << "no key for " << c;
    return 0;
}

// What Press saw inside the modal loop. It is read there because the display control no longer
// exists once DoModal returns.
struct Outcome {
    int answer = kStillOpen; // IDOK, or kStillOpen when the keys did not end the dialog
    std::string display;     // the entry display after the last key
};

// Opens the keypad, presses the keys and reports how it ended; a keypad still open after
// the keys is cancelled.
Outcome Press(NumKeyPad_Dlg& keypad, const std::string& keys)
{
    // The responder runs while DoModal is active. It clicks each key in order, snapshots the
    // display and the result, and then answers either with the keypad's own result or with
    // IDCANCEL to end a keypad still waiting.
    Outcome outcome;
    ScopedModalResponder responder([&](CDialog& d) {
        for (char c : keys)
            d.ClickDlgItem(KeyFor(c));
        outcome.display = d.GetDlgItem(kNumKeyPadDisplayId)->GetWindowText();
        outcome.answer = d.ModalResult();
        return outcome.answer == kStillOpen ? IDCANCEL : outcome.answer;
    });
    const int answer = keypad.DoModal();
    // Checks that DoModal hands back exactly what the responder answered: IDOK when '=' or 'G'
    // ended the keypad, IDCANCEL when the keys left it open.
    EXPECT_EQ(answer, outcome.answer == kStillOpen ? IDCANCEL : outcome.answer);
    return outcome;
}

TEST_F(NumKeyPadTest, WholeNumbersAreEditedAndClampedNeverRefused)
{
    // The display keeps the typed text while the stored value is clamped. For example, kind 0 with
    // limits -100..100 and keys "500=" shows "500" but stores 100. Ten digits is the length limit,
    // so the eleventh key in "12345678901" is ignored and the keypad stays open. Up and Down step
    // the stored value, not the text, so "12+" from 5 gives 6.
    struct Case {
        int kind;
        double minimum, maximum, current;
        std::string keys;
        int answer;
        int64_t value;       // the kind's result when the answer is IDOK
        std::string display; // after the keys
    } const cases[] = {
        {0, -100, 100, 5, "=", IDOK, 5, "5"},          // the opening value, untouched
        {0, -100, 100, 5, "42=", IDOK, 42, "42"},      // the first key replaces the shown value
        {0, -100, 100, 5, "-42=", IDOK, -42, "-42"},
        {0, -100, 100, 5, "4-2=", IDOK, 42, "42"},     // the sign only into an empty entry
        {0, -100, 100, 5, "500=", IDOK, 100, "500"},   // clamped to the maximum
        {0, -100, 100, 5, "-500=", IDOK, -100, "-500"},
        {0, 0, 59, 5, "08=", IDOK, 8, "08"},           // a leading zero is no octal prefix
        {0, 0, 59, 5, "010=", IDOK, 10, "010"},
        {0, -100, 100, 5, "9999999999=", IDOK, 100, "9999999999"},     // ten digits: no overflow
        {0, -2147483648.0, 2147483647.0, 0, "-999999999=", IDOK, -999999999, "-999999999"},
        {0, -100, 100, 5, "12345678901", kStillOpen, 0, "1234567890"}, // the eleventh is refused
        {0, -100, 100, 5, "-", kStillOpen, 0, "-"},                    // a lone sign is no number
        {0, -100, 100, 5, "-=", kStillOpen, 0, "-"},
        {0, -100, 100, 5, "<=", kStillOpen, 0, ""},    // Back edits the shown value: empty
        {0, -100, 100, 25, "<=", IDOK, 2, "2"},
        {0, -100, 100, 5, "12C=", kStillOpen, 0, ""},  // nothing to accept after CLR
        {0, -100, 100, 5, "12<3=", IDOK, 13, "13"},
        {0, -100, 100, 5, "++=", IDOK, 7, "7"},        // Up and Down step the stored value
        {0, -100, 100, 5, "12+=", IDOK, 6, "6"},       // ... not the typed text
        {0, -100, 100, 100, "+=", IDOK, 100, "100"},   // within the limits
        {0, -100, 100, -100, "v=", IDOK, -100, "-100"},
        {1, 1, 511, 10, "5000=", IDOK, 511, "5000"},
        {1, 1, 511, 10, "0=", IDOK, 1, "0"},
        {1, 1, 511, 10, "600=", IDOK, 511, "600"},
        {1, 1, 511, 10, "-5=", IDOK, 5, "5"},           // no sign in an unsigned entry
        {1, 0, 255, 10, "4294967301=", IDOK, 255, "4294967301"}, // 2^32 + 5 does not wrap to 5
        {1, 0, 255, 10, "9999999999=", IDOK, 255, "9999999999"},
        {1, 1, 511, 10, "v=", IDOK, 9, "9"},
        {1, 1, 511, 1, "v=", IDOK, 1, "1"},
        {1, -5, 3, 5, "9=", IDOK, 6, "9"},               // limits |-5|..|3| become 5..6
        // Limits beyond the value's type are taken at the type's ends.
        {0, -1e12, 1e12, 0, "9999999999=", IDOK, 2147483647, "9999999999"},
        {1, 0, 1e12, 0, "9999999999=", IDOK, 4294967295, "9999999999"},
    };
    for (const auto& c : cases) {
        // The empty third argument is the opening 100-Hz digit, which only matters for the
        // frequency kind.
        NumKeyPad_Dlg keypad(c.kind, "Value", 0, 0, nullptr, c.minimum, c.maximum, c.current);
        const Outcome outcome = Press(keypad, c.keys);
        // Keys plus kind identify a case, because several cases share the same keys under
        // different limits.
        const std::string what = "kind " + std::to_string(c.kind) + " keys " + c.keys;
        EXPECT_EQ(outcome.answer, c.answer) << what;
        EXPECT_EQ(outcome.display, c.display) << what;
        if (c.answer == IDOK) {
            // Kind 0 stores its result in m_signedValue and kind 1 in m_value. Both are widened to
            // int64_t, so -999999999 and 4294967295 can be compared in one column.
            EXPECT_EQ(c.kind == 0 ? int64_t(keypad.m_signedValue) : int64_t(keypad.m_value), c.value) << what;
        }
    }
}

TEST_F(NumKeyPadTest, DecimalAndFrequencyEntriesSplitIntoWholeThousandthsAndFourthDigit)
{
    // Decimal and frequency results are split into a whole part, three thousandths and a fourth
    // decimal digit. For example, "1.23456=" gives 1, 234 and 5: the fifth decimal is refused, so
    // the display ends as "1.2345". A value clamped to a limit comes back with zero thousandths
    // and fourth digit, as "100.5=" against a maximum of 100 shows.
    struct Case {
        int kind;
        double minimum, maximum, current;
        int digit; // the opening 100-Hz digit
        std::string keys;
        int answer;
        uint32_t whole, thousandths, fourth; // when IDOK
        std::string display;
    } const cases[] = {
        {2, 0, 100, 12.345, 0, "=", IDOK, 12, 345, 0, "12.3450"},
        {2, 0, 100, 12.345, 0, "1.5=", IDOK, 1, 500, 0, "1.5"},
        {2, 0, 100, 12.345, 0, "1.23456=", IDOK, 1, 234, 5, "1.2345"}, // a fifth decimal is refused
        {2, 0, 100, 12.345, 0, "1..5=", IDOK, 1, 500, 0, "1.5"},       // one point only
        {2, 0, 100, 12.345, 0, ".5=", IDOK, 0, 500, 0, "0.5"},         // a point first writes "0."
        {2, 0, 100, 12.345, 0, "7=", IDOK, 7, 0, 0, "7"},
        {2, 0, 100, 12.345, 0, "100.5=", IDOK, 100, 0, 0, "100.5"},    // at or above the maximum
        {2, 0, 100, 12.345, 0, "123456789.=", IDOK, 100, 0, 0, "123456789."},
        {2, 0, 100, 12.345, 0, "123456789.5", kStillOpen, 0, 0, 0, "123456789."}, // ten characters
        {2, 0, 100, 12.345, 0, "9999999999=", IDOK, 100, 0, 0, "9999999999"},
        {2, 5, 100, 12.345, 0, "3.25=", IDOK, 5, 0, 0, "3.25"},        // below the minimum
        {2, 5, 100, 12.345, 0, "0.5=", IDOK, 0, 500, 0, "0.5"},        // a whole part of 0 passes
        {2, 0, 100, 12.345, 0, "+=", IDOK, 13, 345, 0, "13.3450"},
        {2, 0, 100, 12.345, 0, "C+=", IDOK, 13, 0, 0, "13.0000"},      // CLR also clears the decimals
        {2, 0, 12, 12.345, 0, "+=", IDOK, 12, 0, 0, "12.3450"},        // Up stays within the limits
        {2, 0, 100, 12.345, 0, "<<<<=", IDOK, 12, 0, 0, "12."},
        {2, 0, 1000, 12.345, 0, "<<<<<5=", IDOK, 125, 0, 0, "125"},   // Back past the point
        {3, 0, 6000, 2412.5, 3, "=", IDOK, 2412, 500, 3, "2412.5003"},
        {3, 0, 6000, 2412.5, 0, "2.4125G", IDOK, 2412, 500, 0, "2.4125"},
        {3, 0, 6000, 2412.5, 0, "2.4125=", IDOK, 2, 412, 5, "2.4125"},
        {3, 100, 6000, 2412.5, 0, "2.4125=", IDOK, 100, 0, 0, "2.4125"},
        {3, 0, 6000, 2412.5, 0, "6G", IDOK, 6000, 0, 0, "6"},
        {3, 0, 6000, 2412.5, 0, "7000=", IDOK, 6000, 0, 0, "7000"},
        {3, 0, 6000, 2412.5, 9, "+=", IDOK, 2412, 501, 0, "2412.5010"}, // 100 Hz carries into kHz
        {3, 0, 6000, 2412.999, 9, "+=", IDOK, 2413, 0, 0, "2413.0000"}, // ... and into MHz
        {3, 0, 6000, 2413, 0, "v=", IDOK, 2412, 999, 9, "2412.9999"},
        {3, 0, 6000, 0, 0, "vv=", IDOK, 0, 0, 0, "0.0000"},           // Down stops at 0.0000
        {3, 0, 6000, 0, 1, "vv=", IDOK, 0, 0, 0, "0.0000"},
        {3, 0, 6000, 2412.5, 0, "C+=", IDOK, 0, 0, 1, "0.0001"},      // CLR clears the MHz too
    };
    for (const auto& c : cases) {
        // c.digit supplies the 100-Hz digit beyond the double's thousandths. That is why 2412.5
        // with digit 3 opens as "2412.5003", and why Up from digit 9 carries into the kHz and then
        // into the MHz.
        NumKeyPad_Dlg keypad(c.kind, "Value", c.digit, 0, nullptr, c.minimum, c.maximum, c.current);
        const Outcome outcome = Press(keypad, c.keys);
        const std::string what = "kind " + std::to_string(c.kind) + " keys " + c.keys;
        EXPECT_EQ(outcome.answer, c.answer) << what;
        EXPECT_EQ(outcome.display, c.display) << what;
        // The parts are only meaningful after IDOK; a refused entry leaves them unchecked.
        if (c.answer == IDOK) {
            EXPECT_EQ(keypad.m_integerPart, c.whole) << what;
            EXPECT_EQ(keypad.m_thousandths, c.thousandths) << what;
            EXPECT_EQ(keypad.m_fourthDigit, c.fourth) << what;
            // Typed entries end with the Value action. The band, channel and user-frequency keys
            // end with other actions, checked in later tests.
            EXPECT_EQ(keypad.m_action, NumKeyPadAction::Value) << what;
        }
    }
}

// Opening at kHz x 0.001 and accepting must round-trip. If the thousandths were cut off rather
// than rounded, a double stored just below its thousandth would come back one kHz short.
TEST_F(NumKeyPadTest, OpenedAndAcceptedUntouchedGivesBackTheSameKilohertz)
{
    // Callers pass kHz x 0.001; several such doubles lie just below their thousandth.
    for (uint32_t kHz : {4007u, 8001u, 128004u, 4194302u, 875001u, 2412500u}) {
        // Frequency limits of 0..6000 MHz keep every listed value inside the range, so clamping
        // cannot mask a rounding error.
        NumKeyPad_Dlg keypad(NumKeyPadKind::Frequency, "Frequency", 0, 0, nullptr, 0, 6000, kHz * 0.001);
        ASSERT_EQ(Press(keypad, "=").answer, IDOK) << kHz;
        // Rebuilds kHz from the parts. For example, 2412500 must split into 2412 whole MHz and 500
        // thousandths.
        EXPECT_EQ(keypad.m_integerPart * 1000 + keypad.m_thousandths, kHz);
    }
}

// Each kind selects its own template from kNumKeyPadTemplates. Integer kinds print "Range [a,
// b]:", while decimal kinds print three decimals. Minus is present for kinds 0 and 1, point for
// kinds 2 and 3, and the band key only for frequency, whose OK and Up keys read "MHz (OK)" and
// "+0.1 kHz".
TEST_F(NumKeyPadTest, CaptionRangeTextAndKeysOfEachKind)
{
    struct Case {
        int kind;
        double minimum, maximum, current;
        std::string range, display, ok, up;
        bool minus, point;
    } const cases[] = {
        {0, -100, 100, -7, "Range [-100, 100]:", "-7", "OK", "Up", true, false},
        {1, -5, 3, 5, "Range [5, 6]:", "5", "OK", "Up", true, false},
        {1, 1, 511, 16, "Range [1, 511]:", "16", "OK", "Up", true, false},
        {2, 0.5, 30, 1.25, "[0.500, 30.000]:", "1.2500", "OK", "Up", false, true},
        {3, 9, 6000, 875, "[9.000, 6000.000]:", "875.0000", "MHz (OK)", "+0.1 kHz", false, true},
    };
    for (const auto& c : cases) {
        NumKeyPad_Dlg keypad(c.kind, "Set averaging number", 0, 0, nullptr, c.minimum, c.maximum, c.current);
        ScopedModalResponder responder([&](CDialog& d) {
            EXPECT_EQ(d.TemplateId(), kNumKeyPadTemplates[c.kind]);
            EXPECT_EQ(d.GetWindowText(), "Set averaging number");
            EXPECT_EQ(d.GetDlgItem(kNumKeyPadRangeId)->GetWindowText(), c.range);
            EXPECT_EQ(d.GetDlgItem(kNumKeyPadDisplayId)->GetWindowText(), c.display);
            EXPECT_EQ(d.GetDlgItem(IDOK)->GetWindowText(), c.ok);
            EXPECT_EQ(d.GetDlgItem(kNumKeyPadUpId)->GetWindowText(), c.up);
            EXPECT_EQ(d.GetDlgItem(kNumKeyPadMinusId) != nullptr, c.minus);
            EXPECT_EQ(d.GetDlgItem(kNumKeyPadPointId) != nullptr, c.point);
            EXPECT_EQ(d.GetDlgItem(kNumKeyPadBandId) != nullptr, c.kind == 3);
            // Every id from the first digit up to, but not including, Back must be a yellow-faced
            // colour button.
            for (int id = kNumKeyPadFirstDigitId; id < kNumKeyPadBackId; ++id)
                EXPECT_TRUE(IsYellow(d, id)) << id;
            for (int id : {kNumKeyPadBackId, kNumKeyPadClearId, kNumKeyPadUpId, kNumKeyPadDownId, IDOK, IDCANCEL})
                EXPECT_TRUE(IsCyan(d, id)) << id;
            // Cancel ends the keypad, so the responder returns that result and DoModal yields
            // IDCANCEL.
            d.ClickDlgItem(IDCANCEL);
            return d.ModalResult();
        });
        EXPECT_EQ(keypad.DoModal(), IDCANCEL);
    }
}

// The GHz key is enabled only when the entry, read as GHz, stays within the instrument's highest
// frequency and no 100-Hz digit is pending. For example, "6" is 6000 MHz and allowed, while "7" is
// 7000 MHz and disabled.
TEST_F(NumKeyPadTest, GigahertzKeyOnlyForValuesTheInstrumentReachesInGigahertz)
{
    struct Case {
        uint16_t highestMhz;
        int digit;       // the opening 100-Hz digit
        std::string keys;
        bool enabled;
    } const cases[] = {
        {6000, 0, "", false},     // "2412.5000" read as GHz is far beyond 6 GHz
        {6000, 0, "6", true},
        {6000, 0, "6.", true},
        {6000, 0, "7", false},
        {6000, 0, "C", true},     // an empty entry reads the MHz part, cleared to 0
        {6000, 0, "9999999999", false},
        {6000, 5, "2", false},    // a 100-Hz digit cannot be given in GHz
        {6000, 5, "2C2", true},   // CLR cleared it
        {6000, 5, "+", false},    // 2412.5006
        {0, 0, "1", false},       // no device information yet
        {0, 0, "0.5", true},
    };
    for (const auto& c : cases) {
        // Each case sets its own ceiling; 0 stands for device information that is not known yet.
        SetHighestFrequencyMhz(c.highestMhz);
        NumKeyPad_Dlg keypad(NumKeyPadKind::Frequency, "Frequency", c.digit, 0, nullptr, 0, 6000, 2412.5);
        ScopedModalResponder responder([&](CDialog& d) {
            for (char k : c.keys)
                d.ClickDlgItem(KeyFor(k));
            EXPECT_EQ(bool(d.GetDlgItem(kNumKeyPadGhzId)->IsWindowEnabled()), c.enabled) << c.keys << " " << c.digit;
            // ClickDlgItem reports whether the click took effect, so a disabled GHz key must also
            // refuse the click.
            EXPECT_EQ(d.ClickDlgItem(kNumKeyPadGhzId), c.enabled) << c.keys;
            // An accepted GHz click has ended the keypad; otherwise the responder cancels it.
            return c.enabled ? d.ModalResult() : IDCANCEL;
        });
        keypad.DoModal();
    }
}

// A band selection code for a band is its row in EutraBandTable, found here by a linear search. A
// band missing from the table fails the test and falls back to row 0.
int RowOf(uint32_t band)
{
    for (int row = 0; row < kEutraBandRowCount; ++row)
        if (EutraBandTable[size_t(row)].band == band)
            return row;
    ADD_FAILURE() << "no band " << band;
    return 0;
}

// The band selection decides the captions of the band, channel and user-frequency keys and whether
// typing is allowed. Code 99 matches no row and is shown like no selection. A band row switches
// the user key to the up/down toggle, which is disabled where the band has no uplink or the
// channel offset has no uplink counterpart, as with band 66 at offset 800.
TEST_F(NumKeyPadTest, FrequencyExtrasFollowTheBandSelection)
{
    struct Case {
        int32_t selection;
        uint8_t uplink;
        int32_t offset;
        double currentMhz;
        std::string band, channel;
        bool channelEnabled;
        std::string userKey;
        bool userKeyEnabled;
    } const cases[] = {
        {kBandSelectionNone, 0, 0, 875, "By MHz/GHz", "N/A", false, "Save/Recall\nUser freq", true},
        {99, 0, 0, 875, "By MHz/GHz", "N/A", false, "Save/Recall\nUser freq", true}, // unknown code
        {RowOf(1), 0, 300, 2140, "E-UTRA downlink 1", "Channel:\n300", true, "Toggle Up \nDown band", true},
        {RowOf(1), 1, 300, 1950, "E-UTRA uplink 1", "Channel:\n18300", true, "Toggle Up \nDown band", true},
        // No uplink to switch to, or no uplink channel this high: the toggle is refused.
        {RowOf(29), 0, 10, 718, "E-UTRA downlink 29", "Channel:\n9670", true, "Toggle Up \nDown band", false},
        {RowOf(66), 0, 800, 2190, "E-UTRA downlink 66", "Channel:\n67236", true, "Toggle Up \nDown band", false},
        {RowOf(66), 0, 699, 2180, "E-UTRA downlink 66", "Channel:\n67135", true, "Toggle Up \nDown band", true},
        {RowOf(66), 1, 699, 1780, "E-UTRA uplink 66", "Channel:\n132671", true, "Toggle Up \nDown band", true},
        {RowOf(46), 1, 10, 5151, "E-UTRA uplink 46", "Channel:\n46800", true, "Toggle Up \nDown band", true},
        {kBandSelectionGscn, 0, 0, 3000, "By SSB-GSCN", "GSCN\n7499", true, "Toggle Up \nDown band", false},
        {kBandSelectionNrArfcn, 0, 0, 3000, "By NR-ARFCN", "ARFCN\n600000", true, "Toggle Up \nDown band", false},
    };
    for (const auto& c : cases) {
        g_bandSelection = c.selection;
        g_bandUplink = c.uplink;
        g_bandChannelOffset = c.offset;
        // In these cases the channel key is enabled exactly when a band or raster is selected, and
        // that is also when typing is locked.
        const bool selected = c.channelEnabled;
        NumKeyPad_Dlg keypad(NumKeyPadKind::Frequency, "Frequency", 0, 0, nullptr, 0, 6000, c.currentMhz);
        ScopedModalResponder responder([&](CDialog& d) {
            EXPECT_EQ(d.GetDlgItem(kNumKeyPadBandId)->GetWindowText(), "MHz,Band,GSCN,ARFCN\n" + c.band);
            EXPECT_EQ(d.GetDlgItem(kNumKeyPadChannelId)->GetWindowText(), c.channel);
            EXPECT_EQ(bool(d.GetDlgItem(kNumKeyPadChannelId)->IsWindowEnabled()), c.channelEnabled) << c.band;
            EXPECT_EQ(d.GetDlgItem(kNumKeyPadUserFrequencyId)->GetWindowText(), c.userKey);
            EXPECT_EQ(bool(d.GetDlgItem(kNumKeyPadUserFrequencyId)->IsWindowEnabled()), c.userKeyEnabled) << c.band;
            // A band or raster chooses the frequency: nothing can be typed or stepped.
            for (int id = kNumKeyPadFirstDigitId; id <= kNumKeyPadPointId; ++id)
                EXPECT_EQ(bool(d.GetDlgItem(id)->IsWindowEnabled()), !selected) << c.band << " key " << id;
            EXPECT_EQ(bool(d.GetDlgItem(IDOK)->IsWindowEnabled()), !selected) << c.band;
            EXPECT_TRUE(d.GetDlgItem(kNumKeyPadBandId)->IsWindowEnabled());
            EXPECT_TRUE(d.GetDlgItem(IDCANCEL)->IsWindowEnabled());
            return IDCANCEL;
        });
        keypad.DoModal();
    }
}

// The extra keys end the keypad with IDOK and an action code instead of a value. The 100-Hz digit
// of 7 passed at construction must then come back as 0.
TEST_F(NumKeyPadTest, FrequencyExtrasEndWithTheirActionAndNoHundredHertz)
{
    struct Case {
        int32_t selection;
        int key;
        uint8_t action;
    } const cases[] = {
        {kBandSelectionNone, kNumKeyPadBandId, NumKeyPadAction::BandSelect},
        {RowOf(7), kNumKeyPadBandId, NumKeyPadAction::BandSelect},
        {RowOf(7), kNumKeyPadChannelId, NumKeyPadAction::BandChannel},
        {kBandSelectionGscn, kNumKeyPadChannelId, NumKeyPadAction::GscnChannel},
        {kBandSelectionNrArfcn, kNumKeyPadChannelId, NumKeyPadAction::NrArfcnChannel},
        {RowOf(7), kNumKeyPadUserFrequencyId, NumKeyPadAction::ToggleUplink},
    };
    for (const auto& c : cases) {
        g_bandSelection = c.selection;
        // A nonzero channel offset gives the band cases a channel to act on.
        g_bandChannelOffset = 20;
        NumKeyPad_Dlg keypad(NumKeyPadKind::Frequency, "Frequency", 7, 0, nullptr, 0, 6000, 2625.0);
        ScopedModalResponder responder([&](CDialog& d) {
            EXPECT_TRUE(d.ClickDlgItem(c.key)) << c.key;
            return d.ModalResult();
        });
        EXPECT_EQ(keypad.DoModal(), IDOK) << c.key;
        EXPECT_EQ(keypad.m_action, c.action) << c.key;
        EXPECT_EQ(keypad.m_fourthDigit, 0u) << c.key;
    }
}

// The user-frequency key opens a three-item list. Choices 0 to 2 end the keypad with UserChannel +
// choice, while cancelling the list (-1) returns to the keypad with its typed text intact.
TEST_F(NumKeyPadTest, UserFrequencyListChoosesSaveRecallOrResetAndItsCancelKeepsTheKeypadOpen)
{
    for (int choice : {0, 1, 2, -1}) {
        NumKeyPad_Dlg keypad(NumKeyPadKind::Frequency, "Frequency", 4, 0, nullptr, 0, 6000, 2412.5);
        std::string shownAfterList;
        ScopedModalResponder responder([&](CDialog& d) {
            // One responder serves both modal dialogs, told apart by template: the list nested
            // inside the keypad, and the keypad itself.
            if (d.TemplateId() == kSelection10Keys) {
                EXPECT_EQ(d.GetWindowText(), "Make a selection");
                EXPECT_EQ(d.GetDlgItem(206)->GetWindowText(), "Save Frequency to User-Ch");
                EXPECT_EQ(d.GetDlgItem(207)->GetWindowText(), "Select Frequency from User-Ch");
                EXPECT_EQ(d.GetDlgItem(208)->GetWindowText(), "Reset all frequency lists to defaults");
                // The list has a fourth slot at id 209, which must stay hidden.
                EXPECT_FALSE(d.GetDlgItem(209)->IsWindowVisible());
                d.ClickDlgItem(choice >= 0 ? 206 + choice : IDCANCEL);
                return d.ModalResult();
            }
            d.ClickDlgItem(KeyFor('5'));
            EXPECT_TRUE(d.ClickDlgItem(kNumKeyPadUserFrequencyId));
            shownAfterList = d.GetDlgItem(kNumKeyPadDisplayId)->GetWindowText();
            // Only when the list was cancelled is the keypad still open; OK then accepts the typed
            // "5".
            if (d.ModalResult() == kStillOpen)
                d.ClickDlgItem(IDOK);
            return d.ModalResult();
        });
        EXPECT_EQ(keypad.DoModal(), IDOK);
        if (choice >= 0) {
            EXPECT_EQ(keypad.m_action, NumKeyPadAction::UserChannel + choice);
            EXPECT_EQ(keypad.m_fourthDigit, 0u);
        } else {
            // Back on the keypad with the typed entry, which OK then takes.
            EXPECT_EQ(shownAfterList, "5");
            EXPECT_EQ(keypad.m_action, NumKeyPadAction::Value);
            EXPECT_EQ(keypad.m_integerPart, 5u);
        }
    }
}

// Both dialogs open the keypad as a nested modal, and the responder tells the keypad from its
// parent by template. The entry dialog's limits reach the keypad's range text, and "09" comes back
// as 9.
TEST_F(NumKeyPadTest, EntryAndAddressDialogsOpenTheKeypadAndGetItsClampedValue)
{
    // A month typed as "09" into the multi-entry dialog, and a byte of 300 into the
    // address dialog: base 10 and clamped into the field.
    int32_t values[1] = {1};
    int32_t minima[1] = {1};
    int32_t maxima[1] = {12};
    std::string labels[1] = {"Month"};
    std::string units[1] = {" "};
    Multi_Entry_Dlg entries(nullptr);
    // The entry dialog works on caller-owned arrays through these pointers, so values[0] shows the
    // result after DoModal returns.
    entries.m_count = 1;
    entries.m_values = values;
    entries.m_minima = minima;
    entries.m_maxima = maxima;
    entries.m_labels = labels;
    entries.m_units = units;
    std::string range;
    ScopedModalResponder entryResponder([&](CDialog& d) {
        if (d.TemplateId() == kNumKeyPadTemplates[NumKeyPadKind::SignedInteger]) {
            range = d.GetDlgItem(kNumKeyPadRangeId)->GetWindowText();
            for (char k : std::string("09="))
                d.ClickDlgItem(KeyFor(k));
            return d.ModalResult();
        }
        // The first entry key opens the signed keypad for the Month field.
        EXPECT_TRUE(d.ClickDlgItem(kEntryFirstKeyId));
        d.ClickDlgItem(kEntryOkId);
        return d.ModalResult();
    });
    EXPECT_EQ(entries.DoModal(), IDOK);
    EXPECT_EQ(range, "Range [1, 12]:");
    EXPECT_EQ(values[0], 9);

    uint32_t addresses[3] = {0x0100007F, 0, 0};
    uint8_t contact = 0;
    IP_Addr_Dlg address(addresses, &contact, nullptr);
    ScopedModalResponder addressResponder([&](CDialog& d) {
        // The address dialog opens the unsigned keypad captioned "IP byte". There, 300 is clamped
        // to the byte's maximum of 255.
        if (d.TemplateId() == kNumKeyPadTemplates[NumKeyPadKind::UnsignedInteger]) {
            EXPECT_EQ(d.GetWindowText(), "IP byte");
            for (char k : std::string("300="))
                d.ClickDlgItem(KeyFor(k));
            return d.ModalResult();
        }
        EXPECT_TRUE(d.ClickDlgItem(210)); // the instrument's last byte
        d.ClickDlgItem(IDOK);
        return d.ModalResult();
    });
    EXPECT_EQ(address.DoModal(), IDOK);
    // Only the byte edited through key 210 changes, to 0xFF; the other three bytes of addresses[0]
    // keep their values.
    EXPECT_EQ(addresses[0], 0xFF00007Fu);
}

// The colour at the centre-left of a control, inside its frame and clear of its caption.
QRgb FaceOf(const QImage& picture, CDialog& d, int id)
{
    // Samples 4 pixels in from the left edge at the vertical centre. That point is inside the
    // frame and clear of the caption, which is usually centred.
    const QRect r = d.GetDlgItem(id)->Widget()->geometry();
    return picture.pixel(r.left() + 4, r.center().y());
}

// Renders every kind, plus the frequency kind with a band selected, in both languages and both
// layouts. It checks the face colours of the display, range, digit 7 and Cancel controls, and
// saves each picture.
TEST_F(NumKeyPadTest, PicturesOfEveryKindInBothLanguagesAndLayouts)
{
    struct Look {
        int kind;
        int32_t selection;
        const char* name;
        double minimum, maximum, current;
    } const looks[] = {
        {0, kBandSelectionNone, "signed", -100, 100, -35},
        {1, kBandSelectionNone, "unsigned", 1, 511, 16},
        {2, kBandSelectionNone, "decimal", 0, 30, 12.5},
        {3, kBandSelectionNone, "frequency", 9, 6000, 2412.5},
        {3, RowOf(3), "frequency_band", 9, 6000, 1842.5},
    };
    for (int embedded : {0, 1}) {
        // A layout offset of -1 selects the embedded templates, each numbered one below its
        // desktop counterpart, as the template check inside the responder expects.
        g_layoutOffset = -embedded;
        // The embedded layout uses larger fonts.
        if (embedded)
            CreateUiFonts(25, 8);
        for (uint8_t language : {0, 1}) {
            g_uiLanguage = language;
            for (const Look& look : looks) {
                g_bandSelection = look.selection;
                // Gives the band look a channel number to show.
                g_bandChannelOffset = 375;
                NumKeyPad_Dlg keypad(look.kind, language ? "输入数值" : "Enter a value", 0, 0, nullptr, look.minimum,
                                     look.maximum, look.current);
                ScopedModalResponder responder([&](CDialog& d) {
                    EXPECT_EQ(d.TemplateId(), kNumKeyPadTemplates[look.kind] - embedded);
                    const QImage picture = GrabImage(d.Widget());
                    EXPECT_EQ(picture.size(), d.Widget()->size());
                    EXPECT_EQ(FaceOf(picture, d, kNumKeyPadDisplayId), qRgb(255, 255, 255)) << look.name;
                    EXPECT_EQ(FaceOf(picture, d, kNumKeyPadRangeId), qRgb(0, 60, 100)) << look.name;
                    // With a band selected the digit keys are disabled and drawn grey instead of
                    // yellow.
                    EXPECT_EQ(FaceOf(picture, d, kNumKeyPadFirstDigitId + 7),
                              look.selection == kBandSelectionNone ? qRgb(255, 255, 0) : qRgb(232, 232, 232))
                        << look.name;
                    EXPECT_EQ(FaceOf(picture, d, IDCANCEL), qRgb(0, 255, 255)) << look.name;
                    SavePicture(picture, std::string("keypad_") + look.name + (language ? "_zh" : "_en") +
                                             (embedded ? "_embedded" : "_desktop"));
                    return IDCANCEL;
                });
                keypad.DoModal();
            }
        }
    }
    // Restores the default fonts. UiTest::SetUp only creates fonts when none exist, so later tests
    // would otherwise keep the embedded sizes.
    CreateUiFonts(17, 7);
}

} // namespace
