// File jobs on the worker thread, on real files in a temporary folder with another one
// standing for the USB drive: what is copied, decoded and deleted, where a job stops,
// and what the status key says at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/FileManager.h"
#include "app/IqRecordingFile.h"
#include "core/CaptureFiles.h"
#include "core/FileJobEnd.h"
#include "core/GlobalSettings.h"
#include "platform/Paths.h"
#include "tests/app/UpgradeFiles.h"
#include "tests/core/FakeLinkWindow.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::string Contents(const fs::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class FileJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = fs::current_path();
        fs::current_path(work_.Path());
        fs::create_directories("results");
        fs::create_directories("cfg");
        SetDriveRootsForTesting({{'E', usb_.Path().string()}});
        g_fileJobState = FileJobState::kIdle;
    }
    void TearDown() override
    {
        SetFileOpenerForTesting({});
        SetFileJobRemoverForTesting({});
        SetDriveRootsForTesting({});
        g_fileJobState = FileJobState::kIdle;
        fs::current_path(previous_);
    }

    // Five logs in results, exported to the drive.
    FileJob* ExportJob(int mode, int index = 5)
    {
        auto* job = new FileJob;
        job->sourceFolder = "results\\";
        job->destinationFolder = "E:\\";
        for (int i = 0; i < 5; ++i) {
            const std::string name = "log" + std::to_string(i) + ".csv";
            std::ofstream(fs::path("results") / name) << "row of log " << i << "\n";
            job->names.push_back(name);
        }
        job->count = 5;
        job->index = index;
        job->mode = mode;
        job->kind = FileJob::kExport;
        job->window = &window_;
        return job;
    }

    // Runs the job on its thread as the menu does and waits for its end.
    void RunOnWorker(FileJob* job)
    {
        auto thread = AfxBeginThread(FileJobThread, job);
        ASSERT_TRUE(thread);
        ASSERT_TRUE(thread->WaitForEnd(10000));
        EXPECT_EQ(g_fileJobState.load(), FileJobState::kIdle) << "the job's end takes effect without a paint";
        ASSERT_FALSE(window_.JobKeyStates().empty());
        EXPECT_EQ(window_.JobKeyStates().back(), true) << "the keys are given back";
        EXPECT_TRUE(window_.KeyStates().empty()) << "a job's end leaves the captures' hold alone";
    }

    // The last two texts of the status key.
    std::vector<std::string> EndTexts() const
    {
        const auto& t = window_.statusTexts;
        return t.size() < 2 ? t : std::vector<std::string>(t.end() - 2, t.end());
    }

    TempDir work_, usb_;
    fs::path previous_;
    FakeLinkWindow window_;
};

TEST_F(FileJobTest, CopyThenDeleteMovesEveryFileAndSaysSo)
{
    std::ofstream(usb_.Path() / "log2.csv") << "an older log of that name";
    RunOnWorker(ExportJob(FileJob::kCopyThenDelete));
    for (int i = 0; i < 5; ++i) {
        const std::string name = "log" + std::to_string(i) + ".csv";
        EXPECT_EQ(Contents(usb_.Path() / name), "row of log " + std::to_string(i) + "\n");
        EXPECT_FALSE(fs::exists(fs::path("results") / name));
    }
    EXPECT_EQ(window_.statusTexts.front(), "Copying\nlog0.csv");
    EXPECT_EQ(EndTexts(), (std::vector<std::string>{"File(s) Copied and Original Deleted", "File processing done."}));
    EXPECT_EQ(std::distance(fs::directory_iterator(usb_.Path()), {}), 5) << "no partial copies left";
}

// A stop asked while the third of five files is copied: the third completes, the rest
// stay, and nothing is deleted.
TEST_F(FileJobTest, StopTakesEffectBetweenFiles)
{
    int copies = 0;
    SetFileOpenerForTesting([&](const std::string& path, const char* mode) {
        if (mode[0] == 'w' && ++copies == 3)
            AskFileJobStop(); // the operator answers Yes to the stop question
        return std::fopen(path.c_str(), mode);
    });
    RunOnWorker(ExportJob(FileJob::kCopyThenDelete));
    EXPECT_TRUE(fs::exists(usb_.Path() / "log2.csv"));
    EXPECT_FALSE(fs::exists(usb_.Path() / "log3.csv"));
    EXPECT_EQ(std::distance(fs::directory_iterator("results"), {}), 5) << "nothing deleted";
    EXPECT_EQ(window_.LastStatus(), "File process stopped by user");
}

TEST_F(FileJobTest, FailuresNameTheFileAndEndTheJob)
{
    // The drive refuses the second file: the first stays copied, nothing is deleted.
    SetFileOpenerForTesting([](const std::string& path, const char* mode) -> std::FILE* {
        if (mode[0] == 'w' && path.find("log1.csv") != std::string::npos)
            return nullptr;
        return std::fopen(path.c_str(), mode);
    });
    RunOnWorker(ExportJob(FileJob::kCopyThenDelete));
    EXPECT_TRUE(fs::exists(usb_.Path() / "log0.csv"));
    EXPECT_FALSE(fs::exists(usb_.Path() / "log2.csv"));
    EXPECT_EQ(std::distance(fs::directory_iterator("results"), {}), 5);
    ASSERT_GE(window_.statusTexts.size(), 2u);
    EXPECT_EQ(window_.statusTexts[window_.statusTexts.size() - 2], "Error while copying\nlog1.csv");
    EXPECT_EQ(window_.LastStatus(), "File(s) Copy Error");

    // Copied, but one original cannot be deleted.
    SetFileOpenerForTesting({});
    SetFileJobRemoverForTesting([](const std::string& path) { return path.find("log3.csv") == std::string::npos; });
    window_.statusTexts.clear();
    RunOnWorker(ExportJob(FileJob::kCopyThenDelete));
    EXPECT_EQ(window_.LastStatus(), "Copied but unable to Delete Original") << "a partial failure is not done";
    EXPECT_TRUE(fs::exists("results/log3.csv"));
    EXPECT_FALSE(fs::exists("results/log4.csv"));

    // Delete only, the chosen file.
    std::unique_ptr<FileJob> job(ExportJob(FileJob::kDeleteOnly, 3));
    EXPECT_FALSE(job->DeleteFiles());
    job->index = 4;
    EXPECT_TRUE(job->DeleteFiles());
    EXPECT_FALSE(fs::exists("results/log4.csv"));
}

// Decoding: the float file and its description land beside the source on the drive, or
// on the drive from an export that then deletes the original.
TEST_F(FileJobTest, DecodingWritesDataAndDescription)
{
    IqFileHeader h;
    h.samplePairs = 2;
    h.scale = 1.0f;
    uint8_t header[IqFileHeader::kSize];
    h.Write(header);
    std::string bytes(reinterpret_cast<const char*>(header), sizeof header);
    bytes += std::string("\x01\x00\x02\x00\x03\x00\x04\x00", 8);
    std::ofstream(usb_.Path() / "IQraw_a.iqr", std::ios::binary) << bytes;
    std::ofstream(usb_.Path() / "IQraw_b.iqr", std::ios::binary) << "not an IQ file";

    auto* job = new FileJob;
    job->sourceFolder = job->destinationFolder = "E:\\";
    job->names = {"IQraw_a.iqr", "IQraw_b.iqr"};
    job->count = 2;
    job->index = 2;
    job->mode = FileJob::kDecode;
    job->kind = FileJob::kDecodeOnDrive;
    job->window = &window_;
    RunOnWorker(job);
    EXPECT_EQ(fs::file_size(usb_.Path() / "IQraw_a.dat"), 16u);
    EXPECT_TRUE(fs::exists(usb_.Path() / "IQhdr_a.txt"));
    EXPECT_TRUE(fs::exists(usb_.Path() / "IQraw_a.iqr")) << "decoding on the drive deletes nothing";
    EXPECT_EQ(window_.statusTexts[window_.statusTexts.size() - 2], "Error while decoding\nIQraw_b.iqr");

    // One chosen file exported by decoding, then its original deleted.
    fs::rename(usb_.Path() / "IQraw_a.iqr", "results/IQraw_c.iqr");
    job = new FileJob;
    job->sourceFolder = "results\\";
    job->destinationFolder = "E:\\";
    job->names = {"IQraw_c.iqr"};
    job->count = 1;
    job->index = 0;
    job->mode = FileJob::kDecode;
    job->kind = FileJob::kExport;
    job->window = &window_;
    RunOnWorker(job);
    EXPECT_EQ(EndTexts(), (std::vector<std::string>{"File(s) Copied and Original Deleted", "File processing done."}));
    EXPECT_EQ(fs::file_size(usb_.Path() / "IQraw_c.dat"), 16u);
    EXPECT_TRUE(fs::exists(usb_.Path() / "IQhdr_c.txt"));
    EXPECT_FALSE(fs::exists("results/IQraw_c.iqr"));
}

} // namespace

namespace {

// A drive that refuses every file opened to write on it, as a read-only one does.
void MakeDriveReadOnly(const fs::path& root)
{
    SetFileOpenerForTesting([root = root.string()](const std::string& path, const char* mode) -> std::FILE* {
        if (mode[0] != 'r' && path.rfind(root, 0) == 0) {
            errno = EROFS;
            return nullptr;
        }
        return std::fopen(path.c_str(), mode);
    });
}

// An IQ capture of this many pairs in the newer format.
std::string IqCapture(uint32_t pairs)
{
    IqFileHeader h;
    h.samplePairs = pairs;
    h.scale = 1.0f;
    h.sampleRateMhz = 50.0f;
    uint8_t header[IqFileHeader::kSize];
    h.Write(header);
    std::string bytes(reinterpret_cast<const char*>(header), sizeof header);
    for (uint32_t k = 0; k < 2 * pairs; ++k)
        bytes += std::string("\x10\x00", 2);
    return bytes;
}

std::vector<std::string> FilesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Jobs that fail on the drive, read-only or full: the failure is the job's last word on
// the status key (no "File processing done." after it), and nothing half-written is left
// on the drive under any name.
TEST_F(FileJobTest, FailedJobsSaySoAndLeaveNothingHalfWritten)
{
    struct Case {
        const char* what;
        bool readOnly;    // else full after `room` bytes
        size_t room;
        int kind;
        std::vector<std::string> texts; // the last texts of the status key
    } const cases[] = {
        {"decode onto a read-only drive", true, 0, FileJob::kDecodeOnDrive,
         {"Error while decoding\nIQraw_big.iqr", "File(s) Copy Error"}},
        {"decode onto a full drive", false, 28672, FileJob::kDecodeOnDrive,
         {"Error while decoding\nIQraw_big.iqr", "File(s) Copy Error"}},
        {"decode: room for the description only", false, 200, FileJob::kDecodeOnDrive,
         {"Error while decoding\nIQraw_big.iqr", "File(s) Copy Error"}},
        {"export onto a read-only drive", true, 0, FileJob::kExport,
         {"Error while copying\nIQraw_big.iqr", "File(s) Copy Error"}},
        {"export onto a full drive", false, 10000, FileJob::kExport,
         {"Error while copying\nIQraw_big.iqr", "File(s) Copy Error"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(usb_.Path()))
            fs::remove_all(e.path());
        const std::string capture = IqCapture(5000); // 20040 bytes, decoded 40000
        const fs::path source = c.kind == FileJob::kExport ? fs::path("results") : usb_.Path();
        std::ofstream(source / "IQraw_big.iqr", std::ios::binary) << capture;
        std::ofstream(source / "IQraw_small.iqr", std::ios::binary) << IqCapture(2);
        const std::vector<std::string> before = FilesIn(usb_.Path());

        auto* job = new FileJob;
        job->sourceFolder = c.kind == FileJob::kExport ? "results\\" : "E:\\";
        job->destinationFolder = "E:\\";
        job->names = {"IQraw_big.iqr", "IQraw_small.iqr"};
        job->count = 2;
        job->index = 2;
        job->mode = c.kind == FileJob::kExport ? FileJob::kCopy : FileJob::kDecode;
        job->kind = c.kind;
        job->window = &window_;
        window_.statusTexts.clear();
        {
            std::optional<upgrade_test::FailingDisk> full;
            if (c.readOnly)
                MakeDriveReadOnly(usb_.Path());
            else
                full.emplace(usb_.Path().string(), c.room);
            RunOnWorker(job);
            SetFileOpenerForTesting({});
        }
        EXPECT_EQ(EndTexts(), c.texts);
        EXPECT_EQ(FilesIn(usb_.Path()), before) << "no partial .dat, .txt or copy remains";
        EXPECT_EQ(Contents(source / "IQraw_big.iqr"), capture) << "the source is untouched";
    }
}

// Decoding over an earlier decoding that failed half way: the earlier whole output
// stays until the new one is whole.
TEST_F(FileJobTest, DecodingReplacesEarlierOutputOnlyWhenWhole)
{
    std::ofstream(usb_.Path() / "IQraw_a.iqr", std::ios::binary) << IqCapture(3000);
    ASSERT_TRUE(DecodeIqRecordingFile("E:\\IQraw_a.iqr", "E:\\IQraw_a.iqr"));
    const std::string data = Contents(usb_.Path() / "IQraw_a.dat"), text = Contents(usb_.Path() / "IQhdr_a.txt");
    ASSERT_EQ(data.size(), 24000u);
    std::ofstream(usb_.Path() / "IQraw_a.iqr", std::ios::binary) << IqCapture(4000);
    {
        upgrade_test::FailingDisk full(usb_.Path().string(), 8192);
        EXPECT_FALSE(DecodeIqRecordingFile("E:\\IQraw_a.iqr", "E:\\IQraw_a.iqr"));
    }
    EXPECT_EQ(Contents(usb_.Path() / "IQraw_a.dat"), data);
    EXPECT_EQ(Contents(usb_.Path() / "IQhdr_a.txt"), text);
    EXPECT_EQ(FilesIn(usb_.Path()), (std::vector<std::string>{"IQhdr_a.txt", "IQraw_a.dat", "IQraw_a.iqr"}));
}
