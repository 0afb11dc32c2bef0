/*
 * Tests the alphanumeric keypad dialog by running its modal loop while a ScopedModalResponder
 * clicks keys by id. Each case then compares the dialog's text and its display, the colours and
 * font of the keys, and the template taken for the embedded layout.
 */
#include "tests/ui/UiTestSupport.h"

#include <string>

#include "ui/AlphaKeyPad_Dlg.h"

namespace {

class AlphaKeyPadTest : public UiTest {};

// Letters and digits are offsets from the first id of their run: 'C' gives kAlphaFirstKeyId + 2.
// Any character not matched falls through to CLR.
int KeyFor(char c)
{
    if (c >= 'A' && c <= 'Z')
        return kAlphaFirstKeyId + (c - 'A');
    if (c >= '0' && c <= '9')
        return kAlphaFirstDigitId + (c - '0');
    if (c == '-')
        return kAlphaMinusId;
    if (c == '@')
        return kAlphaAtId;
    if (c == '<')
        return kAlphaBackId;
    return kAlphaClearId; // '#'
}

// Types the keys ('<' BACK, '#' CLR), then OK; returns the dialog's text and the display.
std::pair<std::string, std::string> Type(const std::string& keys, uint8_t single)
{
    AlphaKeyPad_Dlg dialog("Enter File Name", single, nullptr);
    std::string display;
    // The responder runs inside DoModal and reads the display before OK closes the dialog.
    ScopedModalResponder responder([&](CDialog& d) {
        for (char c : keys)
            EXPECT_TRUE(d.ClickDlgItem(KeyFor(c)));
        display = d.GetDlgItem(kAlphaDisplayId)->GetWindowText();
        d.ClickDlgItem(IDOK);
        return d.ModalResult();
    });
    // Text() is read after DoModal returns, so it shows what OK kept.
    EXPECT_EQ(dialog.DoModal(), IDOK);
    return {dialog.Text(), display};
}

TEST_F(AlphaKeyPadTest, KeysEditTheText)
{
    struct Case {
        std::string keys;
        uint8_t single;
        std::string text;
    } const cases[] = {
        {"AZ09-@", 0, "AZ09-@"},
        {"AB<C", 0, "AC"},
        {"<", 0, ""},          // BACK on an empty entry does nothing
        {"ABC#", 0, ""},       // CLR empties
        {"ABC#D", 0, "D"},
        {"AB", 1, "A"},        // single character: the second is ignored
        {"AB<B", 1, "B"},      // BACK makes room again
        {std::string(31, 'Q'), 0, std::string(30, 'Q')}, // the 31st is ignored
    };
    // Each case builds a fresh dialog in Type, so no text carries over between cases.
    for (const auto& c : cases) {
        const auto [text, display] = Type(c.keys, c.single);
        EXPECT_EQ(text, c.text) << c.keys;
        EXPECT_EQ(display, c.text) << c.keys;
    }
}

TEST_F(AlphaKeyPadTest, CancelAndTheLook)
{
    AlphaKeyPad_Dlg dialog("Enter File Name", 0, nullptr);
    ScopedModalResponder responder([](CDialog& d) {
        EXPECT_EQ(d.GetWindowText(), "Enter File Name");
        // Every id in this range must show yellow.
        for (int id = 262; id <= 299; ++id)
            EXPECT_TRUE(IsYellow(d, id)) << id;
        for (int id : {kAlphaBackId, kAlphaClearId, IDOK, IDCANCEL})
            EXPECT_TRUE(IsCyan(d, id)) << id;
        EXPECT_EQ(d.GetDlgItem(kAlphaDisplayId)->GetFont(), &g_uiFonts[0]);
        // A null KeyOf means the display is not treated as a key.
        EXPECT_EQ(KeyOf(d, kAlphaDisplayId), nullptr) << "the display is a plain button";
        for (char c : std::string("VKA-01"))
            d.ClickDlgItem(KeyFor(c));
        SavePicture(GrabImage(d.Widget()), "alpha_keypad");
        d.ClickDlgItem(IDCANCEL);
        return d.ModalResult();
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST_F(AlphaKeyPadTest, EmbeddedLayoutPicture)
{
    g_layoutOffset = -1;
    CreateUiFonts(25, 8);
    AlphaKeyPad_Dlg dialog("Enter File Name", 0, nullptr);
    ScopedModalResponder responder([](CDialog& d) {
        EXPECT_EQ(d.TemplateId(), kAlphaDesktopTemplate - 1);
        d.ClickDlgItem(kAlphaFirstKeyId);
        SavePicture(GrabImage(d.Widget()), "alpha_keypad_embedded");
        return 0;
    });
    dialog.DoModal();
    // The fonts are not among the registered resets, so the test makes them again at 17, 7 itself.
    CreateUiFonts(17, 7);
}

} // namespace
