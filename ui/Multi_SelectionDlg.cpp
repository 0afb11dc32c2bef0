/*
 * Presents a list of strings as keys, a page at a time, and returns either one chosen index or a
 * set of toggled items. The constructor fixes the page size from the template and decodes the
 * preselection. OnInitDialog lays out every page once to measure the caption growth the keys need,
 * then returns to page 0. ShowPage captions, enables and hides the keys of m_page, then recolours
 * them. With single choice an item key writes its index to *m_result and ends with IDOK; with
 * multiple choice it flips the item's bit in m_selectionMask, and Cancel ends with IDOK once any
 * toggle happened.
 */
#include "ui/Multi_SelectionDlg.h"

#include <algorithm>

#include "resources/DialogTemplates.h"
#include "ui/DialogFit.h"
#include "resources/StringTable.h"
#include "ui/UiFonts.h"

namespace {

int KeysPerPage(int templateId)
{
    // Any template other than the 50- and 20-key ones is taken as the 10-key layout.
    if (templateId == kSelection50Keys)
        return 50;
    if (templateId == kSelection20Keys)
        return 20;
    return 10;
}

} // namespace

Multi_SelectionDlg::Multi_SelectionDlg(int itemCount, const std::string* items, int* result, std::string title,
                                       CWnd* parent, const uint16_t* enabledItems, int templateId,
                                       uint8_t multipleChoice, int preselection)
    : CDialog(LayoutTemplate(templateId), parent),
      m_items(items),
      m_itemCount(items ? std::max(itemCount, 0) : 0),
      m_keysPerPage(KeysPerPage(templateId)),
      m_result(result),
      m_title(std::move(title)),
      m_enabledItems(enabledItems),
      m_multipleChoice(multipleChoice)
{
    // A negative preselection becomes a 1-based choice: -3 makes m_currentChoice 3, which
    // highlights item 2. A positive one is capped at the item count.
    if (preselection < 0)
        m_currentChoice = -preselection;
    else
        m_trailingHighlight = std::min(preselection, m_itemCount);
}

void Multi_SelectionDlg::DoDataExchange(CDataExchange* dx)
{
    for (int k = 0; k < m_keysPerPage; ++k)
        DDX_Control(dx, kSelectionFirstKeyId + k, m_keys[k]);
    // Cancel is the slot right after the page's item keys, m_keys[50] on the 50-key template.
    DDX_Control(dx, IDCANCEL, CancelKey());
    DDX_Control(dx, kSelectionPrevId, m_prev);
    DDX_Control(dx, kSelectionNextId, m_next);
}

BOOL Multi_SelectionDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    for (int k = 0; k < m_keysPerPage; ++k) {
        ApplyStandardKeyColours(m_keys[k], kKeyFaceYellow);
        m_keys[k].SetFont(&g_uiFonts[0]);
    }
    ApplyStandardKeyColours(CancelKey(), kKeyFaceCyan);
    CancelKey().SetWindowText(LoadUiString(StringId::Cancel));
    ApplyStandardKeyColours(m_prev, kKeyFaceCyan);
    ApplyStandardKeyColours(m_next, kKeyFaceCyan);
    m_prev.SetWindowText(LoadUiString(StringId::PrevPage));
    m_next.SetWindowText(LoadUiString(StringId::NextPage));
    // A title or item given as the English text of the string table shows in the
    // operator's language.
    SetWindowText(UiText(m_title));
    // The keys take the size that the longest caption of any page needs, so that paging
    // never shows a cut caption.
    DialogGrowth growth;
    // The page count is rounded up and is at least one: 23 items on 10 keys give 3 pages, and 0
    // items give 1.
    const int pages = std::max(1, (m_itemCount + m_keysPerPage - 1) / m_keysPerPage);
    for (m_page = 0; m_page < pages; ++m_page) {
        ShowPage();
        growth.Merge(GrowthForCaptions(*this));
    }
    // Cancel turns into Done/OK after the first toggle, so that caption is measured too.
    if (m_multipleChoice) {
        CancelKey().SetWindowText(LoadUiString(StringId::DoneOk));
        growth.Merge(GrowthForCaptions(*this));
        CancelKey().SetWindowText(LoadUiString(StringId::Cancel));
    }
    // The measuring loop left m_page past the last page, so the first page is shown again before
    // fitting.
    m_page = 0;
    ShowPage();
    FitDialogToScreen(*this, growth);
    return true;
}

bool Multi_SelectionDlg::IsEnabled(int item) const
{
    if (!m_enabledItems)
        return true;
    // There is no range check here; item 21 reads bit 5 of word 1, and ShowPage calls this only
    // for items below m_itemCount.
    return (m_enabledItems[item / 16] >> (item % 16)) & 1;
}

bool Multi_SelectionDlg::IsSelected(int item) const
{
    if (item < 0 || item >= kSelectionMaskBits)
        return false;
    return (m_selectionMask[item / 32] >> (item % 32)) & 1;
}

bool Multi_SelectionDlg::IsHighlighted(int item) const
{
    // Trailing highlights apply only when the list fits one page: 7 items with 2 trailing
    // highlight items 5 and 6. Otherwise only a current choice within the first page's key count
    // is highlighted.
    if (m_trailingHighlight >= 1 && m_itemCount <= m_keysPerPage)
        return item >= m_itemCount - m_trailingHighlight;
    return m_currentChoice > 0 && m_currentChoice <= m_keysPerPage && item == m_currentChoice - 1;
}

// Each key's face follows the item it shows now, so that a highlight or a toggled
// selection never stays on a key that shows another item after paging.
void Multi_SelectionDlg::ColourPageKeys()
{
    const int first = m_page * m_keysPerPage;
    for (int k = 0; k < m_keysPerPage; ++k) {
        const int item = first + k;
        const bool cyan = item < m_itemCount && (IsHighlighted(item) || IsSelected(item));
        ApplyStandardKeyColours(m_keys[k], cyan ? kKeyFaceCyan : kKeyFaceYellow);
    }
}

void Multi_SelectionDlg::ShowPage()
{
    // All keys are shown first because a previous page may have hidden some.
    for (int k = 0; k < m_keysPerPage; ++k)
        m_keys[k].ShowWindow(SW_SHOW);
    if (m_itemCount > m_keysPerPage) {
        const int first = m_page * m_keysPerPage;
        const int shown = std::min(m_itemCount - first, m_keysPerPage);
        for (int k = 0; k < shown; ++k) {
            m_keys[k].SetWindowText(UiText(m_items[first + k]));
            // Each key is enabled first, so a key disabled for the previous page's item is not
            // left disabled.
            m_keys[k].EnableWindow(true);
            if (!IsEnabled(first + k))
                m_keys[k].EnableWindow(false);
        }
        // On the last page the unused keys are hidden: with 23 items on 10 keys, m_page 2 shows 3
        // keys and hides 7.
        for (int k = std::max(shown, 0); k < m_keysPerPage; ++k) {
            m_keys[k].SetWindowText(LoadUiString(StringId::NotAvailable));
            m_keys[k].ShowWindow(SW_HIDE);
        }
        m_prev.ShowWindow(m_page == 0 ? SW_HIDE : SW_SHOW);
        // Next shows only while items remain past this page.
        m_next.ShowWindow(first + m_keysPerPage < m_itemCount ? SW_SHOW : SW_HIDE);
    } else {
        for (int k = 0; k < m_keysPerPage; ++k) {
            if (k < m_itemCount) {
                m_keys[k].SetWindowText(UiText(m_items[k]));
                m_keys[k].EnableWindow(IsEnabled(k));
            } else {
                m_keys[k].ShowWindow(SW_HIDE);
            }
        }
        m_prev.ShowWindow(SW_HIDE);
        m_next.ShowWindow(SW_HIDE);
    }
    ColourPageKeys();
}

BOOL Multi_SelectionDlg::OnCommand(int controlId)
{
    const int k = controlId - kSelectionFirstKeyId;
    if (k >= 0 && k < m_keysPerPage) {
        const int index = m_page * m_keysPerPage + k;
        // Keys past the end of the list do nothing.
        if (index >= m_itemCount)
            return true;
        if (!m_multipleChoice) {
            if (m_result)
                *m_result = index;
            EndDialog(IDOK);
            return true;
        }
        // Items past the 256-bit mask cannot be toggled.
        if (index >= kSelectionMaskBits)
            return true;
        m_selectionMask[index / 32] ^= 1u << (index % 32);
        ApplyStandardKeyColours(m_keys[k], IsSelected(index) ? kKeyFaceCyan : kKeyFaceYellow);
        // m_toggles counts presses, not selected items. Once any item was toggled, Cancel stays
        // Done/OK and ends with IDOK even if every toggle was undone.
        if (++m_toggles == 1)
            CancelKey().SetWindowText(LoadUiString(StringId::DoneOk));
        return true;
    }
    if (controlId == kSelectionPrevId) {
        if (m_page > 0) {
            --m_page;
            ShowPage();
        }
        return true;
    }
    if (controlId == kSelectionNextId) {
        if ((m_page + 1) * m_keysPerPage < m_itemCount) {
            ++m_page;
            ShowPage();
        }
        return true;
    }
    if (controlId == IDCANCEL) {
        EndDialog(m_multipleChoice && m_toggles > 0 ? IDOK : IDCANCEL);
        return true;
    }
    return CDialog::OnCommand(controlId);
}
