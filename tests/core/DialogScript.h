#pragma once
// Answers the dialogs a key handler opens, one scripted step per dialog in the order they
// open, through the real dialogs' keys; records what each dialog showed.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/Dialog.h"
#include "ui/Display_Dlg.h"
#include "ui/Multi_SelectionDlg.h"
#include "ui/NumKeyPad_Dlg.h"

struct ShownDialog {
    std::string title;
    std::string display;            // the keypad's entry or the message's text
    std::vector<std::string> items; // the choices of a list
    std::vector<bool> enabled;      // of each choice
};

using DialogStep = std::function<int(CDialog&)>;

class DialogScript {
public:
    explicit DialogScript(std::vector<DialogStep> steps)
        : steps_(steps.begin(), steps.end()), responder_([this](CDialog& d) { return Answer(d); })
    {
    }
    ~DialogScript() { EXPECT_TRUE(steps_.empty()) << steps_.size() << " scripted dialogs did not open"; }

    std::vector<ShownDialog> shown;

private:
    int Answer(CDialog& d)
    {
        ShownDialog s;
        s.title = d.GetWindowText();
        if (auto* keypad = dynamic_cast<NumKeyPad_Dlg*>(&d))
            s.display = keypad->GetDlgItem(kNumKeyPadDisplayId)->GetWindowText();
        if (auto* message = dynamic_cast<Display_Dlg*>(&d))
            s.display = message->GetDlgItem(kDisplayTextId)->GetWindowText();
        if (auto* list = dynamic_cast<Multi_SelectionDlg*>(&d)) {
            for (int i = 0; i < list->m_itemCount; ++i) {
                s.items.push_back(list->m_items[i]);
                s.enabled.push_back(!list->m_enabledItems || ((list->m_enabledItems[i / 16] >> (i % 16)) & 1));
            }
        }
        shown.push_back(s);
        if (steps_.empty()) {
            ADD_FAILURE() << "unexpected dialog \"" << s.title << "\"";
            return IDCANCEL;
        }
        DialogStep step = std::move(steps_.front());
        steps_.pop_front();
        return step(d);
    }

    std::deque<DialogStep> steps_;
    ScopedModalResponder responder_;
};

// The keypad's keys, one per character: digits, '.', '<' Back, 'C' CLR, '+' Up, 'v' Down,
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

// The frequency keypad ended with an action code as if its key had been pressed.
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

// Picks item i of a list, paging to it; a disabled item leaves the list open: cancelled.
inline DialogStep Pick(int item)
{
    return [item](CDialog& d) {
        auto* list = dynamic_cast<Multi_SelectionDlg*>(&d);
        EXPECT_NE(list, nullptr) << "a list was expected";
        if (!list)
            return IDCANCEL;
        for (int page = 0; page < item / list->m_keysPerPage; ++page)
            d.ClickDlgItem(kSelectionNextId);
        d.ClickDlgItem(kSelectionFirstKeyId + item % list->m_keysPerPage);
        return d.ModalResult() >= 0 ? d.ModalResult() : IDCANCEL;
    };
}

inline DialogStep Cancel()
{
    return [](CDialog&) { return IDCANCEL; };
}

inline DialogStep Close()
{
    return [](CDialog&) { return IDOK; };
}
