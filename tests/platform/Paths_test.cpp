#include <gtest/gtest.h>

#include <fstream>

#include "platform/Paths.h"
#include "tests/support/TempDir.h"

class PathsTest : public ::testing::Test {
protected:
    void SetUp() override { SetDriveRootsForTesting({{'E', usb.Path().string()}, {'X', "/media/stick/"}}); }
    void TearDown() override { SetDriveRootsForTesting({}); }
    TempDir usb;
};

TEST_F(PathsTest, NamesMapToHostPaths)
{
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"cfg\\DSP_IP_addr.txt", "cfg/DSP_IP_addr.txt"},
        {"results\\DEBUG_output.txt", "results/DEBUG_output.txt"},
        {"RF_DSP.bin", "RF_DSP.bin"},
        {"X:\\VKA_update.bin", "/media/stick/VKA_update.bin"},
        {"x:\\dir\\IQraw.iqr", "/media/stick/dir/IQraw.iqr"},
        {"E:\\", usb.Path().string() + "/"},
        {"F:\\VKA_update.bin", ""}, // no such drive
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapPath(c.name), c.path) << c.name;
}

TEST_F(PathsTest, FilesOpenOnTheMappedDriveOnly)
{
    std::FILE* f = OpenFile("E:\\HXT_update.bin", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("image", f);
    std::fclose(f);
    EXPECT_TRUE(std::filesystem::exists(usb.Path() / "HXT_update.bin"));
    EXPECT_EQ(OpenFile("G:\\HXT_update.bin", "rb"), nullptr);
    EXPECT_TRUE(RemoveFile("E:\\HXT_update.bin"));
    EXPECT_FALSE(std::filesystem::exists(usb.Path() / "HXT_update.bin"));
}
