// "Export/Manage Files": the dialog sequence of the More menu item, and the file jobs it
// starts.
#include "app/FileManager.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <new>

#include "app/CVKAHXTDlg.h"
#include "app/IqRecordingFile.h"
#include "app/MoreBTN_MenuDlg.h"
#include "app/OutputFolder.h"
#include "app/StoredFiles.h"
#include "core/DspLinkWindow.h"
#include "core/FileJobEnd.h"
#include "core/GlobalSettings.h"
#include "core/KeyEntryDialogs.h"
#include "platform/Paths.h"
#include "platform/WholeFile.h"
#include "resources/StringTable.h"
#include "ui/ShowMessage.h"

namespace {
constexpr int kSelectAnAction = 3135;
constexpr int kCheckAllFiles = 2880;
constexpr int kActionTexts[4] = {2836, 2840, 2844, 3145}; // by mode

std::mutex g_removerMutex;
std::shared_ptr<std::function<bool(const std::string&)>> g_remover;

bool RemoveStoredFile(const std::string& name)
{
    std::shared_ptr<std::function<bool(const std::string&)>> remover;
    {
        std::lock_guard lock(g_removerMutex);
        remover = g_remover;
    }
    if (remover && !(*remover)(MapPath(name)))
        return false;
    return RemoveFile(name);
}

// Where the files of a group are listed and what may be done with them.
enum class Place { kResults, kConfig, kDrive };
struct FileGroup {
    const char* text;
    Place place;
    const char* pattern;
    int kind;
    int actions; // how many of the action texts are offered (0: none, the kind decides)
};
constexpr FileGroup kGroups[] = {
    {"CSV log files", Place::kResults, "*.csv", FileJob::kExport, 3},
    {"Screen capture files", Place::kResults, "*.png", FileJob::kExport, 3},
    {"Import Spectral Mask", Place::kDrive, "*.msk", FileJob::kImport, 0},
    {"Export Spectral Mask", Place::kConfig, "*.msk", FileJob::kExport, 3},
    {"Import TD-power Mask", Place::kDrive, "*.tdm", FileJob::kImport, 0},
    {"Export TD-power Mask", Place::kConfig, "*.tdm", FileJob::kExport, 3},
    {"IQ capture files", Place::kResults, "*.iqr", FileJob::kExport, 4},
    {"Decode IQ data on USB drive", Place::kDrive, "*.iqr", FileJob::kDecodeOnDrive, 0},
};

void ShowProgress(DspLinkWindow* window, const std::string& text)
{
    if (window)
        window->ShowProgress(text);
}

// A failed file before the job's end text: both stay until the operator's next action.
void ShowFailure(DspLinkWindow* window, const std::string& text)
{
    if (window)
        window->ShowOutcome(text, Outcome::kFailed);
}
} // namespace

bool CopyStoredFile(const std::string& source, const std::string& destination)
{
    std::FILE* in = OpenFile(source, "rb");
    if (in == nullptr)
        return false;
    // Written beside under a name of its own: a copy cut short never looks whole.
    WholeFileWriter out(destination);
    bool ok = out.Open();
    std::vector<char> buffer(1 << 20);
    while (ok) {
        const size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
        if (n > 0)
            ok = out.Write(buffer.data(), n);
        if (n < buffer.size()) {
            ok = ok && !std::ferror(in);
            break;
        }
    }
    std::fclose(in);
    return ok && out.Commit();
}

void SetFileJobRemoverForTesting(std::function<bool(const std::string& hostPath)> remover)
{
    std::lock_guard lock(g_removerMutex);
    g_remover = remover ? std::make_shared<std::function<bool(const std::string&)>>(std::move(remover)) : nullptr;
}

int FileJob::Run()
{
    const bool every = index == count;
    const bool decode = mode == kDecode;
    for (int i = every ? 0 : index; i < (every ? count : index + 1); ++i) {
        if (g_fileJobState.load() != FileJobState::kRunning)
            return -1;
        const std::string& name = names[size_t(i)];
        if (every)
            ShowProgress(window, UiText(decode ? "Decoding\n" : "Copying\n") + name);
        const bool done = decode ? DecodeIqRecordingFile(sourceFolder + name, destinationFolder + name)
                                 : CopyStoredFile(sourceFolder + name, destinationFolder + name);
        if (!done) {
            if (every)
                ShowFailure(window, UiText(decode ? "Error while decoding\n" : "Error while copying\n") + name);
            else if (decode)
                ShowFailure(window, UiText("Decoding error"));
            return 0;
        }
    }
    return 1;
}

bool FileJob::DeleteFiles()
{
    const bool every = index == count;
    bool all = true;
    for (int i = every ? 0 : index; i < (every ? count : index + 1); ++i)
        all = RemoveStoredFile(sourceFolder + names[size_t(i)]) && all;
    return all;
}

UINT FileJobThread(void* param)
{
    std::unique_ptr<FileJob> job(static_cast<FileJob*>(param));
    // Running from the moment the menu started it; a stop asked before this thread got
    // going stands.
    uint8_t idle = FileJobState::kIdle;
    g_fileJobState.compare_exchange_strong(idle, FileJobState::kRunning);
    const int result = job->Run();
    std::string text;
    bool succeeded = false;
    if (result == 0) {
        text = "File(s) Copy Error";
    } else if (result < 0) {
        text = "File process stopped by user";
    } else if ((job->mode == FileJob::kCopyThenDelete || job->mode == FileJob::kDecode) && job->kind == FileJob::kExport) {
        succeeded = job->DeleteFiles();
        text = succeeded ? "File(s) Copied and Original Deleted" : "Copied but unable to Delete Original";
    } else {
        text = "Selected File(s) Copied";
        succeeded = true;
    }
    // A failure's text stays where the operator reads it; only a job that went well
    // is followed by "File processing done.".
    EndFileJob(job->window, UiText(text), succeeded);
    return 0;
}

void MoreBTN_MenuDlg::OnFileManager()
{
    // The menu has closed. Files go to and come from a USB drive.
    const std::string drive = GetOutputFolder(1, FolderFlag::kUsbDrive);
    if (drive.empty()) {
        ShowMessage(UiText("No USB drive!"));
        return;
    }
    // One job at a time: a running one may be asked to stop between files.
    const uint8_t state = g_fileJobState.load();
    if (state == FileJobState::kRunning) {
        // A job that ends while the question is open is not stopped after it.
        if (AskYesNo(UiText("Stop the current file processing?"), m_mainWindow))
            AskFileJobStop();
        return;
    }
    if (state == FileJobState::kStopAsked) {
        ShowMessage(UiText("Please wait for stopping"));
        return;
    }
    std::unique_ptr<FileJob> job(new (std::nothrow) FileJob);
    if (!job) {
        ShowMessage(UiText("No memory!"));
        return;
    }
    job->window = m_mainWindow;

    std::vector<std::string> groupTexts;
    for (const FileGroup& g : kGroups)
        groupTexts.push_back(UiText(g.text));
    const auto group = KeyEntry::Choose(LoadUiString(kSelectAnAction), groupTexts);
    if (!group)
        return;
    const FileGroup& g = kGroups[*group];
    const std::string listed = g.place == Place::kResults ? "results\\" : g.place == Place::kConfig ? "cfg\\" : drive;
    job->kind = g.kind;
    switch (g.kind) {
    case FileJob::kExport: job->sourceFolder = listed; job->destinationFolder = drive; break;
    case FileJob::kImport: job->sourceFolder = drive; job->destinationFolder = "cfg\\"; break;
    default: job->sourceFolder = drive; job->destinationFolder = drive; break;
    }

    job->names = ListFilesByCreationTime(FileJob::kMostFiles, listed + g.pattern);
    job->count = int(job->names.size());
    if (job->count == 0) {
        ShowMessage("", 2876); // "No files found"
        return;
    }
    std::vector<std::string> fileItems = job->names;
    if (job->count > 1)
        fileItems.push_back(LoadUiString(kCheckAllFiles));
    const auto file = KeyEntry::Choose(LoadUiString(kSelectAnAction), fileItems);
    if (!file)
        return;
    job->index = *file;

    if (g.kind == FileJob::kDecodeOnDrive) {
        job->mode = FileJob::kDecode;
    } else if (g.kind == FileJob::kExport) {
        std::vector<std::string> actions;
        for (int a = 0; a < g.actions; ++a)
            actions.push_back(LoadUiString(kActionTexts[a]));
        const auto action = KeyEntry::Choose(LoadUiString(kSelectAnAction), actions);
        if (!action)
            return;
        job->mode = *action;
        if (job->mode == FileJob::kDeleteOnly) {
            const bool deleted = job->DeleteFiles();
            if (m_mainWindow)
                m_mainWindow->ShowOutcome(UiText(deleted ? "Selected File(s) Deleted" : "Unable to delete file(s)"),
                                          deleted ? Outcome::kDone : Outcome::kFailed);
            return;
        }
    } else {
        job->mode = FileJob::kCopy;
    }

    if (m_mainWindow) {
        m_mainWindow->EnableFileJobKeys(false);
        m_mainWindow->ShowProgress(UiText("Handling large file. Wait."));
    }
    // Running before the thread exists: a second job or a close asked meanwhile is refused.
    g_fileJobState = FileJobState::kRunning;
    FileJob* handedOver = job.release();
    std::shared_ptr<CWinThread> thread = AfxBeginThread(FileJobThread, handedOver);
    if (!thread) {
        delete handedOver;
        g_fileJobState = FileJobState::kIdle;
        if (m_mainWindow) {
            m_mainWindow->ShowOutcome(UiText("File handle Thread error"), Outcome::kFailed);
            m_mainWindow->EnableFileJobKeys(true);
        }
        return;
    }
    if (m_mainWindow)
        m_mainWindow->AdoptFileJobThread(std::move(thread));
}
