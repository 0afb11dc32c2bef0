#pragma once
// The two ways a soft key asks the operator for a setting: a choice from a list and a
// number on the keypad. Each returns nothing when the operator cancels.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace KeyEntry {

// The list's enabled items: bit i % 16 of word i / 16 enables item i.
using EnabledItems = std::vector<uint16_t>;
EnabledItems EnableAll(int itemCount);
void SetEnabled(EnabledItems& items, int item, bool enabled);

// A single choice from a list of up to ten keys; `current` (>= 0) is highlighted.
std::optional<int> Choose(const std::string& title, const std::vector<std::string>& items,
                          const EnabledItems* enabled = nullptr, int current = -1);
// The title of the usual lists, in the operator's language.
std::string MakeASelectionTitle();

// A whole number clamped into minimum..maximum.
std::optional<int32_t> EnterSigned(const std::string& title, int32_t minimum, int32_t maximum, int32_t current);
std::optional<uint32_t> EnterUnsigned(const std::string& title, uint32_t minimum, uint32_t maximum, uint32_t current);

} // namespace KeyEntry
