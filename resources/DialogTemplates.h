#pragma once
// The program's dialog templates: one per id, the desktop one at its id and the
// embedded one at id - 1.
#include <span>

#include "platform/DialogTemplate.h"

std::span<const DialogTemplate> AllDialogTemplates();

// The template of exactly this id; null when there is none.
const DialogTemplate* FindDialogTemplate(int id);

// The template of a desktop id for this build: desktop id + g_layoutOffset.
const DialogTemplate* LayoutTemplate(int desktopId);
