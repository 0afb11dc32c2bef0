#pragma once
// A dialog template as data: the window's size and caption and one entry per control.
// The GUI half of the platform builds a dialog's controls from it; the resources hold the
// program's templates. No GUI types here, so data-only libraries can define templates.
#include <cstdint>
#include <span>

enum class ControlKind : uint8_t {
    Button, // push button (owner-drawn when its style has BS_OWNERDRAW)
    Static, // text
};

struct ControlTemplate {
    int id;
    ControlKind kind;
    int x, y, width, height; // pixels in the dialog's client area
    uint32_t style;          // BS_* / SS_* bits, WS_DISABLED, WS_VISIBLE
    const char* text;        // UTF-8
};

struct DialogTemplate {
    int id;
    int width, height;   // client area, pixels
    const char* caption; // UTF-8
    std::span<const ControlTemplate> controls;
};
