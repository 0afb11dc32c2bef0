#pragma once
// The usual way to tell the operator something, and to ask a yes/no question.
#include <string_view>

class CWnd;

// The window that owns the messages (the main window); null until it exists.
void SetMessageOwner(CWnd* owner);

// Shows the text of string id + g_uiLanguage, or the given text when the id is 0, in the
// information dialog; returns when the operator closes it.
int ShowMessage(std::string_view text, int stringId = 0);

// Asks a yes/no question; true only for Yes.
bool AskYesNo(std::string_view question, CWnd* parent = nullptr);
