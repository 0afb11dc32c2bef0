/*
 * Records whether this button is its dialog's default, then invalidates it for redrawing.
 */
#include "platform/gui/Controls.h"

void CButton::SetDefault(bool isDefault)
{
    default_ = isDefault;
    Invalidate();
}
