#pragma once
// The file jobs of the "Export/Manage Files" item: CSV logs, screen captures, masks and
// IQ capture files copied between the instrument's folders and a USB drive, deleted, or
// IQ files decoded, one job at a time on a worker thread while the measurement goes on.
#include <functional>
#include <string>
#include <vector>

#include "platform/Thread.h"

class DspLinkWindow;

class FileJob {
public:
    enum Mode : int { kCopy = 0, kCopyThenDelete = 1, kDeleteOnly = 2, kDecode = 3 };
    enum Kind : int { kExport = 0, kImport = 1, kDecodeOnDrive = 2 };
    static constexpr size_t kMostFiles = 1000;

    // Folders as the system writes them ("results\", "cfg\", "E:\").
    std::string sourceFolder;
    std::string destinationFolder;
    std::vector<std::string> names; // the files found, newest first
    int count = 0;                  // names.size()
    int index = 0;                  // the chosen file; count = every file
    int mode = kCopy;
    int kind = kExport;
    // Shows the progress on its status key; its keys 107-120 rest while the job runs.
    DspLinkWindow* window = nullptr;

    // 1 when every chosen file was handled, 0 at the first failure (the rest are not
    // handled), -1 when a stop was asked between files.
    int Run();
    // True when every chosen file was deleted from the source folder.
    bool DeleteFiles();
};

// The worker: runs the job, shows how it ended, gives the keys back and frees the job.
UINT FileJobThread(void* job);

// Copies a file (names as the system writes them), replacing one of the destination's
// name; what is copied becomes visible under its name only when it is whole.
bool CopyStoredFile(const std::string& source, const std::string& destination);

// Tests make deletions fail: the function is asked first (with the host path) and its
// false fails the deletion. An empty function returns to the file system.
void SetFileJobRemoverForTesting(std::function<bool(const std::string& hostPath)> remover);
