/*
 * Wraps the two modal entry dialogs: the selection list, with a bit mask of enabled items, and the
 * numeric keypad for signed or unsigned whole numbers. A call yields a value only when its dialog
 * closes with IDOK, and a list choice only when it names one of the items.
 */
#include "core/KeyEntryDialogs.h"

#include "resources/StringTable.h"
#include "ui/Multi_SelectionDlg.h"
#include "ui/NumKeyPad_Dlg.h"

namespace KeyEntry {
namespace {
constexpr int kMakeASelection = 3900;
}

EnabledItems EnableAll(int itemCount)
{
    // One word per 16 items, rounded up: 17 items take two words.
    EnabledItems items(size_t((itemCount + 15) / 16), 0);
    for (int i = 0; i < itemCount; ++i)
        SetEnabled(items, i, true);
    return items;
}

void SetEnabled(EnabledItems& items, int item, bool enabled)
{
    // A mask too short for the item is grown first; item 20 sets bit 4 of word 1.
    const size_t word = size_t(item / 16);
    if (word >= items.size())
        items.resize(word + 1, 0);
    const uint16_t bit = uint16_t(1u << (item % 16));
    items[word] = enabled ? uint16_t(items[word] | bit) : uint16_t(items[word] & ~bit);
}

std::string MakeASelectionTitle() { return LoadUiString(kMakeASelection); }

std::optional<int> Choose(const std::string& title, const std::vector<std::string>& items, const EnabledItems* enabled,
                          int current)
{
    int choice = -1;
    Multi_SelectionDlg dialog(int(items.size()), items.data(), &choice, title, nullptr,
                              enabled ? enabled->data() : nullptr, kSelection10Keys, 0, current >= 0 ? -current - 1 : 0);
    if (dialog.DoModal() != IDOK || choice < 0 || choice >= int(items.size()))
        return std::nullopt;
    return choice;
}

std::optional<int32_t> EnterSigned(const std::string& title, int32_t minimum, int32_t maximum, int32_t current)
{
    NumKeyPad_Dlg keypad(NumKeyPadKind::SignedInteger, title, 0, 0, nullptr, minimum, maximum, current);
    if (keypad.DoModal() != IDOK)
        return std::nullopt;
    return keypad.m_signedValue;
}

std::optional<uint32_t> EnterUnsigned(const std::string& title, uint32_t minimum, uint32_t maximum, uint32_t current)
{
    NumKeyPad_Dlg keypad(NumKeyPadKind::UnsignedInteger, title, 0, 0, nullptr, minimum, maximum, current);
    if (keypad.DoModal() != IDOK)
        return std::nullopt;
    return keypad.m_value;
}

} // namespace KeyEntry
