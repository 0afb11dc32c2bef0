/*
 * Edits up to eight whole numbers through keys on the shared ten-key template. OnInitDialog
 * captions and enables the first Count() keys from the caller's arrays, hides the rest and makes
 * keys 8 and 9 Cancel and OK. An entry key runs RunIntegerKeypad with that entry's limits, and an
 * accepted, changed value goes straight into m_values and recaptions its key. OK and Cancel only
 * end the dialog, so values changed before Cancel are already in the caller's array.
 */
#include "ui/Multi_Entry_Dlg.h"

#include <algorithm>
#include <cstdio>

#include "resources/DialogTemplates.h"
#include "resources/StringTable.h"
#include "resources/UiGlobals.h"
#include "ui/DialogFit.h"
#include "ui/IntegerKeypad.h"
#include "ui/UiFonts.h"

namespace {

constexpr int kEntryTemplate = 205;
// Controls of the shared ten-key template that this dialog does not use.
constexpr int kUnusedControls[] = {IDCANCEL, 2620, 2624};

} // namespace

Multi_Entry_Dlg::Multi_Entry_Dlg(CWnd* parent) : CDialog(LayoutTemplate(kEntryTemplate), parent) {}

int Multi_Entry_Dlg::Count() const
{
    // With any array missing, no entry is shown or edited. Otherwise m_count is held to 0..8, so
    // 12 gives 8 and -1 gives 0.
    if (!m_values || !m_minima || !m_maxima || !m_labels || !m_units)
        return 0;
    return std::clamp(m_count, 0, kEntryMaxCount);
}

void Multi_Entry_Dlg::DoDataExchange(CDataExchange* dx)
{
    for (int i = 0; i < 10; ++i)
        DDX_Control(dx, kEntryFirstKeyId + i, m_keys[i]);
}

void Multi_Entry_Dlg::ShowEntry(int i)
{
    char text[256];
    std::snprintf(text, sizeof text, "%s: %d %s", m_labels[i].c_str(), int(m_values[i]), m_units[i].c_str());
    m_keys[i].SetWindowText(text);
}

BOOL Multi_Entry_Dlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    for (CColorButton& key : m_keys)
        ApplyStandardKeyColours(key, kKeyFaceYellow);
    SetWindowText(LoadUiString(StringId::MakeASelection));
    for (int id : kUnusedControls)
        if (CWnd* control = GetDlgItem(id))
            control->ShowWindow(SW_HIDE);
    const int count = Count();
    for (int i = 0; i < kEntryMaxCount; ++i) {
        if (i < count) {
            m_keys[i].SetFont(&g_uiFonts[g_uiLanguage & 1]);
            ShowEntry(i);
            if (m_disabledMask & (1u << i))
                m_keys[i].EnableWindow(false);
        } else {
            m_keys[i].ShowWindow(SW_HIDE);
        }
    }
    // Cancel and OK are m_keys[8] and m_keys[9]; the entry loop above reaches index 7 at most.
    CColorButton& cancel = m_keys[kEntryCancelId - kEntryFirstKeyId];
    CColorButton& ok = m_keys[kEntryOkId - kEntryFirstKeyId];
    cancel.SetWindowText(LoadUiString(StringId::Cancel));
    ok.SetWindowText(LoadUiString(StringId::Ok));
    for (CColorButton* key : {&cancel, &ok}) {
        key->SetFont(&g_uiFonts[0]);
        ApplyStandardKeyColours(*key, kKeyFaceCyan);
    }
    FitDialogToScreen(*this);
    return true;
}

BOOL Multi_Entry_Dlg::OnCommand(int controlId)
{
    const int i = controlId - kEntryFirstKeyId;
    // Count() is at most 8, so Cancel (i = 8) and OK (i = 9) never take this branch and reach the
    // checks below.
    if (i >= 0 && i < Count()) {
        IntegerKeypadRequest request;
        request.kind = 0;
        request.title = m_units[i];
        request.minimum = m_minima[i];
        request.maximum = m_maxima[i];
        request.start = m_values[i];
        request.parent = this;
        int64_t value = m_values[i];
        if (RunIntegerKeypad(request, &value) == IDOK && value != m_values[i]) {
            // A runner may return any int64_t, so the value is saturated to int32_t; keeping it
            // within the entry's minimum and maximum is left to the keypad.
            m_values[i] = int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
            ShowEntry(i);
        }
        return true;
    }
    if (controlId == kEntryOkId) {
        EndDialog(IDOK);
        return true;
    }
    if (controlId == kEntryCancelId) {
        EndDialog(IDCANCEL);
        return true;
    }
    return CDialog::OnCommand(controlId);
}
