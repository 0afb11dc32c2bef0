#pragma once
// The on-screen "Alpha-numeral keyboard" for short upper-case texts: A-Z, 0-9, '-', '@',
// BACK and CLR, up to 30 characters (or one).
#include <cstdint>
#include <string>

#include "platform/gui/Dialog.h"
#include "ui/ColorButton.h"

constexpr int kAlphaDesktopTemplate = 260;
constexpr int kAlphaDisplayId = 261;
constexpr int kAlphaFirstKeyId = 262; // 'A'
constexpr int kAlphaFirstDigitId = 288;
constexpr int kAlphaMinusId = 298;
constexpr int kAlphaAtId = 299;
constexpr int kAlphaBackId = 300;
constexpr int kAlphaClearId = 301;
constexpr int kAlphaMaxLength = 30;

class AlphaKeyPad_Dlg : public CDialog {
public:
    AlphaKeyPad_Dlg(std::string title, uint8_t singleCharacter, CWnd* parent);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(int controlId) override;

    // The typed characters, NUL-terminated ASCII.
    const char* Text() const { return m_text; }

    CButton m_display;
    uint8_t m_length = 0;
    char m_text[kAlphaMaxLength + 1] = {};
    std::string m_title;
    CColorButton m_keys[42]; // 262-301, then OK and Cancel
    int m_maxLength;

private:
    void ShowText();
};
