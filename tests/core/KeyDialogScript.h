#pragma once
// Answers the dialogs a soft key opens, one scripted step per dialog, and keeps what each
// dialog showed: its title, and for a list its items and which of them were enabled.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gui/Dialog.h"
#include "resources/UiGlobals.h"
#include "tests/support/QtTestApp.h"
#include "ui/AlphaKeyPad_Dlg.h"
#include "ui/Display_Dlg.h"
#include "ui/Multi_SelectionDlg.h"
#include "ui/NumKeyPad_Dlg.h"
#include "ui/UiFonts.h"

struct SeenDialog {
    std::string title;                 // window title, or the message of a message box
    std::vector<std::string> items;    // list items
    std::vector<bool> enabled;         // list items enabled
    std::string range;                 // keypad range text
    std::string display;               // keypad value on opening
    bool isList = false, isKeypad = false, isMessage = false;
};

using DialogStep = std::function<int(CDialog&)>;

// Steps.
inline DialogStep Pick(int item)
{
    return [item](CDialog& d) {
        auto* list = dynamic_cast<Multi_SelectionDlg*>(&d);
        EXPECT_NE(list, nullptr) << "not a list";
        if (!list)
            return IDCANCEL;
        for (int page = 0; page < item / list->m_keysPerPage; ++page)
            d.ClickDlgItem(kSelectionNextId);
        EXPECT_TRUE(d.ClickDlgItem(kSelectionFirstKeyId + item % list->m_keysPerPage))
            << "item " << item << " cannot be chosen";
        return d.ModalResult() < 0 ? IDCANCEL : d.ModalResult();
    };
}

// Types on the numeric keypad ('-' is the minus key), then OK.
inline DialogStep Type(const std::string& keys)
{
    return [keys](CDialog& d) {
        for (char c : keys)
            d.ClickDlgItem(c == '-' ? kNumKeyPadMinusId : kNumKeyPadFirstDigitId + (c - '0'));
        d.ClickDlgItem(IDOK);
        return d.ModalResult() < 0 ? IDCANCEL : d.ModalResult();
    };
}

// Types upper-case letters and digits on the alphanumeric keypad, then OK.
inline DialogStep TypeName(const std::string& text)
{
    return [text](CDialog& d) {
        for (char c : text)
            d.ClickDlgItem(c >= 'A' && c <= 'Z' ? kAlphaFirstKeyId + (c - 'A') : kAlphaFirstDigitId + (c - '0'));
        d.ClickDlgItem(IDOK);
        return d.ModalResult() < 0 ? IDCANCEL : d.ModalResult();
    };
}

inline DialogStep Cancel()
{
    return [](CDialog&) { return IDCANCEL; };
}

inline DialogStep Acknowledge()
{
    return [](CDialog&) { return IDOK; };
}

class DialogScript {
public:
    explicit DialogScript(std::vector<DialogStep> steps)
        : steps_(std::move(steps)), responder_([this](CDialog& d) { return Answer(d); })
    {
    }
    ~DialogScript()
    {
        EXPECT_EQ(next_, steps_.size()) << "fewer dialogs opened than scripted";
    }
    const std::vector<SeenDialog>& Seen() const { return seen_; }
    const SeenDialog& At(size_t i) const { return seen_.at(i); }

private:
    int Answer(CDialog& d)
    {
        SeenDialog s;
        s.title = d.GetWindowText();
        if (auto* list = dynamic_cast<Multi_SelectionDlg*>(&d)) {
            s.isList = true;
            for (int i = 0; i < list->m_itemCount && i < list->m_keysPerPage; ++i) {
                CWnd* key = d.GetDlgItem(kSelectionFirstKeyId + i);
                s.items.push_back(key->GetWindowText());
                s.enabled.push_back(bool(key->IsWindowEnabled()));
            }
        } else if (dynamic_cast<NumKeyPad_Dlg*>(&d)) {
            s.isKeypad = true;
            s.range = d.GetDlgItem(kNumKeyPadRangeId)->GetWindowText();
            s.display = d.GetDlgItem(kNumKeyPadDisplayId)->GetWindowText();
        } else if (auto* message = dynamic_cast<Display_Dlg*>(&d)) {
            s.isMessage = true;
            s.title = message->m_message;
        }
        seen_.push_back(s);
        if (next_ >= steps_.size()) {
            ADD_FAILURE() << "unscripted dialog: " << s.title;
            return IDCANCEL;
        }
        return steps_[next_++](d);
    }

    std::vector<DialogStep> steps_;
    size_t next_ = 0;
    std::vector<SeenDialog> seen_;
    ScopedModalResponder responder_;
};

// The application and fonts the dialogs need, English and the desktop layout.
inline void PrepareDialogs()
{
    TestApp();
    if (!g_uiFonts[0].IsCreated())
        CreateUiFonts(17, 7);
    g_uiLanguage = 0;
    g_layoutOffset = 0;
}
