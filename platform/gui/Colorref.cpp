/*
 * Converts between COLORREF values and Qt colours. System colours come from the application
 * palette's active group.
 */
#include "platform/gui/Colorref.h"

#include <QApplication>
#include <QColor>
#include <QPalette>

QColor ToQColor(COLORREF colour)
{
    return QColor(int(GetRValue(colour)), int(GetGValue(colour)), int(GetBValue(colour)));
}

COLORREF GetSysColor(int index)
{
    // An index that is not listed falls back to the button face colour.
    QPalette::ColorRole role = QPalette::Button;
    switch (index) {
    case COLOR_BTNTEXT: role = QPalette::ButtonText; break;
    case COLOR_BTNFACE: role = QPalette::Button; break;
    case COLOR_3DLIGHT: role = QPalette::Midlight; break;
    case COLOR_BTNHIGHLIGHT: role = QPalette::Light; break;
    case COLOR_BTNSHADOW: role = QPalette::Dark; break;
    case COLOR_3DDKSHADOW: role = QPalette::Shadow; break;
    }
    const QColor c = QApplication::palette().color(QPalette::Active, role);
    return RGB(unsigned(c.red()), unsigned(c.green()), unsigned(c.blue()));
}
