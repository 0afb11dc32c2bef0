/*
 * Runs the information dialog. It binds the keys its kind uses, colours and labels them in the
 * current language, and sets the message in its chosen font. It then fits the dialog to the screen
 * and turns the No key into an answer flag.
 */
#include "ui/Display_Dlg.h"

#include "resources/DialogTemplates.h"
#include "resources/StringTable.h"
#include "resources/UiGlobals.h"
#include "ui/DialogFit.h"
#include "ui/UiFonts.h"

HBRUSH WhiteTextOnCtlColor(CDC* dc, CWnd*, UINT)
{
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(255, 255, 255));
    return &g_backgroundBrush;
}

// Only the lowest bit of the font choice is kept, so 2 picks font 0 and 3 picks font 1.
Display_Dlg::Display_Dlg(std::string message, int kind, int fontChoice, CWnd* parent)
    : CDialog(LayoutTemplate(kind), parent),
      m_message(std::move(message)),
      m_templateId(kind + g_layoutOffset),
      m_fontIndex(uint8_t((fontChoice < 0 ? int(g_uiLanguage.load()) : fontChoice) & 1)),
      m_kind(kind)
{
}

void Display_Dlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, kDisplayTextId, m_text);
    if (m_kind == kDisplayYesNo) {
        DDX_Control(dx, IDOK, m_yes);
        DDX_Control(dx, kDisplayNoId, m_no);
    } else {
        // The message and large-text kinds bind their single key to the IDCANCEL id.
        DDX_Control(dx, IDCANCEL, m_ok);
    }
}

BOOL Display_Dlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(LoadUiString(StringId::Information));
    if (m_kind == kDisplayYesNo) {
        for (CColorButton* key : {&m_yes, &m_no}) {
            ApplyStandardKeyColours(*key, kKeyFaceYellow);
            key->SetFont(&g_uiFonts[g_uiLanguage & 1]);
        }
        m_yes.SetWindowText(LoadUiString(StringId::Yes));
        m_no.SetWindowText(LoadUiString(StringId::No));
    } else {
        ApplyStandardKeyColours(m_ok, kKeyFaceCyan);
        m_ok.SetFont(&g_uiFonts[g_uiLanguage & 1]);
        m_ok.SetWindowText(LoadUiString(StringId::Ok));
    }
    m_text.SetFont(&g_uiFonts[m_fontIndex]);
    m_text.SetWindowText(m_message);
    // Fitting comes last because the growth is measured from the captions and fonts set above.
    FitDialogToScreen(*this);
    return true;
}

BOOL Display_Dlg::OnCommand(int controlId)
{
    if (m_kind == kDisplayYesNo && controlId == kDisplayNoId) {
        // No also ends the dialog with IDOK, so the caller tells the answers apart by m_answerNo.
        // That flag stays 0 when Yes (IDOK) reaches the base handler.
        m_answerNo = 1;
        EndDialog(IDOK);
        return true;
    }
    return CDialog::OnCommand(controlId);
}

HBRUSH Display_Dlg::OnCtlColor(CDC* dc, CWnd* window, UINT ctlColor) { return WhiteTextOnCtlColor(dc, window, ctlColor); }
