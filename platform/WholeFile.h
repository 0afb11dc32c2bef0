#pragma once
// Files the program rewrites are replaced whole: what is written goes to a temporary
// name in the same folder, is flushed to the disk, and is then renamed over the old file.
// A crash, a full disk or a removed drive leaves either the old file or the new one,
// never a mix. Names as the system writes them ("cfg\defaultsettings.cfg", "E:\x.dat").
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// The temporary name beside a file.
std::string TemporaryNameFor(std::string_view name);

// One file written under its temporary name. Nothing shows under the file's own name
// until Commit; a writer that is dropped without it removes what it wrote.
class WholeFileWriter {
public:
    explicit WholeFileWriter(std::string name);
    ~WholeFileWriter();
    WholeFileWriter(const WholeFileWriter&) = delete;
    WholeFileWriter& operator=(const WholeFileWriter&) = delete;

    // Creates the folder when it is missing and opens the temporary file; false when it
    // cannot be made.
    bool Open();
    // Appends; false once any write failed.
    bool Write(const void* data, size_t size);
    // Flushes and closes the temporary file: true when all of it is on the disk.
    bool Finish();
    // Renames the finished temporary over the file.
    bool Commit();
    // Removes the temporary file.
    void Discard();

private:
    std::string name_;
    std::FILE* file_ = nullptr;
    bool failed_ = false;
    bool finished_ = false;
    bool committed_ = false;
};

// The whole file in one call: open, write, flush, rename. False (the old file as it
// was) when any step failed.
bool ReplaceFileWhole(std::string_view name, const void* data, size_t size);
