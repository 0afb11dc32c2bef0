#pragma once
// Where files go: a USB drive chosen by the operator, "results\" or "cfg\", with a
// free-space rule.
#include <cstdint>
#include <string>

namespace FolderFlag {
enum : uint8_t { kUsbDrive = 1, kResults = 2, kConfig = 4 };
}

// The folder for files of `unitBytes` each: "X:\" (a drive letter), "results\" or "cfg\"
// by the flags, or empty when no usable folder was found. With `freeUnits` the count of
// free units is stored and the folder is usable with more than one; without it the
// folder is usable when more than one unit fits (a drive) or always (a folder).
std::string GetOutputFolder(uint32_t unitBytes, uint8_t flags, uint32_t* freeUnits = nullptr);

// The drive letter of the USB drive (or hard drive, with storage options) to use: the
// only one without asking, else the operator's choice; 0 for none.
char SelectDrive();
