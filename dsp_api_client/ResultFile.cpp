#include "dsp_api_client/ResultFile.h"

#include <filesystem>

#include "platform/WholeFile.h"

namespace api {
namespace {
// The file a name leads to: a link is followed, so that the operator's link keeps
// pointing where it did and the file it points to is the one replaced.
std::filesystem::path Target(const std::string& name)
{
    std::error_code error;
    std::filesystem::path target = std::filesystem::canonical(name, error);
    return error ? std::filesystem::path(name) : target;
}

// A device or a pipe: written in place, as it holds no file to keep.
bool IsWrittenInPlace(const std::filesystem::path& target)
{
    std::error_code error;
    const auto status = std::filesystem::status(target, error);
    return !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
           !std::filesystem::is_directory(status);
}
} // namespace

ResultFile::ResultFile(const std::string& name)
{
    const std::filesystem::path target = Target(name);
    target_ = target.string();
    if (!IsWrittenInPlace(target))
        whole_ = std::make_unique<WholeFileWriter>(target_);
}

ResultFile::~ResultFile()
{
    if (inPlace_ != nullptr)
        std::fclose(inPlace_);
}

bool ResultFile::Open()
{
    if (whole_)
        failed_ = !whole_->Open();
    else
        failed_ = (inPlace_ = std::fopen(target_.c_str(), "wb")) == nullptr;
    return !failed_;
}

bool ResultFile::Write(const void* data, size_t size)
{
    if (failed_)
        return false;
    if (whole_)
        failed_ = !whole_->Write(data, size);
    else
        failed_ = inPlace_ == nullptr || (size != 0 && std::fwrite(data, 1, size, inPlace_) != size);
    return !failed_;
}

bool ResultFile::Commit()
{
    if (whole_) {
        if (failed_)
            whole_->Discard();
        return !failed_ && whole_->Commit();
    }
    if (inPlace_ == nullptr)
        return false;
    const bool flushed = std::fflush(inPlace_) == 0 && !std::ferror(inPlace_);
    const bool closed = std::fclose(inPlace_) == 0;
    inPlace_ = nullptr;
    return !failed_ && flushed && closed;
}

bool WriteResultFile(const std::string& name, const std::string& text)
{
    ResultFile file(name);
    return file.Open() && file.Write(text.data(), text.size()) && file.Commit();
}

} // namespace api
