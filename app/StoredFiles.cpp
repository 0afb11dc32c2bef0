#include "app/StoredFiles.h"

#include <algorithm>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/OutputFolder.h"
#include "platform/Paths.h"
#include "resources/StringTable.h"
#include "core/KeyEntryDialogs.h"
#include "ui/ShowMessage.h"

namespace {
constexpr int kNoFilesFound = 2876;
constexpr int kSelectAnAction = 3135;
constexpr size_t kPickLimit = 100;

// Creation time where the file system keeps one, else the last change.
int64_t CreationTimeNs(const std::string& path)
{
    struct statx sx{};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_CTIME, &sx) == 0) {
        const auto& t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime;
        return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    return 0;
}
} // namespace

std::vector<std::string> ListFilesByCreationTime(size_t limit, const std::string& pattern)
{
    const std::string mapped = MapPath(pattern);
    const auto slash = mapped.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : mapped.substr(0, slash + 1);
    const std::string namePattern = slash == std::string::npos ? mapped : mapped.substr(slash + 1);

    struct Entry {
        std::string name;
        int64_t created;
    };
    std::vector<Entry> taken;
    std::error_code error;
    // Every match is looked at: which files the folder happens to list first must not
    // decide which of them are offered.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory(error))
            continue;
        std::string name = it->path().filename().string();
        // Names match without regard to case: a USB drive's FAT names come as
        // "UPPER.MSK" as often as "lower.msk".
        if (fnmatch(namePattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
            taken.push_back({name, CreationTimeNs(it->path().string())});
    }
    // Newest first; equal times keep the order in which they were found.
    std::stable_sort(taken.begin(), taken.end(), [](const Entry& a, const Entry& b) { return a.created > b.created; });
    if (taken.size() > limit)
        taken.resize(limit);
    std::vector<std::string> names;
    for (auto& e : taken)
        names.push_back(std::move(e.name));
    return names;
}

std::string PickStoredFile(uint8_t folderFlags, const std::string& pattern)
{
    std::string folder;
    std::vector<std::string> names;
    for (uint8_t flag : {FolderFlag::kUsbDrive, FolderFlag::kResults, FolderFlag::kConfig}) {
        if (!(folderFlags & flag))
            continue;
        folder = GetOutputFolder(1, flag);
        if (folder.empty())
            continue;
        names = ListFilesByCreationTime(kPickLimit, folder + pattern);
        if (!names.empty())
            break;
    }
    if (names.empty()) {
        ShowMessage("", kNoFilesFound);
        return {};
    }
    const std::optional<int> choice = KeyEntry::Choose(LoadUiString(kSelectAnAction), names);
    return choice ? folder + names[size_t(*choice)] : std::string();
}
