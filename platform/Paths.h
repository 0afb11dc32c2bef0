#pragma once
// File names as the system writes them ("cfg\DSP_IP_addr.txt", "X:\VKA_update.bin"):
// a backslash becomes a slash under the working directory, and a drive letter becomes
// the mount point of the removable volume that carries that letter.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

// The host path of a name; empty when it names a drive that is not present.
std::string MapPath(std::string_view name);

// fopen and remove on a mapped name. Opening to write or append first makes the folder
// the file goes to when it is missing ("results\" on a fresh installation).
std::FILE* OpenFile(std::string_view name, const char* mode);
bool RemoveFile(std::string_view name);
// Makes the folder (and the folders above it) that a file of this name goes to; true
// when it is there afterwards.
bool CreateFolderFor(std::string_view name);

struct DriveRoot {
    char letter;           // 'E'..'Z'
    std::string root;      // mount point on this host
    bool removable = true; // a USB drive; otherwise a fixed (hard) drive
};

// The removable volumes present now, lettered from E: in mount-table order (with any
// fixed drives a test gave).
std::vector<DriveRoot> RemovableDrives();

// The removable volumes a mount table lists (lines "device mount-point ...", blanks and
// other bytes of the mount point escaped as \ooo), lettered from E: in the table's order;
// `isRemovable` is asked with the block device's name ("sdb" for "/dev/sdb1").
std::vector<DriveRoot> DrivesInMountTable(std::istream& mountTable,
                                          const std::function<bool(const std::string&)>& isRemovable);

// Bytes free for this process on the volume that holds the path; 0 when unknown.
uint64_t FreeBytesAvailable(const std::string& path);

// Tests give their own drive roots; an empty list returns to the mount table.
void SetDriveRootsForTesting(std::vector<DriveRoot> roots);

// Tests stand in for the host's mount table and its removable flags, so that the drives
// of the machine they run on (a USB stick that happens to be plugged in) never take part.
// The test programs start with an empty table; an empty `isRemovable` returns to the
// host's table.
void SetMountTableForTesting(std::string table, std::function<bool(const std::string& block)> isRemovable);

// Tests stand in for the disk: OpenFile then asks the opener (with the host path and the
// mode) and uses what it returns, for example a stream that writes slowly or fails. An
// empty opener returns to fopen.
using FileOpener = std::function<std::FILE*(const std::string& hostPath, const char* mode)>;
void SetFileOpenerForTesting(FileOpener opener);
