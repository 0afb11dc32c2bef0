/*
 * Checks the Display_Dlg dialog and its ShowMessage and AskYesNo helpers by running each dialog
 * modally under a ScopedModalResponder. The responder acts on the open dialog by clicking keys or
 * sending IDCANCEL, and its return value becomes the result of DoModal. The tests cover results
 * and the m_answerNo flag, key faces, the caption and text, font choice, template choice, and the
 * rendered colours. g_uiLanguage and g_layoutOffset are globals that the constructor reads, so
 * each test sets them before it builds the dialog.
 */
#include "tests/ui/UiTestSupport.h"

#include "resources/StringTable.h"
#include "ui/Display_Dlg.h"
#include "ui/ShowMessage.h"

namespace {

class DisplayDlgTest : public UiTest {};

// One row per press: the dialog kind, the key clicked (0 sends IDCANCEL instead), the DoModal
// result expected and the expected m_answerNo. Yes and No both give IDOK, so only m_answerNo tells
// No (1) apart from Yes (0). Closing gives IDCANCEL with m_answerNo 0.
struct Press {
    int kind;
    int key; // 0: close without a key
    int result;
    uint8_t answerNo;
} const kPresses[] = {
    {kDisplayYesNo, IDOK, IDOK, 0},           // Yes
    {kDisplayYesNo, kDisplayNoId, IDOK, 1},   // No
    {kDisplayYesNo, 0, IDCANCEL, 0},          // closed
    {kDisplayMessage, IDCANCEL, IDCANCEL, 0}, // the OK key
    {kDisplayLargeText, IDCANCEL, IDCANCEL, 0},
};

TEST_F(DisplayDlgTest, KeysAndClosingGiveTheirResultsAndAnswer)
{
    for (const Press& p : kPresses) {
        Display_Dlg dialog("Question?", p.kind, -1, nullptr);
        // Returning d.ModalResult() passes the result set by the click through as the value of
        // DoModal.
        ScopedModalResponder responder([&](CDialog& d) {
            if (p.key)
                EXPECT_TRUE(d.ClickDlgItem(p.key));
            else
                d.OnCommand(IDCANCEL); // Escape or the close box
            return d.ModalResult();
        });
        EXPECT_EQ(dialog.DoModal(), p.result) << p.kind << " key " << p.key;
        EXPECT_EQ(dialog.m_answerNo, p.answerNo) << p.kind << " key " << p.key;
    }
}

TEST_F(DisplayDlgTest, KeysCaptionAndFaces)
{
    // Lists the keys expected yellow and the keys expected cyan for each kind. The Yes/No keys are
    // yellow, and the single key of the other two kinds is cyan.
    struct Expect {
        int kind;
        std::vector<int> yellow, cyan;
    } const cases[] = {
        {kDisplayYesNo, {IDOK, kDisplayNoId}, {}},
        {kDisplayMessage, {}, {IDCANCEL}},
        {kDisplayLargeText, {}, {IDCANCEL}},
    };
    for (const auto& c : cases) {
        Display_Dlg dialog("Text", c.kind, -1, nullptr);
        ScopedModalResponder responder([&](CDialog& d) {
            // Every kind shares the caption "Information", and the text given to the constructor
            // appears in the kDisplayTextId control.
            EXPECT_EQ(d.GetWindowText(), "Information");
            EXPECT_EQ(d.GetDlgItem(kDisplayTextId)->GetWindowText(), "Text");
            for (int id : c.yellow)
                EXPECT_TRUE(IsYellow(d, id)) << c.kind << " " << id;
            for (int id : c.cyan)
                EXPECT_TRUE(IsCyan(d, id)) << c.kind << " " << id;
            return 0;
        });
        dialog.DoModal();
    }
}

TEST_F(DisplayDlgTest, FontChoiceFollowsTheLanguageOrForcesAFace)
{
    // A choice of -1 follows the language: language 0 gives face 0 and language 1 gives face 1.
    // Choice 0 forces face 0, and choices 1 and 3 both give face 1, whatever the language.
    struct Case {
        uint8_t language;
        int choice;
        int face;
    } const cases[] = {{0, -1, 0}, {1, -1, 1}, {1, 0, 0}, {0, 1, 1}, {0, 3, 1}};
    for (const auto& c : cases) {
        // Set before construction because m_fontIndex is checked straight after the constructor
        // returns.
        g_uiLanguage = c.language;
        Display_Dlg dialog("Text", kDisplayMessage, c.choice, nullptr);
        EXPECT_EQ(dialog.m_fontIndex, c.face);
        ScopedModalResponder responder([&](CDialog& d) {
            // The text control must hold the very font object in g_uiFonts, compared by address.
            EXPECT_EQ(d.GetDlgItem(kDisplayTextId)->GetFont(), &g_uiFonts[c.face]);
            return 0;
        });
        dialog.DoModal();
    }
}

TEST_F(DisplayDlgTest, EmbeddedBuildUsesTheEmbeddedTemplate)
{
    // With g_layoutOffset at -1 the constructor picks template 304 instead of the one the kind
    // names.
    g_layoutOffset = -1;
    Display_Dlg dialog("Text", kDisplayYesNo, -1, nullptr);
    EXPECT_EQ(dialog.m_templateId, 304);
    // Returning the loaded template id makes DoModal report which template was actually used.
    ScopedModalResponder responder([](CDialog& d) { return d.TemplateId(); });
    EXPECT_EQ(dialog.DoModal(), 304);
}

TEST_F(DisplayDlgTest, WhiteTextOnDarkBlue)
{
    for (int kind : {kDisplayMessage, kDisplayYesNo, kDisplayLargeText}) {
        // The large-text kind gets a three-line page, and the other kinds get one sentence.
        Display_Dlg dialog(kind == kDisplayLargeText ? "Line one of a long page\nLine two\nLine three"
                                                     : "Stop the current file processing?",
                           kind, -1, nullptr);
        ScopedModalResponder responder([&](CDialog& d) {
            const QImage picture = GrabImage(d.Widget());
            SavePicture(picture, "display_" + std::to_string(kind));
            int white = 0, blue = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x) {
                    // Only exact colour matches count, so anti-aliased edges of the glyphs are
                    // ignored. The threshold of 20 white pixels only asks that some text is drawn
                    // in pure white.
                    white += picture.pixel(x, y) == qRgb(255, 255, 255);
                    blue += picture.pixel(x, y) == qRgb(0, 60, 100);
                }
            EXPECT_GT(white, 20) << "white text";
            // More than half of all pixels must be the exact dark blue qRgb(0, 60, 100).
            EXPECT_GT(blue, picture.width() * picture.height() / 2) << "dark-blue background";
            return 0;
        });
        dialog.DoModal();
    }
}

TEST_F(DisplayDlgTest, ShowMessageTakesTheStringOfTheLanguageOrTheText)
{
    std::vector<std::string> shown;
    // One responder serves all three ShowMessage calls. Each call records the shown text and
    // closes with IDCANCEL, which ShowMessage returns.
    ScopedModalResponder responder([&](CDialog& d) {
        // ShowMessage always opens the message kind, whose value is also its template id.
        EXPECT_EQ(d.TemplateId(), kDisplayMessage);
        shown.push_back(d.GetDlgItem(kDisplayTextId)->GetWindowText());
        d.ClickDlgItem(IDCANCEL);
        return d.ModalResult();
    });
    EXPECT_EQ(ShowMessage("No files found"), IDCANCEL);
    // When a StringId is given, the text argument is ignored and the string table entry for the
    // current language is shown. Here that is English first, then language 1 after the switch.
    ShowMessage("ignored", StringId::NextPage);
    g_uiLanguage = 1;
    ShowMessage("ignored", StringId::NextPage);
    EXPECT_EQ(shown, (std::vector<std::string>{"No files found", "Next page", "下一页"}));
}

TEST_F(DisplayDlgTest, AskYesNoIsTrueOnlyForYes)
{
    // Key 0 stands for closing without a key.
    for (int key : {IDOK, kDisplayNoId, 0}) {
        ScopedModalResponder responder([&](CDialog& d) {
            if (key)
                d.ClickDlgItem(key);
            else
                d.OnCommand(IDCANCEL);
            return d.ModalResult();
        });
        // Only Yes gives true. No and closing both give false, even though No ends the dialog with
        // IDOK.
        EXPECT_EQ(AskYesNo("Stop?"), key == IDOK) << key;
    }
}

} // namespace
