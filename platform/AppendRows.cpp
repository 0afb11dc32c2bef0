#include "platform/AppendRows.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#include "platform/Paths.h"

bool AppendWholeRows(std::string_view name, std::string_view rows)
{
    const std::string path = MapPath(name);
    if (path.empty())
        return false;
    std::error_code missing;
    const std::uintmax_t before = std::filesystem::file_size(path, missing);
    std::FILE* file = OpenFile(name, "a+");
    if (!file)
        return false;
    // Unbuffered: the rows go out in the one write below, and its count is the truth.
    std::setvbuf(file, nullptr, _IONBF, 0);
    bool whole = rows.empty() || std::fwrite(rows.data(), 1, rows.size(), file) == rows.size();
    whole = std::fclose(file) == 0 && whole;
    // Whatever part of the rows the drive took goes again; cutting back frees room, so it
    // works on a full drive too.
    if (!whole && ::truncate(path.c_str(), missing ? off_t(0) : off_t(before)) != 0)
        std::perror(path.c_str());
    return whole;
}
