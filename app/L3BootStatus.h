#pragma once
// The caption of the L3-boot key, from the pair of words the instrument reports.
#include <string>

namespace L3BootState {
enum : int { kUnavailable = 0, kEnabled = 1, kDisabled = 2 };
}

// The key's text for the reported pair; returns the state.
int GetL3BootStatusText(std::string& text);
