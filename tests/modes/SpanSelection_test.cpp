// The span list of the spectrum analyser's key 115: texts and enabling from the
// instrument's span table, the span-mode rules of a table choice, the span-mode toggle,
// the effective span and the wide-band and narrow-band switches.
#include <functional>
#include <string>
#include <vector>

#include "core/CommandCode.h"
#include "core/WindowMessages.h"
#include "modes/spectrum/SpanSelection.h"
#include "tests/modes/SpanaSupport.h"
#include "ui/NumKeyPad_Dlg.h"

namespace {

// The same bit 31 in two different words: the narrow-band flag goes in settings word 3, the
// span-differs flag in S3.
constexpr uint32_t kNarrowBandBit = 1u << 31;
constexpr uint32_t kSpanDiffersBit = 1u << 31;

struct ListView {
    std::string title;
    std::vector<std::string> texts; // the shown keys, "" for hidden ones
    std::vector<bool> enabled;
    // Stays -1 unless the list was read; otherwise the item count minus the trailing highlighted
    // items, e.g. 18 - 4 = 14 in the span-table test.
    int highlightedFrom = -1;
};

class SpanListTest : public SpanaTest {
protected:
    // The setup area read as 32-bit words: S0 holds the span index in its low bits and the span
    // mode in bits 6-8, and S3 is the word 12 bytes further on.
    uint32_t S0() const { return packet.U32(DspCommandPacket::kSetupOffset); }
    uint32_t S3() const { return packet.U32(DspCommandPacket::kSetupOffset + 12); }
    void SetS0(uint32_t v) { packet.SetU32(DspCommandPacket::kSetupOffset, v); }
    void SetS3(uint32_t v) { packet.SetU32(DspCommandPacket::kSetupOffset + 12, v); }

    // Presses key 115; the list is read and then answered by clicking `item` (-1: Cancel),
    // a keypad that follows gets `keypadDigits` and OK.
    int Press(int item, ListView* view = nullptr, const std::string& keypadDigits = "")
    {
        ScopedModalResponder responder([&](CDialog& d) {
            // The keypad is matched first so that the list cast below only sees lists; its title
            // is checked on every entry.
            if (auto* keypad = dynamic_cast<NumKeyPad_Dlg*>(&d)) {
                EXPECT_EQ(keypad->GetWindowText(), "Enter effective span in MHz");
                for (char c : keypadDigits)
                    keypad->ClickDlgItem(kNumKeyPadFirstDigitId + (c - '0'));
                keypad->ClickDlgItem(IDOK);
                return d.ModalResult();
            }
            // A reference dynamic_cast throws std::bad_cast when the dialog is neither a keypad
            // nor a list.
            auto& list = dynamic_cast<Multi_SelectionDlg&>(d);
            if (view) {
                view->title = d.GetWindowText();
                // Every key of the page is read, so texts and enabled get m_keysPerPage entries;
                // keys past the item count count as hidden and disabled.
                for (int k = 0; k < list.m_keysPerPage; ++k) {
                    CWnd* key = d.GetDlgItem(kSelectionFirstKeyId + k);
                    view->texts.push_back(k < list.m_itemCount ? key->GetWindowText() : "");
                    view->enabled.push_back(k < list.m_itemCount && key->IsWindowEnabled());
                }
                view->highlightedFrom = list.m_itemCount - list.m_trailingHighlight;
            }
            d.ClickDlgItem(item < 0 ? IDCANCEL : kSelectionFirstKeyId + item);
            // A negative result means the click left the dialog open, which is reported as Cancel.
            return d.ModalResult() < 0 ? IDCANCEL : d.ModalResult();
        });
        std::string caption;
        // The mode's return value is what the tests compare: 3 for a restart and 0 when nothing
        // restarts.
        return mode->OnSoftKey9(caption);
    }
};

TEST_F(SpanListTest, ChoicesFollowTheSpanTable)
{
    // As the expected texts show, the last four entries are in 10 kHz steps: 100 shows as "1 MHz"
    // and 20 as "200 kHz".
    SetInstrumentTables({100, 50, 40, 20, 10, 5, 2, 1, 1, 1, 100, 20, 5, 1}, {10, 5, 4, 2, 1});
    // Span index 3 with mode bits 0, which the toggle key shows as full band.
    SetS0(3);
    ListView view;
    EXPECT_EQ(Press(-1, &view), 0);
    EXPECT_EQ(view.title, "Select a span");
    const std::vector<std::string> expected = {
        "100 MHz", "50 MHz", "40 MHz", "20 MHz", "10 MHz", "5 MHz", "2 MHz", "1 MHz", "1 MHz", "1 MHz",
        "1 MHz", "200 kHz", "50 kHz", "10 kHz", "Toggle span mode\nCM: Full-band", "Numerical entry",
        "> 100 MHz\nSweeping mode", "< 100 kHz\nNarrow band mode", "", ""};
    EXPECT_EQ(view.texts, expected);
    // The 18 shown keys are enabled except numerical entry at 15; the two hidden keys are
    // disabled.
    std::vector<bool> enabled(18, true);
    enabled[15] = false;
    enabled.resize(20, false);
    EXPECT_EQ(view.enabled, enabled);
    EXPECT_EQ(view.highlightedFrom, 14) << "the four extra choices stand out";
    EXPECT_EQ(S0(), 3u) << "Cancel changes nothing";
}

TEST_F(SpanListTest, NarrowBandOffersOnlyTheKiloHertzSpans)
{
    // In narrow band only the kHz spans from index 10 are enabled, apart from key 15.
    packet.SetSettingsWord(3, kNarrowBandBit);
    SetS0(12);
    ListView view;
    Press(-1, &view);
    EXPECT_EQ(view.texts[16], "> 50 kHz\nNormal wide band mode");
    EXPECT_EQ(view.texts[17], "") << "the narrow-band choice is not offered";
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(view.enabled[size_t(i)], i >= 10 && i != 15) << i;
}

TEST_F(SpanListTest, SmallSpansCanBeDisabled)
{
    ScopedModalResponder responder([](CDialog& d) {
        for (int i = 0; i < 17; ++i)
            EXPECT_EQ(d.GetDlgItem(kSelectionFirstKeyId + i)->IsWindowEnabled(), i < 11 || i == 14 || i == 16) << i;
        EXPECT_FALSE(d.GetDlgItem(kSelectionFirstKeyId + 17)->IsWindowVisible()) << "one extra choice less";
        d.ClickDlgItem(IDCANCEL);
        return IDCANCEL;
    });
    SetS0(1);
    EXPECT_EQ(SelectSpan(packet, &window, 3, 3), 0);
}

// A table choice restarts with the span index; the span mode stays when bits 6 and 7
// are set and bit 8 is clear, else it becomes full band for the two widest spans and
// half band for the others.
TEST_F(SpanListTest, TableChoiceSetsTheSpanMode)
{
    // For example, 0b111 with choice 5: bit 8 is set, so the mode is not kept, and span 5 is not
    // one of the two widest, so it becomes half band 0b001.
    struct Case {
        uint32_t modeBits; // s0 bits 6-8 before
        int choice;
        uint32_t modeAfter;
    } const cases[] = {
        {0b011, 5, 0b011}, {0b011, 0, 0b011}, {0b111, 5, 0b001}, {0b111, 1, 0b000},
        {0b001, 0, 0b000}, {0b000, 2, 0b001}, {0b101, 13, 0b001}, {0b100, 1, 0b000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.modeBits << " " << c.choice);
        // Bits outside the index and mode fields (29, 31 and 9-11) must come through unchanged.
        const uint32_t others = 0xA0000000u | (7u << 9);
        SetS0(others | (c.modeBits << 6) | 4);
        // After a table choice the span-differs bit is cleared and the low value 0x55 is left as
        // it was.
        SetS3(kSpanDiffersBit | 0x55);
        EXPECT_EQ(Press(c.choice), 3);
        EXPECT_EQ(S0(), others | (c.modeAfter << 6) | uint32_t(c.choice));
        EXPECT_EQ(S3(), 0x55u) << "a table span is the table's value";
    }
    SetS0(4 | (1u << 6));
    EXPECT_EQ(Press(4), 3) << "the same span again still restarts";
    EXPECT_EQ(S0(), 4 | (1u << 6));
}

TEST_F(SpanListTest, SpanModeChoiceTogglesOrEntersTheEffectiveSpan)
{
    ListView half;
    SetS0(2 | (1u << 6));
    EXPECT_EQ(Press(14, &half), 3);
    EXPECT_EQ(half.texts[14], "Toggle span mode\nCM: Half-band");
    EXPECT_EQ(S0(), 2u);

    // Span index 0: the effective span, E x 2 + 80 percent; 43 only when it changes.
    SetS0(0);
    packet.SetSettingsWord(4, 5u << 18);
    ListView effective;
    EXPECT_EQ(Press(14, &effective, "96"), 0);
    EXPECT_EQ(effective.texts[14], "Effective span ctrl\nCV: 90%");
    EXPECT_TRUE(effective.enabled[14]);
    EXPECT_EQ(packet.Byte(1), CommandCode::kEffectiveSpan);
    EXPECT_EQ(packet.Argument(), 8u);
    // The command byte is cleared so that the next press shows whether anything was sent.
    packet.SetByte(1, 0);
    EXPECT_EQ(Press(14, nullptr, "90"), 0);
    EXPECT_EQ(packet.Byte(1), 0) << "the same effective span sends nothing";
    EXPECT_EQ(Press(14, nullptr, "85"), 0);
    EXPECT_EQ(packet.Argument(), 2u) << "(85 - 80) / 2 rounds down";

    // A span that differs from the table has no effective span.
    packet.SetByte(1, 0);
    // With the differs bit the key reads "NA" and is disabled, and clicking it leaves S0 as it
    // was.
    SetS3(kSpanDiffersBit);
    ListView na;
    EXPECT_EQ(Press(14, &na), 0);
    EXPECT_EQ(na.texts[14], "NA");
    EXPECT_FALSE(na.enabled[14]);
    EXPECT_EQ(S0(), 0u);
}

TEST_F(SpanListTest, WideAndNarrowBandSwitches)
{
    SetS0(3);
    // In wide band, choice 16 only posts the wide-span message to the window and sends no command.
    EXPECT_EQ(Press(16), 0);
    EXPECT_EQ(window.messages, std::vector<unsigned>{WindowMessage::MSG_TOGGLE_WIDE_SPAN});
    EXPECT_EQ(packet.Byte(1), 0);

    EXPECT_EQ(Press(17), 0);
    EXPECT_EQ(packet.Byte(1), CommandCode::kAdcClock);
    EXPECT_EQ(packet.Argument(), 31u);

    packet.SetByte(1, 0);
    // In narrow band, choice 16 leaves narrow band by sending ADC clock 28 instead of posting a
    // message, and the span index stays.
    packet.SetSettingsWord(3, kNarrowBandBit);
    SetS0(11);
    EXPECT_EQ(Press(16), 0);
    EXPECT_EQ(packet.Byte(1), CommandCode::kAdcClock);
    EXPECT_EQ(packet.Argument(), 28u);
    EXPECT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(S0(), 11u);
}

TEST_F(SpanListTest, BandwidthListTogglesOnlyMaskedSpans)
{
    // With mask 15, a click on the current span's key toggles bit 6 and keeps the index (12 stays
    // 12 and gains half band); with mask 0 the same click returns 0; another span replaces the
    // index and clears bits 6-8 but keeps bit 9.
    struct Case {
        uint32_t word, mask;
        int choice;
        int result;
        uint32_t after;
        const char* currentText;
    } const cases[] = {
        {3 | (1u << 6), 15, 3, 3, 3, "20 MHz, Toggle span mode\nCM: Half-band"},
        {3, 0, 3, 0, 3, "20 MHz"},
        {2 | (7u << 6) | (1u << 9), 0, 5, 3, 5 | (1u << 9), "40 MHz"},
        {12, 15, 9, 3, 12 | (1u << 6), "1 MHz, Toggle span mode\nCM: Full-band"}, // index limited to 9
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.currentText);
        uint32_t word = c.word;
        ScopedModalResponder responder([&](CDialog& d) {
            EXPECT_EQ(d.GetWindowText(), "Select a span");
            // The current span's key is the low four bits of the word capped at 9, so index 12 is
            // shown on key 9.
            EXPECT_EQ(d.GetDlgItem(kSelectionFirstKeyId + int(std::min(c.word & 0xF, 9u)))->GetWindowText(),
                      c.currentText);
            d.ClickDlgItem(kSelectionFirstKeyId + c.choice);
            return d.ModalResult();
        });
        EXPECT_EQ(SelectBandwidthMHz(word, c.mask), c.result);
        EXPECT_EQ(word, c.after);
    }
}
} // namespace
