#pragma once
// Whether the screen's windowing system draws a caption (title bar) above a top-level
// window: only under a window manager. The framebuffer platforms of the instrument's
// own screen, the offscreen platform and a bare X server show no caption, so a dialog
// that wants its title seen draws it itself.
bool WindowCaptionsShown();

// Tests pretend either answer; the pretence ends with ClearPretendedWindowCaptions.
void PretendWindowCaptions(bool shown);
void ClearPretendedWindowCaptions();
