#include "app/L3BootStatus.h"

#include "core/DeviceInfoBlock.h"
#include "platform/ByteOrder.h"

int GetL3BootStatusText(std::string& text)
{
    const DeviceInfoBlock info = g_deviceInfo.Get();
    const uint32_t a = ReadU32(&info.bytes[DeviceInfoBlock::kL3BootWordAOffset]);
    const uint32_t b = ReadU32(&info.bytes[DeviceInfoBlock::kL3BootWordBOffset]);
    if (a == 0 || a == 0xFFFFFFFFu) {
        text = "N/A";
        return L3BootState::kUnavailable;
    }
    if (b == (a ^ 0xAAAA5555u) || b == (a ^ 0x5555AAAAu)) {
        text = "L3 boot enabled\n( Disable it )";
        return L3BootState::kEnabled;
    }
    if (b == a) {
        text = "L3 boot disabled\n( Enable it )";
        return L3BootState::kDisabled;
    }
    text = "L3 boot unavailable";
    return L3BootState::kUnavailable;
}
