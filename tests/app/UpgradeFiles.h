#pragma once
// What the upgrade tests share: update files as the release process writes them, an
// installation in a temporary folder, and a disk whose writes fail part way.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/UpdateFile.h"
#include "platform/ByteOrder.h"
#include "platform/Paths.h"

namespace upgrade_test {

inline std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

inline std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// An update file; the check word and version may be given wrong on purpose.
inline std::vector<uint8_t> UpdateFile(const std::vector<uint8_t>& program, const std::vector<uint8_t>& image,
                                       uint32_t version = kProgramVersion, bool goodCheckWord = true)
{
    std::vector<uint8_t> file(16);
    const uint32_t p = uint32_t(program.size()), d = uint32_t(image.size());
    WriteU32(&file[0], p);
    WriteU32(&file[4], d);
    WriteU32(&file[8], ReverseBits32(p ^ d) ^ (goodCheckWord ? 0u : 0x10u));
    WriteU32(&file[12], version);
    file.insert(file.end(), program.begin(), program.end());
    file.insert(file.end(), image.begin(), image.end());
    return file;
}

// A disk whose writes to files whose host path contains `part` stop after `budget`
// bytes: a file written there fails half way.
class FailingDisk {
public:
    FailingDisk(std::string part, size_t budget) : part_(std::move(part)), budget_(budget)
    {
        SetFileOpenerForTesting([this](const std::string& path, const char* mode) -> std::FILE* {
            std::FILE* real = std::fopen(path.c_str(), mode);
            if (!real || path.find(part_) == std::string::npos || mode[0] != 'w')
                return real;
            cookie_io_functions_t io{};
            io.write = [](void* c, const char* data, size_t size) -> ssize_t {
                auto* self = static_cast<Cookie*>(c);
                // A cookie's write reports a failure as 0 bytes written: a negative
                // count is not allowed there.
                if (self->disk->budget_ < size) {
                    errno = ENOSPC;
                    return 0;
                }
                self->disk->budget_ -= size;
                return ssize_t(std::fwrite(data, 1, size, self->real));
            };
            io.close = [](void* c) -> int {
                auto* self = static_cast<Cookie*>(c);
                const int r = std::fclose(self->real);
                delete self;
                return r;
            };
            return fopencookie(new Cookie{this, real}, mode, io);
        });
    }
    ~FailingDisk() { SetFileOpenerForTesting({}); }

private:
    struct Cookie {
        FailingDisk* disk;
        std::FILE* real;
    };
    std::string part_;
    size_t budget_;
};

} // namespace upgrade_test
