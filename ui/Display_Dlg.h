#pragma once
// The modal "Information" dialog: a message with one OK key, a yes/no question, or a
// large text page. White text on the dialogs' dark blue.
#include <cstdint>
#include <string>

#include "platform/gui/Dialog.h"
#include "ui/ColorButton.h"

// The kinds, which are also the desktop template ids.
constexpr int kDisplayMessage = 300;
constexpr int kDisplayYesNo = 305;
constexpr int kDisplayLargeText = 310;

// Control ids.
constexpr int kDisplayTextId = 315;
constexpr int kDisplayNoId = 316;

class Display_Dlg : public CDialog {
public:
    // fontChoice < 0 follows g_uiLanguage, otherwise its lowest bit picks the face.
    Display_Dlg(std::string message, int kind, int fontChoice, CWnd* parent);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(int controlId) override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT ctlColor) override;

    // Yes/no: 0 Yes, 1 No.
    uint8_t m_answerNo = 0;
    std::string m_message;
    CStatic m_text;
    CColorButton m_ok, m_yes, m_no;
    int m_templateId;
    uint8_t m_fontIndex;
    int m_kind;
};

// The variant of the control-colour answer for dialogs with white, transparent text.
HBRUSH WhiteTextOnCtlColor(CDC* dc, CWnd* window, UINT ctlColor);
