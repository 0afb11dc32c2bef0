/*
 * Writes a file under the name with ".part" appended, then renames it over the target. Open
 * creates that file through OpenFile, Write appends while no write has failed, Finish flushes,
 * syncs and closes, and Commit renames after a successful Finish. The destructor discards any
 * writer that was not committed.
 */
#include "platform/WholeFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/Paths.h"

std::string TemporaryNameFor(std::string_view name) { return std::string(name) + ".part"; }

WholeFileWriter::WholeFileWriter(std::string name) : name_(std::move(name)) {}

WholeFileWriter::~WholeFileWriter()
{
    if (!committed_)
        Discard();
}

bool WholeFileWriter::Open()
{
    // A second Open keeps the file already open.
    if (file_ != nullptr)
        return true;
    file_ = OpenFile(TemporaryNameFor(name_), "wb");
    failed_ = file_ == nullptr;
    finished_ = committed_ = false;
    return !failed_;
}

bool WholeFileWriter::Write(const void* data, size_t size)
{
    if (file_ == nullptr || failed_)
        return false;
    // The first failure sticks: every later Write returns false without writing.
    if (size != 0 && std::fwrite(data, 1, size, file_) != size)
        failed_ = true;
    return !failed_;
}

bool WholeFileWriter::Finish()
{
    // Once closed, a repeat call returns the result the first call recorded.
    if (file_ == nullptr)
        return finished_ && !failed_;
    bool ok = !failed_ && std::fflush(file_) == 0 && !std::ferror(file_);
    // On the disk before it takes the file's name: a power loss after the rename must
    // not leave an empty file under it. A stream that is not a file (a test's stand-in)
    // has nothing to sync.
    const int fd = fileno(file_);
    // fsync returns EINVAL for streams that cannot be synced, which is not counted as a failure.
    if (ok && fd >= 0 && fsync(fd) != 0 && errno != EINVAL)
        ok = false;
    // fclose runs even after an earlier failure, so the stream is always released.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    failed_ = !ok;
    finished_ = true;
    return ok;
}

bool WholeFileWriter::Commit()
{
    if (!Finish())
        return false;
    const std::string from = MapPath(TemporaryNameFor(name_)), to = MapPath(name_);
    if (from.empty() || to.empty() || std::rename(from.c_str(), to.c_str()) != 0) {
        failed_ = true;
        return false;
    }
    committed_ = true;
    return true;
}

void WholeFileWriter::Discard()
{
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    // After a commit the temporary name no longer exists, so there is nothing to remove.
    if (!committed_)
        RemoveFile(TemporaryNameFor(name_));
    failed_ = true;
}

bool ReplaceFileWhole(std::string_view name, const void* data, size_t size)
{
    WholeFileWriter writer{std::string(name)};
    return writer.Open() && writer.Write(data, size) && writer.Commit();
}
