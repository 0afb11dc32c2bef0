/*
 * Picks where files are written. GetOutputFolder asks SelectDrive for a drive when the USB flag is
 * set; when no drive is chosen it falls back to "results\" or "cfg\" by flag. Usable measures the
 * free space at the mapped path in units of the caller's file size. SelectDrive asks the operator
 * only when there is more than one candidate, and it offers a hard drive above D: only while
 * g_storageOptions is non-zero.
 */
#include "app/OutputFolder.h"
#include "resources/StringTable.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/AppGlobals.h"
#include "platform/Paths.h"
#include "core/KeyEntryDialogs.h"

namespace {
// True when the folder holds more than one unit (counting them when asked).
bool Usable(const std::string& folder, uint32_t unitBytes, uint32_t* freeUnits)
{
    const uint64_t free = FreeBytesAvailable(MapPath(folder));
    if (freeUnits == nullptr)
        return free > unitBytes;
    // A unit size of zero gives zero units, so the folder is refused. The count is capped to fit
    // in 32 bits.
    uint64_t units = unitBytes ? free / unitBytes : 0;
    *freeUnits = uint32_t(std::min<uint64_t>(units, 0xFFFFFFFFu));
    return units > 1;
}
} // namespace

char SelectDrive()
{
    std::vector<DriveRoot> drives = RemovableDrives();
    std::vector<char> usb;
    char hardDrive = 0;
    for (const DriveRoot& d : drives) {
        if (d.removable)
            usb.push_back(d.letter);
        else if (d.letter > 'D' && g_storageOptions.load() != 0)
            hardDrive = d.letter; // the last one wins: at most one is offered
    }
    if (usb.empty() && hardDrive == 0)
        return 0;
    if (usb.size() == 1 && hardDrive == 0)
        return usb[0];
    std::vector<std::string> items;
    char text[64];
    for (char letter : usb) {
        std::snprintf(text, sizeof text, UiText("USB thumb drive   %c:").c_str(), letter);
        items.push_back(text);
    }
    if (hardDrive != 0) {
        std::snprintf(text, sizeof text, UiText("Hard drive   %c:").c_str(), hardDrive);
        items.push_back(text);
    }
    const std::optional<int> choice = KeyEntry::Choose(
        UiText("Found multiple drives. Select one, or click cancel to use the default VKA_app\\results folder."), items);
    if (!choice)
        return 0;
    // Any choice past the USB entries can only be the hard-drive item, because it is always added
    // last.
    return *choice < int(usb.size()) ? usb[size_t(*choice)] : hardDrive;
}

std::string GetOutputFolder(uint32_t unitBytes, uint8_t flags, uint32_t* freeUnits)
{
    if (flags & FolderFlag::kUsbDrive) {
        if (char letter = SelectDrive()) {
            std::string drive = std::string(1, letter) + ":\\";
            // A chosen drive without room gives an empty result. It does not fall back to a fixed
            // folder.
            return Usable(drive, unitBytes, freeUnits) ? drive : std::string();
        }
    }
    std::string folder = (flags & FolderFlag::kResults) ? "results\\" : (flags & FolderFlag::kConfig) ? "cfg\\" : "";
    // Without freeUnits a fixed folder is returned with no space check. With no folder flag the
    // empty string is returned as it is.
    if (folder.empty() || freeUnits == nullptr)
        return folder;
    return Usable(folder, unitBytes, freeUnits) ? folder : std::string();
}
