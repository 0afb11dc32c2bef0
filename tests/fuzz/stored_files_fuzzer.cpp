// libFuzzer entry: arbitrary bytes as the names of the files in a results folder (or on a
// USB drive) and the pattern the stored-file listing is asked with; the listing gives at
// most `limit` names, each one of the folder's files (never a folder) that the pattern
// matches, each once.
#include <fnmatch.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/StoredFiles.h"
#include "platform/Paths.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
std::vector<std::string> Lines(const uint8_t* data, size_t size)
{
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            lines.emplace_back();
        else
            lines.back() += char(data[i]);
    }
    return lines;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    fuzz::WorkFolder();
    // Byte 0: the limit; byte 1 bit 0: on the USB drive (E:) instead of "results\"; then
    // lines: the pattern, then the names (a name ending in '/' is made a folder).
    const size_t limit = data[0];
    const bool onDrive = data[1] & 1;
    const std::vector<std::string> lines = Lines(data + 2, size - 2);
    const std::string& pattern = lines[0];
    const std::filesystem::path folder = std::filesystem::current_path() / (onDrive ? "usb" : "results");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder, ignored);
    SetDriveRootsForTesting({{'E', folder.string()}});

    std::set<std::string> files, folders;
    for (size_t i = 1; i < lines.size() && i <= 24; ++i) {
        std::string name = lines[i];
        const bool isFolder = !name.empty() && name.back() == '/';
        if (isFolder)
            name.pop_back();
        // Only names a folder can hold; any other is not made.
        if (name.empty() || name == "." || name == ".." || name.size() > 255 ||
            name.find_first_of(std::string("/\0", 2)) != std::string::npos)
            continue;
        if (isFolder) {
            if (!files.count(name) && std::filesystem::create_directory(folder / name, ignored))
                folders.insert(name);
        } else if (!folders.count(name)) {
            const std::string path = (folder / name).string();
            fuzz::WriteFile(path, data, 1);
            if (std::filesystem::is_regular_file(path, ignored))
                files.insert(name);
        }
    }

    const bool plain = pattern.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
    const std::string listed = (onDrive ? "E:\\" : "results\\") + pattern;
    const std::vector<std::string> names = ListFilesByCreationTime(limit, listed);
    if (names.size() > limit)
        __builtin_trap();
    if (plain) {
        // The pattern names this folder only: every name is one of its files and matches,
        // whatever the case of its letters (drives carry FAT names such as "UPPER.MSK").
        size_t matching = 0;
        for (const std::string& f : files)
            matching += fnmatch(pattern.c_str(), f.c_str(), FNM_CASEFOLD) == 0;
        if (names.size() != std::min(limit, matching))
            __builtin_trap();
        std::set<std::string> seen;
        for (const std::string& n : names)
            if (!files.count(n) || !seen.insert(n).second || fnmatch(pattern.c_str(), n.c_str(), FNM_CASEFOLD) != 0)
                __builtin_trap();
    }
    SetDriveRootsForTesting({});
    return 0;
}
