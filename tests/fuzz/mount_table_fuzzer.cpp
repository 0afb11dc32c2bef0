// libFuzzer entry: arbitrary bytes as the mount table the drive detection reads, every
// "sd*" and "mmcblk*" device taken as removable; then names on the lettered drives mapped
// to their mount points.
#include <cstdint>
#include <sstream>
#include <string>

#include "platform/Paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream table(std::string(reinterpret_cast<const char*>(data), size));
    const auto removable = [](const std::string& block) {
        return block.rfind("sd", 0) == 0 || block.rfind("mmcblk", 0) == 0;
    };
    const std::vector<DriveRoot> drives = DrivesInMountTable(table, removable);
    // Letters E: to Z: in order, one per volume, none left without a mount point.
    if (drives.size() > size_t('Z' - 'E' + 1))
        __builtin_trap();
    for (size_t i = 0; i < drives.size(); ++i)
        if (drives[i].letter != char('E' + i) || drives[i].root.empty())
            __builtin_trap();
    if (drives.empty())
        return 0;
    SetDriveRootsForTesting(drives);
    for (const DriveRoot& d : drives) {
        const std::string name = std::string(1, d.letter) + ":\\VKA_update.bin";
        const std::string path = MapPath(name);
        if (path.rfind(d.root, 0) != 0 || path.size() < std::string("VKA_update.bin").size() ||
            path.compare(path.size() - 14, 14, "VKA_update.bin") != 0)
            __builtin_trap();
    }
    SetDriveRootsForTesting({});
    return 0;
}
