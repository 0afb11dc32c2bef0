#pragma once
// The program's icons, each an XPM picture (its text lines), found by resource id.

inline constexpr int kMainWindowIcon = 100;

// The icon of this id; null when there is none.
const char* const* IconResource(int id);
