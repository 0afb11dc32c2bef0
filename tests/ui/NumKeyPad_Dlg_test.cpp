#include "tests/ui/UiTestSupport.h"

#include <string>

#include "core/BandSelection.h"
#include "core/DeviceInfoBlock.h"
#include "platform/ByteOrder.h"
#include "ui/NumKeyPad_Dlg.h"

namespace {

constexpr int kStillOpen = -1;

class NumKeyPadTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        InitEutraBandTable();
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
        SetHighestFrequencyMhz(0);
        UiTest::TearDown();
    }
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
    ADD_FAILURE() << "no key for " << c;
    return 0;
}

struct Outcome {
    int answer = kStillOpen; // IDOK, or kStillOpen when the keys did not end the dialog
    std::string display;     // the entry display after the last key
};

// Opens the keypad, presses the keys and reports how it ended; a keypad still open after
// the keys is cancelled.
Outcome Press(NumKeyPad_Dlg& keypad, const std::string& keys)
{
    Outcome outcome;
    ScopedModalResponder responder([&](CDialog& d) {
        for (char c : keys)
            d.ClickDlgItem(KeyFor(c));
        outcome.display = d.GetDlgItem(kNumKeyPadDisplayId)->GetWindowText();
        outcome.answer = d.ModalResult();
        return outcome.answer == kStillOpen ? IDCANCEL : outcome.answer;
    });
    const int answer = keypad.DoModal();
    EXPECT_EQ(answer, outcome.answer == kStillOpen ? IDCANCEL : outcome.answer);
    return outcome;
}

TEST_F(NumKeyPadTest, WholeNumbersAreEditedAndClampedNeverRefused)
{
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
    };
    for (const auto& c : cases) {
        NumKeyPad_Dlg keypad(c.kind, "Value", 0, 0, nullptr, c.minimum, c.maximum, c.current);
        const Outcome outcome = Press(keypad, c.keys);
        const std::string what = "kind " + std::to_string(c.kind) + " keys " + c.keys;
        EXPECT_EQ(outcome.answer, c.answer) << what;
        EXPECT_EQ(outcome.display, c.display) << what;
        if (c.answer == IDOK) {
            EXPECT_EQ(c.kind == 0 ? int64_t(keypad.m_signedValue) : int64_t(keypad.m_value), c.value) << what;
        }
    }
}

} // namespace
