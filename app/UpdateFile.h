#pragma once
// The update file that replaces the program and its DSP image in one step: a 16-byte
// header (program size, image size, check word, version) and the two payloads.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

// The program's own version (a date written as yyyymmdd); an update file counts only
// when its version is at least this.
inline constexpr uint32_t kProgramVersion = 20260427;

struct UpdateFileHeader {
    static constexpr size_t kSize = 16;
    uint32_t programSize = 0;
    uint32_t imageSize = 0;
    uint32_t checkWord = 0; // the bit reversal of programSize XOR imageSize
    uint32_t version = 0;

    static UpdateFileHeader Read(const uint8_t* bytes);
    bool CheckWordMatches() const;
    // Both payloads hold bytes: an empty program or image would leave nothing that runs.
    bool CarriesBoth() const { return programSize > 0 && imageSize > 0; }
    // The check word matches, both payloads hold bytes and the version is not older than
    // this program.
    bool Acceptable() const { return CheckWordMatches() && CarriesBoth() && version >= kProgramVersion; }
    // The file length the header promises.
    uint64_t FileSize() const { return kSize + uint64_t(programSize) + imageSize; }
};

// Bit 0 becomes bit 31, bit 1 bit 30, and so on.
uint32_t ReverseBits32(uint32_t value);

// What an upgrade of one instrument variant reads and replaces. The program file is the
// one this process was started from; the image and its backup lie in the working
// directory.
struct UpgradeFiles {
    std::string updateFile;     // at the root of a drive: "VKA_update.bin"
    std::string program;        // host path of the program file
    std::string programBackup;  // beside it: "VKA.old"
    std::string image;          // "RF_DSP.bin"
    std::string imageBackup;    // "RF_DSP.old"
    std::string programName;    // how the messages name the program: "VKA.exe"
    int restartCode = 0;
};

// None for the variant without an upgrade (PEB).
std::optional<UpgradeFiles> UpgradeFilesFor(uint8_t variant);

// Where the written files go before they take the installed names.
std::string StagedName(const std::string& name);

// Looks at the update file on every drive and opens the newest acceptable one ("rb");
// null with `message` (in the operator's language) when none is found, none can be read or the newest is
// older than this program.
std::FILE* FindUpdateImage(const UpgradeFiles& files, std::string& message);

// Checks the whole update file (header, check word, payload sizes, version, length) and writes both
// payloads beside the installed files (StagedName); closes the update file. 0 on
// success, else a negative code with `message`: -2 header read, -3 header check or
// version, -4 no memory, -5 program file open, -6 program read, -7 write, -8 image file
// open, -9 image read. Nothing installed is touched; what was written beside
// is removed on failure.
int WriteProgramFile(const UpgradeFiles& files, std::FILE* update, std::string& message);

// Puts the staged files in place: the old backups go, the installed files become the
// backups and the staged files take their names. Any failure puts the installed files
// back and removes the staged ones. True when the new files are in place.
bool InstallStagedFiles(const UpgradeFiles& files, std::string& message);

// The upgrade this process installed since the restart loop began, if any: the restart
// loop falls back on its backups when the new program cannot be started.
std::optional<UpgradeFiles> InstalledUpgrade();
void ForgetInstalledUpgrade();

// The backups take the installed names again, replacing the new program and image.
// True when both are back.
bool PutBackReplacedFiles(const UpgradeFiles& files);

// Tests make renames fail: the function is asked first (host paths) and its false
// fails the rename. An empty function returns to the file system's rename.
using RenameHook = std::function<bool(const std::string& from, const std::string& to)>;
void SetUpgradeRenameForTesting(RenameHook hook);
