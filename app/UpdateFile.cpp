/*
 * Checks, stages and installs an update file holding a new program and its DSP image, and can
 * restore the replaced files. FindUpdateImage opens the newest copy on the removable drives.
 * WriteProgramFile validates it and copies both payloads to ".new" names. InstallStagedFiles swaps
 * the installed files for ".old" backups and the staged ones into place, undoing on failure, and
 * records the upgrade for InstalledUpgrade. Every rename goes through Rename, which a test hook
 * can make fail.
 */
#include "app/UpdateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "app/AppGlobals.h"
#include "app/RestartLoop.h"
#include "core/InstrumentVariant.h"
#include "platform/ByteOrder.h"
#include "platform/Paths.h"
#include "resources/StringTable.h"

namespace {
constexpr size_t kChunk = 1 << 20;

std::mutex g_renameMutex;
std::shared_ptr<RenameHook> g_renameHook;

std::mutex g_installedMutex;
std::optional<UpgradeFiles> g_installed;

// An unmappable path fails before the file system is touched. The hook is copied out under the
// lock and called outside it, so a hook replaced meanwhile stays alive for this call.
bool Rename(const std::string& from, const std::string& to)
{
    const std::string hostFrom = MapPath(from), hostTo = MapPath(to);
    if (hostFrom.empty() || hostTo.empty())
        return false;
    std::shared_ptr<RenameHook> hook;
    {
        std::lock_guard lock(g_renameMutex);
        hook = g_renameHook;
    }
    if (hook && !(*hook)(hostFrom, hostTo))
        return false;
    return std::rename(hostFrom.c_str(), hostTo.c_str()) == 0;
}

// The backup name of a file: its extension replaced by ".old" ("VKA" gets one).
std::string BackupName(const std::string& name)
{
    std::filesystem::path path(name);
    return path.replace_extension(".old").string();
}

// The file's length from its current position's stream, or -1.
int64_t StreamLength(std::FILE* f)
{
    // Returns the whole length, not what remains, and seeks back to where it started, so a header
    // already read stays consumed.
    const off_t here = ftello(f);
    if (here < 0 || fseeko(f, 0, SEEK_END) != 0)
        return -1;
    const off_t end = ftello(f);
    if (fseeko(f, here, SEEK_SET) != 0)
        return -1;
    return end;
}

// Makes what was written durable before it takes an installed name.
void SyncStream(std::FILE* f)
{
    // A failed flush sets the stream's error indicator, which StagePayload checks after this call.
    std::fflush(f);
    const int fd = fileno(f);
    if (fd >= 0)
        fsync(fd);
}

// Syncs the folder so the renames done in it become durable. A name without a folder part means
// the current directory.
void SyncFolderOf(const std::string& name)
{
    const std::string host = MapPath(name);
    std::string folder = std::filesystem::path(host).parent_path().string();
    if (folder.empty())
        folder = ".";
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

enum class Copy { kDone, kReadShort, kWriteShort };

// Copies `bytes` from the update file to the stream in pieces.
Copy CopyPayload(std::FILE* from, std::FILE* to, uint64_t bytes, std::vector<uint8_t>& buffer)
{
    while (bytes > 0) {
        // The last piece takes the remainder: 2.5 MiB through a 1 MiB buffer copies 1, 1 and 0.5
        // MiB.
        const size_t piece = size_t(std::min<uint64_t>(bytes, buffer.size()));
        if (std::fread(buffer.data(), 1, piece, from) != piece)
            return Copy::kReadShort;
        if (std::fwrite(buffer.data(), 1, piece, to) != piece)
            return Copy::kWriteShort;
        bytes -= piece;
    }
    return Copy::kDone;
}

// Writes one payload to its staged name; 0 or the failing step's code.
int StagePayload(std::FILE* update, uint64_t bytes, const std::string& staged, int openCode,
                 std::vector<uint8_t>& buffer)
{
    // Codes derive from openCode: openCode itself when the staged file cannot be opened, one less
    // for a short read, two less for a failed write. With -5 these are -5, -6 and -7, the cases
    // WriteProgramFile maps.
    std::FILE* out = OpenFile(staged, "wb");
    if (out == nullptr)
        return openCode;
    Copy copied = CopyPayload(update, out, bytes, buffer);
    if (copied == Copy::kDone) {
        SyncStream(out);
        if (std::ferror(out))
            copied = Copy::kWriteShort;
    }
    // A failed close counts as a write failure, but never hides an earlier read failure.
    if (std::fclose(out) != 0 && copied == Copy::kDone)
        copied = Copy::kWriteShort;
    return copied == Copy::kDone ? 0 : copied == Copy::kReadShort ? openCode - 1 : openCode - 2;
}

// The new program file may run like the one it replaces.
void TakePermissions(const std::string& installed, const std::string& staged)
{
    struct stat st{};
    // Only the permission bits are copied; with no installed file to copy them from, 0755 is used.
    const mode_t mode = stat(MapPath(installed).c_str(), &st) == 0 ? (st.st_mode & 07777) : 0755;
    chmod(MapPath(staged).c_str(), mode);
}
} // namespace

UpdateFileHeader UpdateFileHeader::Read(const uint8_t* bytes)
{
    return {ReadU32(bytes), ReadU32(bytes + 4), ReadU32(bytes + 8), ReadU32(bytes + 12)};
}

// Example: sizes 1 and 0 XOR to 1, whose reversal 0x80000000 is the word expected.
bool UpdateFileHeader::CheckWordMatches() const { return checkWord == ReverseBits32(programSize ^ imageSize); }

uint32_t ReverseBits32(uint32_t value)
{
    uint32_t reversed = 0;
    for (int i = 0; i < 32; ++i, value >>= 1)
        reversed = (reversed << 1) | (value & 1);
    return reversed;
}

std::optional<UpgradeFiles> UpgradeFilesFor(uint8_t variant)
{
    UpgradeFiles files;
    files.program = InstalledProgramFile();
    files.programBackup = BackupName(files.program);
    if (variant == InstrumentVariant::kVka) {
        files.updateFile = "VKA_update.bin";
        files.image = "RF_DSP.bin";
        files.programName = "VKA.exe";
        files.restartCode = RestartCode::kRelaunchVka;
    } else if (variant == InstrumentVariant::kHxt) {
        files.updateFile = "HXT_update.bin";
        files.image = "HXT_DSP.bin";
        files.programName = "HXT.exe";
        files.restartCode = RestartCode::kRelaunchHxt;
    } else {
        return std::nullopt;
    }
    files.imageBackup = BackupName(files.image);
    return files;
}

std::string StagedName(const std::string& name) { return name + ".new"; }

// Each candidate's header is read and the file closed again. Only the winner is reopened, so
// WriteProgramFile reads its header once more.
std::FILE* FindUpdateImage(const UpgradeFiles& files, std::string& message)
{
    struct Found {
        std::string name;
        uint32_t version;
    };
    // Separates a missing file from unreadable ones: files present but none readable give the
    // header read error.
    bool anyPresent = false;
    std::optional<Found> best;
    for (const DriveRoot& drive : RemovableDrives()) {
        const std::string name = std::string(1, drive.letter) + ":\\" + files.updateFile;
        std::error_code error;
        if (!std::filesystem::is_regular_file(MapPath(name), error))
            continue;
        anyPresent = true;
        std::FILE* f = OpenFile(name, "rb");
        if (f == nullptr)
            continue;
        uint8_t bytes[UpdateFileHeader::kSize];
        const bool whole = std::fread(bytes, 1, sizeof bytes, f) == sizeof bytes;
        std::fclose(f);
        if (!whole)
            continue; // a header that cannot be read is not a candidate
        const uint32_t version = UpdateFileHeader::Read(bytes).version;
        // Drives come in letter order: on equal versions the lower letter stays.
        if (!best || version > best->version)
            best = Found{name, version};
    }
    if (!anyPresent) {
        message = UiText("Required file ") + "'" + files.updateFile + "' " + UiText("not found on any drives");
        return nullptr;
    }
    if (!best) {
        message = UiText("Upgrade file header read error");
        return nullptr;
    }
    if (best->version < kProgramVersion) {
        message = UiText("Update version is lower than the existing version. Abort.");
        return nullptr;
    }
    std::FILE* f = OpenFile(best->name, "rb");
    if (f == nullptr)
        message = UiText("Upgrade file header read error");
    return f;
}

int WriteProgramFile(const UpgradeFiles& files, std::FILE* update, std::string& message)
{
    const std::string stagedProgram = StagedName(files.program), stagedImage = StagedName(files.image);
    // Every failure closes the update file and removes both staged names, written or not, so no
    // half-written file stays behind.
    auto fail = [&](int code, const char* text) {
        std::fclose(update);
        RemoveFile(stagedProgram);
        RemoveFile(stagedImage);
        message = UiText(text);
        return code;
    };
    uint8_t bytes[UpdateFileHeader::kSize];
    if (std::fread(bytes, 1, sizeof bytes, update) != sizeof bytes)
        return fail(-2, "Upgrade file header read error");
    const UpdateFileHeader header = UpdateFileHeader::Read(bytes);
    if (!header.Acceptable())
        return fail(-3, "Upgrade file header encoding error");
    // The whole file is checked before anything is written: a file cut short fails here.
    const int64_t length = StreamLength(update);
    // Two checks place the blame. A file ending inside the program payload gives -6, one ending
    // inside the image gives -9. With sizes 100 and 50, the program needs 116 bytes and the whole
    // file 166.
    if (length < 0 || uint64_t(length) < UpdateFileHeader::kSize + uint64_t(header.programSize))
        return fail(-6, ".exe file read error");
    if (uint64_t(length) < header.FileSize())
        return fail(-9, ".bin file read error");

    std::vector<uint8_t> buffer;
    try {
        // The larger payload plus one, capped at kChunk: sizes 100 and 50 give a 101-byte buffer.
        buffer.resize(size_t(std::min<uint64_t>(kChunk, std::max(header.programSize, header.imageSize) + 1ull)));
    } catch (const std::bad_alloc&) {
        return fail(-4, "Not enough memory");
    }
    // The program is staged first, so the image copy continues where the program payload ended in
    // the update file.
    switch (StagePayload(update, header.programSize, stagedProgram, -5, buffer)) {
    case 0: break;
    case -5: return fail(-5, "Can not open .exe file for read-write");
    case -6: return fail(-6, ".exe file read error");
    default: return fail(-7, ".exe file write error");
    }
    TakePermissions(files.program, stagedProgram);
    switch (StagePayload(update, header.imageSize, stagedImage, -8, buffer)) {
    case 0: break;
    case -8: return fail(-8, "Can not open .bin file for read-write");
    case -9: return fail(-9, ".bin file read error");
    default: return fail(-7, ".bin file write error");
    }
    std::fclose(update);
    return 0;
}

bool InstallStagedFiles(const UpgradeFiles& files, std::string& message)
{
    const std::string stagedProgram = StagedName(files.program), stagedImage = StagedName(files.image);
    auto fail = [&](const std::string& text) {
        RemoveFile(stagedProgram);
        RemoveFile(stagedImage);
        message = UiText(text);
        return false;
    };
    const std::string programError = "Error while renaming " + files.programName + " file";
    const std::string imageError = "Error while renaming " + files.image + " file";

    // A backup left by an earlier upgrade goes.
    RemoveFile(files.programBackup);
    RemoveFile(files.imageBackup);
    // Each later failure undoes every earlier rename: a failure at the third rename moves both
    // backups back, so the installed names hold the old files again.
    if (!Rename(files.program, files.programBackup))
        return fail(programError);
    if (!Rename(files.image, files.imageBackup)) {
        Rename(files.programBackup, files.program);
        return fail(imageError);
    }
    if (!Rename(stagedProgram, files.program)) {
        Rename(files.programBackup, files.program);
        Rename(files.imageBackup, files.image);
        return fail(programError);
    }
    if (!Rename(stagedImage, files.image)) {
        // The new program goes again; both old files come back under their names.
        Rename(files.program, stagedProgram);
        Rename(files.programBackup, files.program);
        Rename(files.imageBackup, files.image);
        return fail(imageError);
    }
    // The folder syncs make the renames durable before the upgrade is recorded under the mutex
    // that InstalledUpgrade and ForgetInstalledUpgrade share.
    SyncFolderOf(files.program);
    SyncFolderOf(files.image);
    std::lock_guard lock(g_installedMutex);
    g_installed = files;
    return true;
}

std::optional<UpgradeFiles> InstalledUpgrade()
{
    std::lock_guard lock(g_installedMutex);
    return g_installed;
}

void ForgetInstalledUpgrade()
{
    std::lock_guard lock(g_installedMutex);
    g_installed.reset();
}

bool PutBackReplacedFiles(const UpgradeFiles& files)
{
    // A rename over the new file replaces it in one step: there is always a file under
    // the installed name.
    const bool program = Rename(files.programBackup, files.program);
    // The image is put back even when the program rename failed; true only when both succeeded.
    const bool image = Rename(files.imageBackup, files.image);
    SyncFolderOf(files.program);
    SyncFolderOf(files.image);
    return program && image;
}

void SetUpgradeRenameForTesting(RenameHook hook)
{
    std::lock_guard lock(g_renameMutex);
    // An empty hook clears the pointer. A new one is stored as a fresh shared object, so a Rename
    // already holding the old one finishes with it.
    g_renameHook = hook ? std::make_shared<RenameHook>(std::move(hook)) : nullptr;
}
