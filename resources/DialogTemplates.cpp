/*
 * Finds dialog templates by a linear scan of AllDialogTemplates, returning the first with the id;
 * LayoutTemplate adds g_layoutOffset to a desktop id first.
 */
#include "resources/DialogTemplates.h"

#include "resources/UiGlobals.h"

const DialogTemplate* FindDialogTemplate(int id)
{
    for (const DialogTemplate& t : AllDialogTemplates())
        if (t.id == id)
            return &t;
    return nullptr;
}

const DialogTemplate* LayoutTemplate(int desktopId) { return FindDialogTemplate(desktopId + g_layoutOffset); }
