#include "dsp_api_client/ResultFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace api {
namespace {
// As many links as the system follows in one name.
constexpr int kMaxLinks = 40;

// The file a name leads to: links are followed, also one that points where no file is
// yet, so that the operator's link keeps pointing where it did and the file it points to
// is the one written. Empty for a loop of links.
std::string Target(const std::string& name)
{
    namespace fs = std::filesystem;
    fs::path path(name);
    for (int links = 0; links <= kMaxLinks; ++links) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error)))
            return path.string();
        const fs::path next = fs::read_symlink(path, error);
        if (error)
            return {};
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return {};
}
} // namespace

ResultFile::ResultFile(const std::string& name) : target_(Target(name)), temporary_(target_ + ".part") {}

ResultFile::~ResultFile()
{
    // Not committed: what was written of it goes.
    if (file_ == nullptr)
        return;
    std::fclose(file_);
    if (!inPlace_)
        ::unlink(temporary_.c_str());
}

bool ResultFile::Open()
{
    failed_ = true;
    if (target_.empty() || file_ != nullptr)
        return false;
    struct stat earlier {};
    const bool hasEarlier = ::stat(target_.c_str(), &earlier) == 0;
    if (hasEarlier && !S_ISREG(earlier.st_mode)) {
        // A device or a pipe is written in place; a folder holds no file.
        if (S_ISDIR(earlier.st_mode))
            return false;
        inPlace_ = true;
        file_ = std::fopen(target_.c_str(), "wb");
        failed_ = file_ == nullptr;
        return !failed_;
    }
    // An earlier file the operator may not write stays as it is.
    if (hasEarlier && ::access(target_.c_str(), W_OK) != 0)
        return false;
    // The temporary name is the client's own: a link found there is not followed.
    const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    if ((hasEarlier && ::fchmod(fd, earlier.st_mode & 0777) != 0) || (file_ = ::fdopen(fd, "wb")) == nullptr) {
        ::close(fd);
        ::unlink(temporary_.c_str());
        return false;
    }
    failed_ = false;
    return true;
}

bool ResultFile::Write(const void* data, size_t size)
{
    if (failed_ || file_ == nullptr)
        return false;
    failed_ = size != 0 && std::fwrite(data, 1, size, file_) != size;
    return !failed_;
}

bool ResultFile::Commit()
{
    if (file_ == nullptr)
        return false;
    bool whole = !failed_ && std::fflush(file_) == 0 && !std::ferror(file_);
    // On the disk before it takes the file's name: a power loss after the rename must not
    // leave an empty file under it.
    if (whole && !inPlace_ && ::fsync(fileno(file_)) != 0)
        whole = false;
    whole = std::fclose(file_) == 0 && whole;
    file_ = nullptr;
    if (!inPlace_) {
        whole = whole && std::rename(temporary_.c_str(), target_.c_str()) == 0;
        if (!whole)
            ::unlink(temporary_.c_str());
    }
    failed_ = !whole;
    return whole;
}

bool WriteResultFile(const std::string& name, const std::string& text)
{
    ResultFile file(name);
    return file.Open() && file.Write(text.data(), text.size()) && file.Commit();
}

} // namespace api
