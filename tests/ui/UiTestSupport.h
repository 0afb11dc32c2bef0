#pragma once
// Shared set-up of the dialog tests: the application, the interface fonts, English and
// the desktop templates; the keypad and the modal responder removed afterwards.
#include <gtest/gtest.h>

#include <QAbstractButton>

#include "platform/gui/Dialog.h"
#include "resources/UiGlobals.h"
#include "tests/support/QtTestApp.h"
#include "ui/ColorButton.h"
#include "ui/IntegerKeypad.h"
#include "ui/UiFonts.h"

class UiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        if (!g_uiFonts[0].IsCreated())
            CreateUiFonts(17, 7);
        g_uiLanguage = 0;
        g_layoutOffset = 0;
    }
    void TearDown() override
    {
        ClearModalResponder();
        SetIntegerKeypadRunner(nullptr);
        g_uiLanguage = 0;
        g_layoutOffset = 0;
    }
};

inline CColorButton* KeyOf(CDialog& d, int id) { return dynamic_cast<CColorButton*>(d.GetDlgItem(id)); }

inline bool IsCyan(CDialog& d, int id) { return KeyOf(d, id) && KeyOf(d, id)->m_faceColour == kKeyFaceCyan; }
inline bool IsYellow(CDialog& d, int id) { return KeyOf(d, id) && KeyOf(d, id)->m_faceColour == kKeyFaceYellow; }
