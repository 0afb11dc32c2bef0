#pragma once
// The modal "Make a selection" list: items as keys in pages of 50, 20 or 10, with
// Prev/Next paging, disabled items, the current choice highlighted, and either a single
// choice or toggling of several items.
#include <cstdint>
#include <string>

#include "platform/gui/Dialog.h"
#include "ui/ColorButton.h"

// Templates (desktop ids) and control ids.
constexpr int kSelection50Keys = 201;
constexpr int kSelection20Keys = 203;
constexpr int kSelection10Keys = 205;
constexpr int kSelectionFirstKeyId = 206;
constexpr int kSelectionPrevId = 2624;
constexpr int kSelectionNextId = 2620;
// The selection mask's reach: longer lists are not offered for multiple choice.
constexpr int kSelectionMaskBits = 256;

class Multi_SelectionDlg : public CDialog {
public:
    // preselection < 0: item -preselection - 1 is the current choice; >= 0: that many
    // trailing items are highlighted when the whole list fits on one page.
    // enabledItems: bit i % 16 of word i / 16 enables item i; null enables all.
    Multi_SelectionDlg(int itemCount, const std::string* items, int* result, std::string title, CWnd* parent,
                       const uint16_t* enabledItems, int templateId, uint8_t multipleChoice, int preselection);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(int controlId) override;

    bool IsSelected(int item) const;

    uint32_t m_selectionMask[8] = {};
    const std::string* m_items;
    int m_itemCount;
    int m_page = 0;
    int m_keysPerPage;
    int* m_result;
    std::string m_title;
    CColorButton m_keys[51]; // item keys, then Cancel
    CColorButton m_prev, m_next;
    const uint16_t* m_enabledItems;
    int m_toggles = 0;
    int m_trailingHighlight = 0;
    int m_currentChoice = 0; // 1-based, 0 = none
    uint8_t m_multipleChoice;

private:
    void ShowPage();
    void ColourPageKeys();
    bool IsEnabled(int item) const;
    bool IsHighlighted(int item) const;
    CColorButton& CancelKey() { return m_keys[m_keysPerPage]; }
};
