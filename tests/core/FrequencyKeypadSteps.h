#pragma once
// Steps of a dialog script for the frequency keypad: its extra keys, and its action codes.
#include "tests/core/KeyDialogScript.h"

// One keypad key per character: digits, '.', '<' Back, 'C' CLR, '+' Up, 'v' Down,
// '=' OK (MHz), 'G' GHz, 'B' Band sel, 'U' user frequency / up-down toggle, 'H' Channel.
// A keypad the keys did not end is cancelled.
inline DialogStep Keys(std::string keys)
{
    return [keys](CDialog& d) {
        EXPECT_NE(dynamic_cast<NumKeyPad_Dlg*>(&d), nullptr) << "a keypad was expected";
        for (char c : keys) {
            int id = 0;
            if (c >= '0' && c <= '9')
                id = kNumKeyPadFirstDigitId + (c - '0');
            else
                switch (c) {
                case '.': id = kNumKeyPadPointId; break;
                case '<': id = kNumKeyPadBackId; break;
                case 'C': id = kNumKeyPadClearId; break;
                case '+': id = kNumKeyPadUpId; break;
                case 'v': id = kNumKeyPadDownId; break;
                case '=': id = IDOK; break;
                case 'G': id = kNumKeyPadGhzId; break;
                case 'B': id = kNumKeyPadBandId; break;
                case 'U': id = kNumKeyPadUserFrequencyId; break;
                case 'H': id = kNumKeyPadChannelId; break;
                default: ADD_FAILURE() << "no key for " << c;
                }
            if (d.ModalResult() >= 0)
                break;
            d.ClickDlgItem(id);
        }
        return d.ModalResult() >= 0 ? d.ModalResult() : IDCANCEL;
    };
}

// The frequency keypad ends with an action code as if its key had been pressed.
inline DialogStep KeypadAction(uint8_t action)
{
    return [action](CDialog& d) {
        auto& keypad = dynamic_cast<NumKeyPad_Dlg&>(d);
        keypad.m_action = action;
        keypad.m_fourthDigit = 0;
        d.EndDialog(IDOK);
        return IDOK;
    };
}
