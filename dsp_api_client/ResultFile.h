#pragma once
// The files the client writes (the saved trace, the polar pattern, captures) stand whole
// under their names or not at all. A file is written under a temporary name in its own
// folder and renamed over the earlier one once every byte of it is on the disk, so a
// full drive, a folder that cannot be written or a failed write leaves the earlier file
// as it was. A name that leads to a device or a pipe (a link to one) is written in place:
// there is no earlier file to keep, and every write is checked all the same.
//
// Names are the system's own, as the operator gave them: a link is followed (also one to
// a file not made yet), and the new file keeps the earlier one's rights; an earlier file
// the operator may not write is not replaced.
#include <cstddef>
#include <cstdio>
#include <string>

namespace api {

class ResultFile {
public:
    explicit ResultFile(const std::string& name);
    ~ResultFile();
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;

    // False when the file cannot be made.
    bool Open();
    // Appends; false once any write failed.
    bool Write(const void* data, size_t size);
    // True when the whole file stands under its name; otherwise what was written goes
    // and the earlier file stays.
    bool Commit();

private:
    std::string target_; // the file the name leads to; empty for a loop of links
    std::string temporary_;
    std::FILE* file_ = nullptr;
    bool inPlace_ = false;
    bool failed_ = false;
};

// The whole file in one call; false (the earlier file as it was) when it could not be
// written whole.
bool WriteResultFile(const std::string& name, const std::string& text);

} // namespace api
