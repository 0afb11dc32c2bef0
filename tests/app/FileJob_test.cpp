// File jobs on the worker thread, on real files in a temporary folder with another one
// standing for the USB drive: what is copied, decoded and deleted, where a job stops,
// and what the status key says at the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/FileManager.h"
#include "core/CaptureFiles.h"
#include "core/GlobalSettings.h"
#include "platform/Paths.h"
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
        EXPECT_EQ(g_fileJobState.load(), FileJobState::kDone);
        EXPECT_EQ(window_.KeyStates().back(), true) << "the keys are given back";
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
    EXPECT_EQ(window_.LastStatus(), "File(s) Copied and Original Deleted");
    EXPECT_EQ(std::distance(fs::directory_iterator(usb_.Path()), {}), 5) << "no partial copies left";
}

// A stop asked while the third of five files is copied: the third completes, the rest
// stay, and nothing is deleted.
TEST_F(FileJobTest, StopTakesEffectBetweenFiles)
{
    int copies = 0;
    SetFileOpenerForTesting([&](const std::string& path, const char* mode) {
        if (mode[0] == 'w' && ++copies == 3)
            g_fileJobState = FileJobState::kDone; // the operator answers Yes to the stop question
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
    EXPECT_EQ(window_.LastStatus(), "Copied but unable to Delete Original");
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
    EXPECT_EQ(window_.LastStatus(), "File(s) Copied and Original Deleted");
    EXPECT_EQ(fs::file_size(usb_.Path() / "IQraw_c.dat"), 16u);
    EXPECT_TRUE(fs::exists(usb_.Path() / "IQhdr_c.txt"));
    EXPECT_FALSE(fs::exists("results/IQraw_c.iqr"));
}

} // namespace
