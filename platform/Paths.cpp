/*
 * Maps Windows-style names to host paths. A leading drive letter is looked up among the removable
 * drives, and every backslash becomes a slash. The drive list comes from fixed test roots if set,
 * otherwise from a test mount table, otherwise from /proc/self/mounts with sysfs removable flags.
 * OpenFile, RemoveFile and CreateFolderFor all go through MapPath, and OpenFile hands the host
 * path to a test opener when one is installed. Each test override has its own mutex and is read on
 * every call.
 */
#include "platform/Paths.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <sys/statvfs.h>

namespace {
std::mutex g_rootsMutex;
// When set, it takes precedence over any test mount table.
std::optional<std::vector<DriveRoot>> g_testRoots;
struct TestMountTable {
    std::string table;
    std::function<bool(const std::string&)> isRemovable;
};
std::optional<TestMountTable> g_testMountTable;
std::mutex g_openerMutex;
// Held by shared_ptr, so OpenFile can copy it under the lock and call it afterwards while a test
// replaces it.
std::shared_ptr<FileOpener> g_testOpener;

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

// The mount table escapes blanks and other bytes as \ooo (three octal digits, at most
// 377); a backslash followed by anything else is the field's own text.
std::string UnescapeMountField(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Only a backslash with three octal digits, the first at most '3', is an escape, which
        // caps the value at 0377. For example, "\040" gives 4*8 = 32, a blank.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] <= '3' && IsOctalDigit(s[i + 1]) &&
            IsOctalDigit(s[i + 2]) && IsOctalDigit(s[i + 3])) {
            out += char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// "/dev/sdb1" -> "sdb"; "/dev/mmcblk0p1" -> "mmcblk0".
std::string BlockDeviceOf(const std::string& device)
{
    const std::string prefix = "/dev/";
    if (device.compare(0, prefix.size(), prefix) != 0)
        return {};
    std::string name = device.substr(prefix.size());
    // These devices name partitions with a 'p' and a number ("nvme0n1p2" gives "nvme0n1"). A whole
    // device without a 'p' keeps its name.
    if (name.rfind("mmcblk", 0) == 0 || name.rfind("nvme", 0) == 0) {
        auto p = name.rfind('p');
        return p != std::string::npos && p > 3 ? name.substr(0, p) : name;
    }
    // Other devices carry their partition as trailing digits: "sdb1" gives "sdb".
    while (!name.empty() && std::isdigit((unsigned char)name.back()))
        name.pop_back();
    return name;
}

bool IsRemovable(const std::string& block)
{
    // Names outside /dev/ come back empty and are never removable.
    if (block.empty())
        return false;
    std::ifstream f("/sys/block/" + block + "/removable");
    int flag = 0;
    // Removable only when the sysfs flag reads exactly 1. A missing file or unreadable text counts
    // as fixed.
    return f >> flag && flag == 1;
}
} // namespace

std::vector<DriveRoot> RemovableDrives()
{
    {
        std::lock_guard lock(g_rootsMutex);
        if (g_testRoots)
            return *g_testRoots;
        if (g_testMountTable) {
            std::istringstream table(g_testMountTable->table);
            return DrivesInMountTable(table, g_testMountTable->isRemovable);
        }
    }
    std::ifstream mounts("/proc/self/mounts");
    // Each call reads the host table afresh, so a drive plugged in or removed shows up on the next
    // lookup.
    return DrivesInMountTable(mounts, IsRemovable);
}

std::vector<DriveRoot> DrivesInMountTable(std::istream& mountTable,
                                          const std::function<bool(const std::string&)>& isRemovable)
{
    std::vector<DriveRoot> drives;
    std::string line;
    char letter = 'E';
    // At most 22 drives, E to Z. Reading stops once Z is taken.
    while (letter <= 'Z' && std::getline(mountTable, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint;
        // Lines with fewer than two fields are skipped.
        if (!(fields >> device >> mountPoint))
            continue;
        // Only removable devices use up a letter, so fixed mounts never shift the lettering.
        if (isRemovable(BlockDeviceOf(device)))
            drives.push_back({letter++, UnescapeMountField(mountPoint)});
    }
    return drives;
}

void SetDriveRootsForTesting(std::vector<DriveRoot> roots)
{
    std::lock_guard lock(g_rootsMutex);
    // An empty list clears the override; it cannot stand for "no drives". Use
    // SetMountTableForTesting with an empty table for that.
    if (roots.empty())
        g_testRoots.reset();
    else
        g_testRoots = std::move(roots);
}

void SetMountTableForTesting(std::string table, std::function<bool(const std::string& block)> isRemovable)
{
    std::lock_guard lock(g_rootsMutex);
    if (isRemovable)
        g_testMountTable = TestMountTable{std::move(table), std::move(isRemovable)};
    else
        g_testMountTable.reset();
}

std::string MapPath(std::string_view name)
{
    std::string rest(name);
    std::string prefix;
    // Any letter followed by a colon is a drive name; the letter is compared in upper case.
    if (rest.size() >= 2 && std::isalpha((unsigned char)rest[0]) && rest[1] == ':') {
        char letter = char(std::toupper((unsigned char)rest[0]));
        // The loop does not stop at the first match, so if two entries share a letter the later
        // one wins.
        for (const DriveRoot& d : RemovableDrives())
            if (d.letter == letter)
                prefix = d.root;
        if (prefix.empty())
            return {};
        rest.erase(0, 2);
        // Drops a single separator after the colon, so "E:\x" and "E:x" both give root + "/x".
        if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/'))
            rest.erase(0, 1);
        if (prefix.back() != '/')
            prefix += '/';
    }
    // A name without a drive stays relative to the working directory: "cfg\a.txt" gives
    // "cfg/a.txt".
    for (char& c : rest)
        if (c == '\\')
            c = '/';
    return prefix + rest;
}

std::FILE* OpenFile(std::string_view name, const char* mode)
{
    std::string path = MapPath(name);
    if (path.empty())
        return nullptr;
    // Write or append modes make the folder first. CreateFolderFor maps the name again, so the
    // drive list is read twice.
    if (mode[0] == 'w' || mode[0] == 'a')
        CreateFolderFor(name);
    std::shared_ptr<FileOpener> opener;
    {
        std::lock_guard lock(g_openerMutex);
        opener = g_testOpener;
    }
    return opener ? (*opener)(path, mode) : std::fopen(path.c_str(), mode);
}

void SetFileOpenerForTesting(FileOpener opener)
{
    std::lock_guard lock(g_openerMutex);
    g_testOpener = opener ? std::make_shared<FileOpener>(std::move(opener)) : nullptr;
}

bool RemoveFile(std::string_view name)
{
    std::string path = MapPath(name);
    return !path.empty() && std::remove(path.c_str()) == 0;
}

bool CreateFolderFor(std::string_view name)
{
    const std::string path = MapPath(name);
    if (path.empty())
        return false;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare file name has no parent folder and needs none.
    if (folder.empty())
        return true;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // Success is judged by the folder being there afterwards, so a folder that already existed
    // counts as success.
    return std::filesystem::is_directory(folder, error);
}

uint64_t FreeBytesAvailable(const std::string& path)
{
    struct statvfs v{};
    if (path.empty() || statvfs(path.c_str(), &v) != 0)
        return 0;
    // f_bavail counts blocks open to unprivileged processes; multiplying by the fragment size
    // gives bytes.
    return uint64_t(v.f_bavail) * v.f_frsize;
}
