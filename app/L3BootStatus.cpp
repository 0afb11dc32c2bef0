/*
 * Reads two words from the device info block and picks the L3-boot key's caption: unavailable when
 * the first is blank, enabled when the second is the first XORed with either mask, and disabled
 * when the two match.
 */
#include "app/L3BootStatus.h"

#include "core/DeviceInfoBlock.h"
#include "platform/ByteOrder.h"
#include "resources/StringTable.h"

int GetL3BootStatusText(std::string& text)
{
    const DeviceInfoBlock info = g_deviceInfo.Get();
    const uint32_t a = ReadU32(&info.bytes[DeviceInfoBlock::kL3BootWordAOffset]);
    const uint32_t b = ReadU32(&info.bytes[DeviceInfoBlock::kL3BootWordBOffset]);
    // Zero and all ones both count as no value reported.
    if (a == 0 || a == 0xFFFFFFFFu) {
        text = LoadUiString(3928);
        return L3BootState::kUnavailable;
    }
    if (b == (a ^ 0xAAAA5555u) || b == (a ^ 0x5555AAAAu)) {
        text = LoadUiString(4688);
        return L3BootState::kEnabled;
    }
    if (b == a) {
        text = LoadUiString(4692);
        return L3BootState::kDisabled;
    }
    // Any other pair gets its own caption but still reports unavailable.
    text = LoadUiString(4696);
    return L3BootState::kUnavailable;
}
