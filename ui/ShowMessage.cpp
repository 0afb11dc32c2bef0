/*
 * Both helpers open a modal Display_Dlg, owned by the window given to SetMessageOwner, which stays
 * null until that is called.
 */
#include "ui/ShowMessage.h"

#include <string>

#include "resources/StringTable.h"
#include "ui/Display_Dlg.h"

namespace {

CWnd* g_messageOwner = nullptr;

} // namespace

void SetMessageOwner(CWnd* owner) { g_messageOwner = owner; }

int ShowMessage(std::string_view text, int stringId)
{
    std::string message = stringId != 0 ? LoadUiString(stringId) : std::string(text);
    Display_Dlg dialog(std::move(message), kDisplayMessage, -1, g_messageOwner);
    return dialog.DoModal();
}

bool AskYesNo(std::string_view question, CWnd* parent)
{
    Display_Dlg dialog(std::string(question), kDisplayYesNo, -1, parent ? parent : g_messageOwner);
    // Closing other than by OK counts as No, as does OK with m_answerNo nonzero.
    return dialog.DoModal() == IDOK && dialog.m_answerNo == 0;
}
