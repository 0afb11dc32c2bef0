#pragma once
// What the fuzz targets share: a working folder of their own that is removed when the
// process ends, a quiet standard output, and the datagram framing of their inputs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace fuzz {

// Where the work folder goes: the shared-memory file system where there is one, since
// the targets write and replace files with every input and a disk's file system would
// write each of them out; else the system's temporary folder.
inline std::filesystem::path FilesRoot()
{
    std::error_code error;
    if (std::filesystem::is_directory("/dev/shm", error) && access("/dev/shm", W_OK | X_OK) == 0)
        return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

// A fresh folder under FilesRoot(), made the working directory once per process (with
// "cfg" and "results" in it) and removed at exit.
inline const std::string& WorkFolder()
{
    static const std::string folder = [] {
        std::string pattern = (FilesRoot() / "vka-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        std::filesystem::current_path(pattern);
        std::filesystem::create_directories("cfg");
        std::filesystem::create_directories("results");
        static std::string removeAtExit;
        removeAtExit = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
            std::filesystem::remove_all(removeAtExit, ignored);
        });
        return pattern;
    }();
    return folder;
}

// The programs' printed lines are not what a fuzz run looks at.
inline void QuietStandardOutput()
{
    static const bool done = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)done;
}

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

// Walks the datagrams of an input: each a u16 length (little-endian) and that many
// bytes, cut short at the end of the input and at the largest datagram the programs read.
class Datagrams {
public:
    static constexpr size_t kLargest = 1472;
    Datagrams(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Next(const uint8_t*& datagram, size_t& length)
    {
        if (at_ + 2 > size_)
            return false;
        size_t n = size_t(data_[at_] | (data_[at_ + 1] << 8));
        n = std::min(n, size_ - at_ - 2);
        datagram = data_ + at_ + 2;
        at_ += 2 + n;
        length = std::min(n, kLargest);
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

} // namespace fuzz
