/*
 * Checks how drive-letter names become host paths. A test hook installs drive roots; MapPath turns
 * the letter and backslashes into a host path, and OpenFile and RemoveFile act through that
 * mapping. DrivesInMountTable reads a mount-table stream and gives letters to the volumes its
 * callback accepts. The fixture installs roots in SetUp and clears them in TearDown, so tests
 * outside it see none.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "tests/support/TempDir.h"

class PathsTest : public ::testing::Test {
protected:
    // E points at a fresh temporary directory so files can really be written there; X's root ends
    // in a slash, and the cases show that no doubled slash comes of it.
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
    // A name without a letter keeps its relative form with slashes, the letter matches in either
    // case, and a letter with no root maps to an empty string.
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
    // G has no root, so OpenFile returns null.
    EXPECT_EQ(OpenFile("G:\\HXT_update.bin", "rb"), nullptr);
    EXPECT_TRUE(RemoveFile("E:\\HXT_update.bin"));
    EXPECT_FALSE(std::filesystem::exists(usb.Path() / "HXT_update.bin"));
}

TEST(MountTableTest, RemovableVolumesAreLetteredInOrder)
{
    std::istringstream table("/dev/sda2 / ext4 rw,relatime 0 0\n"
                             "proc /proc proc rw 0 0\n"
                             "/dev/sdb1 /media/user/STICK vfat rw 0 0\n"
                             "/dev/mmcblk0p1 /media/user/SD\\040CARD vfat rw 0 0\n"
                             "/dev/sdb\n");
    std::vector<std::string> asked;
    // The callback gets each line's device name with its partition part removed ("sda2" gives
    // "sda", "mmcblk0p1" gives "mmcblk0"). "proc" gives an empty name, and the cut-off last line
    // is never asked about. Letters start at E in table order, and "\040" decodes to a space.
    const auto drives = DrivesInMountTable(table, [&](const std::string& block) {
        asked.push_back(block);
        return block == "sdb" || block == "mmcblk0";
    });
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].letter, 'E');
    EXPECT_EQ(drives[0].root, "/media/user/STICK");
    EXPECT_EQ(drives[1].letter, 'F');
    EXPECT_EQ(drives[1].root, "/media/user/SD CARD");
    EXPECT_EQ(asked, (std::vector<std::string>{"sda", "", "sdb", "mmcblk0"}));
}

// The kernel escapes a byte as three octal digits; anything else after a backslash is the
// mount point's own text, kept as it stands.
TEST(MountTableTest, OnlyOctalEscapesAreDecoded)
{
    struct Case {
        const char* field;
        std::string root;
    } const cases[] = {
        {"/media/a\\011b\\134c", "/media/a\tb\\c"},
        {"/media/x\\8ab", "/media/x\\8ab"},
        {"/media/x\\19z", "/media/x\\19z"},
        {"/media/x\\400", "/media/x\\400"},
        {"/media/x\\04", "/media/x\\04"},
        {"/media/x\\\\040", "/media/x\\ "},
    };
    for (const Case& c : cases) {
        // Each field is the mount-point column of a one-line table. The callback accepts every
        // device, so exactly one drive must come back. Worked cases: 8 and 9 are not octal digits,
        // 400 is past a byte, "04" has only two digits, and a doubled backslash keeps the first
        // one and decodes the "\040" after it.
        std::istringstream table(std::string("/dev/sdc1 ") + c.field + " vfat rw 0 0\n");
        const auto drives = DrivesInMountTable(table, [](const std::string&) { return true; });
        ASSERT_EQ(drives.size(), 1u) << c.field;
        EXPECT_EQ(drives[0].root, c.root) << c.field;
    }
}
