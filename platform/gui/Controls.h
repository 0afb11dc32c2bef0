#pragma once
// The controls of dialog templates: push buttons (owner-drawn ones call DrawItem) and
// static texts.
#include "platform/gui/DeviceContext.h"
#include "platform/gui/Window.h"

struct DRAWITEMSTRUCT {
    UINT CtlType = 4; // button
    UINT CtlID = 0;
    UINT itemAction = 1; // draw entire
    UINT itemState = 0;  // ODS_* bits
    CWnd* hwndItem = nullptr;
    CDC* hDC = nullptr;
    CRect rcItem;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

class CButton : public CWnd {
public:
    // Draws an owner-drawn button (BS_OWNERDRAW); the base draws nothing.
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}
    UINT GetButtonStyle() const { return GetStyle() & 0xFFFF; }
    // Marks the button as its dialog's default button (ODS_DEFAULT).
    void SetDefault(bool isDefault);
    bool IsDefault() const { return default_; }

private:
    bool default_ = false;
};

class CStatic : public CWnd {};
