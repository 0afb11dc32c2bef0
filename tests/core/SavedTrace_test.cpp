/*
 * Tests the saving and recall of a single trace. RequestTraceSave arms a save that the next
 * processed result carries out into results/svtrace.str under the working folder. RecallTrace
 * reads that file back into trace 1, refusing it when the mode, settings, setup words, point count
 * or trace count differ from the current ones. The fixture lays out a frame, sets the mode and two
 * setup words, and allocates one trace of five points. The tests check the file's 24-byte header
 * and 16-bit values, one-shot saving, refusal of mismatched, missing or cut files, and a failed
 * write through the file-opener hook.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "core/InstrumentVariant.h"
#include "platform/ByteOrder.h"
#include "platform/Paths.h"
#include "tests/core/TestModeSupport.h"
#include "tests/support/TempDir.h"

namespace {
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

class SavedTrace : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartFreshRun(InstrumentVariant::kVka);
        mode = std::make_unique<ProbeMode>(&window, &packet, InstrumentVariant::kVka, nullptr);
        LayOutFrame(*mode);
        packet.SetModeId(0);
        // The setup words at packet offsets 24 and 28 reappear as the fourth and fifth header
        // words of the saved file.
        packet.SetU32(24, 0x40000001);
        packet.SetU32(28, 0x12345678);
        ASSERT_GE(mode->AllocTraceBuffers(kPoints, 1, 80, 0), 0);
    }
    // Saves the trace of the next result.
    void SaveNext(const std::vector<uint8_t>& bytes)
    {
        mode->RequestTraceSave();
        ASSERT_EQ(mode->ProcessTrace(MakeResult(0, -100, bytes)), ResultUse::kDrawn);
    }

    static constexpr int kPoints = 5;
    TempDir dir;
    // Declared after dir, so the temporary folder exists before it becomes the working folder and
    // before file is built from it.
    InWorkingFolder folder{dir.Path()};
    std::string file = dir.File("results/svtrace.str");
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<ProbeMode> mode;
};

TEST_F(SavedTrace, NextTraceIsWrittenWithItsSettingsAndRecalledOverTraceOne)
{
    SaveNext({0, 51, 102, 204, 255});
    EXPECT_EQ(window.statusTexts, std::vector<std::string>{"Trace saved"});
    const std::vector<uint8_t> bytes = ReadFile(file);
    // Six 32-bit header words (zero, two settings words, two setup words, point count) followed by
    // one 16-bit value per point: 24 + 2 * 5 = 34 bytes.
    ASSERT_EQ(bytes.size(), 24u + 2 * kPoints);
    EXPECT_EQ(ReadU32(&bytes[0]), 0u);
    EXPECT_EQ(ReadU32(&bytes[4]), packet.SettingsWord(0));
    EXPECT_EQ(ReadU32(&bytes[8]), packet.SettingsWord(1));
    EXPECT_EQ(ReadU32(&bytes[12]), 0x40000001u);
    EXPECT_EQ(ReadU32(&bytes[16]), 0x12345678u);
    EXPECT_EQ(ReadU32(&bytes[20]), uint32_t(kPoints));
    // The stored values are the mode's decoded values, read back as signed 16-bit.
    for (int j = 0; j < kPoints; ++j)
        EXPECT_EQ(int16_t(ReadU16(&bytes[24 + 2 * j])), mode->DecodedValues()[size_t(j)]);

    // Only the next trace is saved.
    ASSERT_EQ(mode->ProcessTrace(MakeResult(0, -100, {9, 9, 9, 9, 9})), ResultUse::kDrawn);
    // A second result without a new request leaves both the file and the status texts untouched.
    EXPECT_EQ(ReadFile(file), bytes);
    EXPECT_EQ(window.statusTexts.size(), 1u);

    const std::vector<int> live = mode->TraceY(0);
    ASSERT_TRUE(mode->RecallTrace());
    const int lo = mode->LevelLow();
    // Recall fills trace 1 from the file. Byte 255 maps to LevelLow + 9999, and byte 51, a fifth
    // of 255, maps to LevelLow + 2000. The live trace 0 stays as it was.
    EXPECT_EQ(mode->TraceY(1), (std::vector<int>{lo, lo + 2000, lo + 4000, lo + 8000, lo + 9999}));
    EXPECT_EQ(mode->TraceY(0), live);
}

TEST_F(SavedTrace, SavingTwiceKeepsTheLastTrace)
{
    SaveNext({0, 0, 0, 0, 0});
    SaveNext({255, 255, 255, 255, 255});
    // The second save overwrites the first rather than appending to it.
    EXPECT_EQ(ReadFile(file).size(), 24u + 2 * kPoints);
    ASSERT_TRUE(mode->RecallTrace());
    EXPECT_EQ(mode->TraceY(1), std::vector<int>(kPoints, mode->LevelHigh()));
}

TEST_F(SavedTrace, TraceSavedUnderOtherSettingsIsRefusedAndNothingChanges)
{
    SaveNext({0, 51, 102, 204, 255});
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"mode", [&] { packet.SetModeId(1); }},
        {"centre frequency", [&] { packet.SetSetting(Settings::kCenterFrequencyKhz, 1800000); }},
        {"averaging", [&] { packet.SetSetting(Settings::kAveragingCount, 7); }},
        {"span word", [&] { packet.SetU32(24, 0x40000002); }},
        {"second setup word", [&] { packet.SetU32(28, 0x12345679); }},
        {"point count", [&] { ASSERT_GE(mode->AllocTraceBuffers(kPoints + 1, 1, 80, 0), 0); }},
        {"trace count", [&] { ASSERT_GE(mode->AllocTraceBuffers(kPoints, 2, 80, 0), 0); }},
    };
    for (const Case& c : cases) {
        // SetUp runs again for each case so that one changed setting does not carry into the next;
        // the folder and file path stay the same.
        SetUp();
        SaveNext({0, 51, 102, 204, 255});
        c.change();
        // A result is drawn after the change so that trace 1 has a known state to compare once the
        // recall is refused.
        ASSERT_EQ(mode->ProcessTrace(MakeResult(0, -100, std::vector<uint8_t>(size_t(mode->PointCount()) * 2, 128))),
                  ResultUse::kDrawn);
        const std::vector<int> before = mode->TraceY(1);
        EXPECT_FALSE(mode->RecallTrace()) << c.what;
        EXPECT_EQ(mode->TraceY(1), before) << c.what;
    }
}

TEST_F(SavedTrace, MissingOrShortFileIsRefused)
{
    EXPECT_FALSE(mode->RecallTrace());
    SaveNext({0, 51, 102, 204, 255});
    std::vector<uint8_t> bytes = ReadFile(file);
    // Each length short of the full 34 bytes, down to the header alone and an empty file, must be
    // refused with trace 1 unchanged.
    for (size_t keep : {bytes.size() - 1, size_t(24), size_t(10), size_t(0)}) {
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(keep));
        const std::vector<int> before = mode->TraceY(1);
        EXPECT_FALSE(mode->RecallTrace()) << keep;
        EXPECT_EQ(mode->TraceY(1), before) << keep;
    }
}

// Without a results folder the save makes it; a save that cannot be written (a full
// disk) says so on the status key and leaves the trace saved before it.
TEST_F(SavedTrace, MissingFolderIsMadeAndAFailedSaveIsReported)
{
    std::filesystem::remove_all(dir.Path() / "results");
    SaveNext({0, 51, 102, 204, 255});
    EXPECT_EQ(window.statusTexts, std::vector<std::string>{"Trace saved"});
    const std::vector<uint8_t> saved = ReadFile(file);
    ASSERT_EQ(saved.size(), 24u + 2 * kPoints);

    // The hook fails only opens for writing, setting ENOSPC as a full disk would, and passes reads
    // through to fopen.
    SetFileOpenerForTesting([](const std::string& path, const char* mode) -> std::FILE* {
        if (mode[0] == 'w') {
            errno = ENOSPC;
            return nullptr;
        }
        return std::fopen(path.c_str(), mode);
    });
    SaveNext({255, 255, 255, 255, 255});
    // An empty function restores the normal opener for the tests that follow.
    SetFileOpenerForTesting({});
    EXPECT_EQ(window.statusTexts.back(), "File write error");
    // The failed save leaves the earlier file intact, so recalling it still gives the first trace.
    EXPECT_EQ(ReadFile(file), saved);
    ASSERT_TRUE(mode->RecallTrace());
    const int lo = mode->LevelLow();
    EXPECT_EQ(mode->TraceY(1), (std::vector<int>{lo, lo + 2000, lo + 4000, lo + 8000, lo + 9999}));
}

// With three traces the file holds all of them; trace 1 takes the first, so the
// polylines are never written past their end.
TEST_F(SavedTrace, ThreeTraceSaveRecallsItsFirstTrace)
{
    ASSERT_GE(mode->AllocTraceBuffers(kPoints, 3, 80, 0), 0);
    std::vector<uint8_t> bytes(3 * kPoints, 255);
    std::fill_n(bytes.begin(), kPoints, 0);
    SaveNext(bytes);
    // Three traces of five points each: 24 + 2 * 15 = 54 bytes.
    EXPECT_EQ(ReadFile(file).size(), 24u + 2 * 3 * kPoints);
    ASSERT_TRUE(mode->RecallTrace());
    // Only the first trace, all zeros, goes to trace 1, and the point buffer keeps its 15 entries.
    EXPECT_EQ(mode->TraceY(1), std::vector<int>(kPoints, mode->LevelLow()));
    EXPECT_EQ(mode->TracePoints().size(), size_t(3 * kPoints));
}
} // namespace
