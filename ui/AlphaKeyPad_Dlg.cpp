/*
 * A modal keypad that builds a short text from key presses. OnCommand turns a key's control id
 * into a character through KeyCharacter and appends it, or handles BACK and CLR, and ShowText puts
 * the buffer into the display control after each change. The buffer holds at most m_maxLength
 * characters plus its terminator, and the caller reads it through Text() once the dialog has
 * closed.
 */
#include "ui/AlphaKeyPad_Dlg.h"

#include "resources/DialogTemplates.h"
#include "resources/StringTable.h"
#include "ui/DialogFit.h"
#include "ui/UiFonts.h"

namespace {

// The character of a character key; 0 for the other keys.
char KeyCharacter(int controlId)
{
    // Ids 262 to 287 give 'A' to 'Z', so 264 gives 'C'; 288 to 297 give the digits.
    if (controlId >= kAlphaFirstKeyId && controlId < kAlphaFirstKeyId + 26)
        return char('A' + controlId - kAlphaFirstKeyId);
    if (controlId >= kAlphaFirstDigitId && controlId < kAlphaFirstDigitId + 10)
        return char('0' + controlId - kAlphaFirstDigitId);
    if (controlId == kAlphaMinusId)
        return '-';
    if (controlId == kAlphaAtId)
        return '@';
    return 0;
}

} // namespace

// A nonzero singleCharacter limits the text to one character, else to kAlphaMaxLength.
AlphaKeyPad_Dlg::AlphaKeyPad_Dlg(std::string title, uint8_t singleCharacter, CWnd* parent)
    : CDialog(LayoutTemplate(kAlphaDesktopTemplate), parent),
      m_title(std::move(title)),
      m_maxLength(singleCharacter ? 1 : kAlphaMaxLength)
{
}

void AlphaKeyPad_Dlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, kAlphaDisplayId, m_display);
    for (int i = 0; i < 40; ++i)
        DDX_Control(dx, kAlphaFirstKeyId + i, m_keys[i]);
    DDX_Control(dx, IDOK, m_keys[40]);
    DDX_Control(dx, IDCANCEL, m_keys[41]);
}

BOOL AlphaKeyPad_Dlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The first 38 keys carry characters; BACK, CLR, OK and Cancel get the control face.
    for (int i = 0; i < 38; ++i)
        ApplyStandardKeyColours(m_keys[i], kKeyFaceYellow);
    for (int i = 38; i < 42; ++i)
        ApplyStandardKeyColours(m_keys[i], kKeyFaceCyan);
    m_keys[38].SetWindowText(LoadUiString(StringId::Back));
    m_keys[39].SetWindowText(LoadUiString(StringId::Clear));
    m_keys[40].SetWindowText(LoadUiString(StringId::Ok));
    m_keys[41].SetWindowText(LoadUiString(StringId::Cancel));
    m_display.SetFont(&g_uiFonts[0]);
    SetWindowText(UiText(m_title));
    FitDialogToScreen(*this);
    return true;
}

void AlphaKeyPad_Dlg::ShowText()
{
    // Writing the terminator at m_length is what drops the characters BACK and CLR removed; the
    // bytes past it stay in the buffer.
    m_text[m_length] = 0;
    m_display.SetWindowText(m_text);
}

BOOL AlphaKeyPad_Dlg::OnCommand(int controlId)
{
    // A character key on a full text is consumed without changing it.
    if (const char c = KeyCharacter(controlId)) {
        if (m_length < m_maxLength) {
            m_text[m_length++] = c;
            ShowText();
        }
        return true;
    }
    if (controlId == kAlphaBackId) {
        if (m_length > 0) {
            --m_length;
            ShowText();
        }
        return true;
    }
    if (controlId == kAlphaClearId) {
        m_length = 0;
        ShowText();
        return true;
    }
    return CDialog::OnCommand(controlId);
}
