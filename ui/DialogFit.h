#pragma once
// Lays an operator dialog out for the screen it shows on: its template grown where a
// key is too small for its caption in the interface font, a strip with the title at the
// top where no window caption shows it, and the whole shrunk where it would not lie on
// the screen, centred there.
#include "platform/gui/Dialog.h"

// How much a dialog's layout must grow, across and down, for every key to show its
// caption whole.
struct DialogGrowth {
    double across = 1.0;
    double down = 1.0;
    void Merge(const DialogGrowth& other);
};

// The growth that the dialog's shown keys need for the captions they hold now.
DialogGrowth GrowthForCaptions(const CDialog& dialog);

// Places the dialog's controls and sizes and centres the dialog on its screen. Call it
// at the end of OnInitDialog, when the captions are set.
void FitDialogToScreen(CDialog& dialog, DialogGrowth growth);
inline void FitDialogToScreen(CDialog& dialog) { FitDialogToScreen(dialog, GrowthForCaptions(dialog)); }
