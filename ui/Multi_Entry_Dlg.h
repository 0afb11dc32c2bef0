#pragma once
// Up to eight whole numbers edited in one dialog: each entry key shows "label: value
// unit" and opens the numeric keypad for its value. The caller fills the members, runs
// DoModal and, on IDOK, takes the values, which are edited in place.
#include <cstdint>
#include <string>

#include "platform/gui/Dialog.h"
#include "ui/ColorButton.h"

constexpr int kEntryFirstKeyId = 206;
constexpr int kEntryCancelId = 214;
constexpr int kEntryOkId = 215;
constexpr int kEntryMaxCount = 8;

class Multi_Entry_Dlg : public CDialog {
public:
    explicit Multi_Entry_Dlg(CWnd* parent);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(int controlId) override;

    uint32_t m_disabledMask = 0; // bit i set: entry i disabled
    int m_count = 1;             // 1..8
    int32_t* m_values = nullptr;
    int32_t* m_minima = nullptr;
    int32_t* m_maxima = nullptr;
    CColorButton m_keys[10]; // entries 206-213, Cancel 214, OK 215
    const std::string* m_labels = nullptr;
    const std::string* m_units = nullptr;

private:
    int Count() const;
    void ShowEntry(int i);
};
