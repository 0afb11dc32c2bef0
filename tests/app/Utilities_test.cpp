/*
 * Tests the application's helpers that choose where output goes, name it by time and position,
 * list stored files, caption the L3 boot state and save screen captures. Each fixture test runs in
 * a fresh temporary folder made the current one, with results and cfg inside, so relative folders
 * such as results land there. The mount table, drive roots, wall clock and storage option are
 * replaced through test hooks and put back in TearDown. No dialog waits for a person: a
 * ScopedModalResponder answers each modal dialog, and SelectionAnswer keeps what a selection list
 * offered.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

#include "app/AppGlobals.h"
#include "app/L3BootStatus.h"
#include "app/OutputFolder.h"
#include "app/ScreenCapture.h"
#include "app/StoredFiles.h"
#include "app/TimeTexts.h"
#include "core/DeviceInfoBlock.h"
#include "core/GnssFix.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/gui/DeviceContext.h"
#include "platform/gui/Dialog.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"
#include "ui/Multi_SelectionDlg.h"

namespace fs = std::filesystem;

namespace {
class UtilitiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        // The previous folder is kept so TearDown can return to it before the TempDir members are
        // removed with the fixture.
        previous = fs::current_path();
        fs::current_path(work.Path());
        fs::create_directories("results");
        fs::create_directories("cfg");
    }
    void TearDown() override
    {
        // Every hook is reset so that a drive table, mount table, clock or storage option set by
        // one test cannot carry into the next; the mount check given here calls no device
        // removable.
        SetDriveRootsForTesting({});
        SetMountTableForTesting("", [](const std::string&) { return false; });
        SetWallClockForTesting({});
        g_storageOptions = 0;
        fs::current_path(previous);
    }
    // Empty folders that the hooks give as the roots of drives; work becomes the current folder.
    TempDir work, usb1, usb2, hard;
    fs::path previous;
};

// Answers a selection list with the given item (or Cancel) and keeps the texts offered.
struct SelectionAnswer {
    // Index into the offered items to answer with; any negative value answers Cancel instead.
    int item;
    std::vector<std::string> offered;
    std::string title;
};

ModalResponder Answer(SelectionAnswer& answer)
{
    // The lambda holds answer by reference, so the SelectionAnswer must outlive the responder that
    // carries it.
    return [&answer](CDialog& d) {
        // Every dialog reaching this responder is cast to a Multi_SelectionDlg, so it is only used
        // where the dialog raised is a selection list.
        auto& list = static_cast<Multi_SelectionDlg&>(d);
        answer.title = list.m_title;
        answer.offered.assign(list.m_items, list.m_items + list.m_itemCount);
        if (answer.item < 0)
            return IDCANCEL;
        *list.m_result = answer.item;
        return IDOK;
    };
}
} // namespace

TEST_F(UtilitiesTest, DriveChoice)
{
    // The drives come from a mount table of the test's, never from the machine's: only
    // the system disk, so no drive: the results folder.
    const auto sdbIsRemovable = [](const std::string& block) { return block == "sdb"; };
    // Only the root file system is mounted, from sda, which the removability check rejects.
    const std::string systemDisk = "/dev/sda1 / ext4 rw,relatime 0 0\n";
    SetMountTableForTesting(systemDisk, sdbIsRemovable);
    // With kResults allowed, finding no drive falls back to results; without it the answer is
    // empty.
    EXPECT_EQ(GetOutputFolder(1000, FolderFlag::kUsbDrive | FolderFlag::kResults), "results\\");
    EXPECT_EQ(GetOutputFolder(1000, FolderFlag::kUsbDrive), "");

    // One USB drive (mounted from the removable device) is taken without asking.
    SetMountTableForTesting(systemDisk + "/dev/sdb1 " + usb1.Path().string() + " vfat rw 0 0\n", sdbIsRemovable);
    {
        SelectionAnswer answer{-1, {}, {}};
        ScopedModalResponder responder(Answer(answer));
        // The one drive, mounted from sdb1, is reported as E: and no list is shown.
        EXPECT_EQ(GetOutputFolder(1000, FolderFlag::kUsbDrive), "E:\\");
        EXPECT_TRUE(answer.offered.empty()) << "asked although there was one drive";
    }

    // Two USB drives and a hard drive (offered only with storage options) open the list.
    SetDriveRootsForTesting({{'E', usb1.Path().string(), true},
                             {'F', usb2.Path().string(), true},
                             {'C', hard.Path().string(), false},
                             {'G', hard.Path().string(), false}});
    // With storage options on, hard drives join the list: G is offered but C is not.
    g_storageOptions = 1;
    // Item 2 is the third entry offered, the hard drive G.
    SelectionAnswer answer{2, {}, {}};
    {
        ScopedModalResponder responder(Answer(answer));
        EXPECT_EQ(SelectDrive(), 'G');
    }
    EXPECT_EQ(answer.offered,
              (std::vector<std::string>{"USB thumb drive   E:", "USB thumb drive   F:", "Hard drive   G:"}));
    EXPECT_EQ(answer.title,
              "Found multiple drives. Select one, or click cancel to use the default VKA_app\\results folder.");

    // Cancel falls back to the results folder when the caller allows it.
    answer = {-1, {}, {}};
    // This responder lives to the end of the test and answers Cancel.
    ScopedModalResponder responder(Answer(answer));
    EXPECT_EQ(GetOutputFolder(1000, FolderFlag::kUsbDrive | FolderFlag::kResults), "results\\");
}

TEST_F(UtilitiesTest, FreeSpaceRule)
{
    SetDriveRootsForTesting({{'E', usb1.Path().string(), true}});
    // Other programs write to the same disk meanwhile: the count lies between the free
    // space measured just before and just after.
    auto expectUnits = [](uint32_t units, const std::string& path, uint64_t before) {
        // Free bytes are turned into units of 4096, the unit the reported count is compared in.
        const uint64_t after = FreeBytesAvailable(path) / 4096;
        EXPECT_GE(units, std::min(before, after));
        EXPECT_LE(units, std::max(before, after));
    };
    uint32_t units = 0;
    uint64_t before = FreeBytesAvailable(usb1.Path().string()) / 4096;
    EXPECT_EQ(GetOutputFolder(4096, FolderFlag::kUsbDrive, &units), "E:\\");
    expectUnits(units, usb1.Path().string(), before);
    before = FreeBytesAvailable("results") / 4096;
    EXPECT_EQ(GetOutputFolder(4096, FolderFlag::kResults, &units), "results\\");
    expectUnits(units, "results", before);
    // No drive and no folder asked for: nothing.
    EXPECT_EQ(GetOutputFolder(4096, 0, &units), "");
}

TEST_F(UtilitiesTest, TimeAndPositionTexts)
{
    SetWallClockForTesting([] { return int64_t(1777282205) * 1000; }); // 2026-04-27 09:30:05 UTC
    EXPECT_EQ(GetTimestampSuffix(), "_20260427093005");
    // The packed date holds the year from bit 20, the month from bit 16, the day from bit 8 and
    // the hour in the low byte: 2026, 4, 27 and 9 from the clock set above.
    EXPECT_EQ(GetPackedDate(), (2026u << 20) | (4u << 16) | (27u << 8) | 9u);

    GnssFix fix;
    // Offset 0 holds -1.5 and offset 4 holds 31.000005, both in millionths; offset 12 holds
    // 45296789 ms and byte 16 the fix state.
    WriteU32(&fix.bytes[0], uint32_t(-1500000));
    WriteU32(&fix.bytes[4], 31000005);
    WriteU32(&fix.bytes[12], 45296789);
    fix.bytes[16] = 7;
    g_gnssFix.Set(fix);
    // Offset 4 is printed first, then offset 0, each with six decimals; the time column is whole
    // seconds, so 45296789 ms gives 45296.
    EXPECT_EQ(FormatGpsColumns(), "31.000005,-1.500000,45296");
    fix.bytes[16] = 0xFF;
    g_gnssFix.Set(fix);
    // State 0xFF counts as no fix: both positions become a dash and the time comes from the wall
    // clock, 09:30:05 being second 34205 of the day.
    EXPECT_EQ(FormatGpsColumns(), "-,-,34205");
    // A fixed state with an impossible position or time is logged as no fix.
    fix.bytes[16] = 7;
    // Each case breaks one field of a fixed state: -1785 degrees at offset 0, 180.000001 at offset
    // 4, and 2011182000 ms at offset 12, more than the 86400000 ms of a day.
    for (auto [offset, value] : {std::pair<size_t, uint32_t>{0, uint32_t(-1785000000)}, {4, 180000001u}, {12, 2011182000u}}) {
        GnssFix bad = fix;
        WriteU32(&bad.bytes[offset], value);
        g_gnssFix.Set(bad);
        EXPECT_EQ(FormatGpsColumns(), "-,-,34205") << "field at " << offset;
    }
}

TEST_F(UtilitiesTest, StoredFilesNewestFirst)
{
    // The 15 ms pauses give each file a later creation time, which the listing sorts by.
    for (const char* name : {"a.msk", "b.msk", "c.msk", "d.msk", "notes.txt"}) {
        std::ofstream(fs::path("results") / name) << name;
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    // A folder whose name matches the pattern must not be listed, and neither must notes.txt.
    fs::create_directory("results/folder.msk");
    EXPECT_EQ(ListFilesByCreationTime(10, "results\\*.msk"), (std::vector<std::string>{"d.msk", "c.msk", "b.msk", "a.msk"}));
    EXPECT_EQ(ListFilesByCreationTime(2, "results\\*.msk"), (std::vector<std::string>{"d.msk", "c.msk"}))
        << "the newest, whatever the folder lists first";
    EXPECT_TRUE(ListFilesByCreationTime(10, "results\\*.tdm").empty());

    SelectionAnswer answer{1, {}, {}};
    {
        ScopedModalResponder responder(Answer(answer));
        // cfg holds no msk files, so only the results files are offered; item 1 is the second
        // newest, c.msk, returned with its folder prefix.
        EXPECT_EQ(PickStoredFile(FolderFlag::kConfig | FolderFlag::kResults, "*.msk"), "results\\c.msk");
    }
    EXPECT_EQ(answer.title, "Select an action");

    // Nothing anywhere: the operator is told.
    std::string told;
    // With nothing to pick, the dialog shown is told apart from a selection list by having no item
    // with id 1000.
    ScopedModalResponder responder([&](CDialog& d) {
        told = d.GetDlgItem(1000) ? "" : "message";
        return IDOK;
    });
    EXPECT_EQ(PickStoredFile(FolderFlag::kConfig, "*.msk"), "");
    EXPECT_EQ(told, "message");
}

// Names on a USB drive's FAT file system come in capitals: the patterns match them
// without regard to case, on the drive and in the program's own folders.
TEST_F(UtilitiesTest, StoredFilesMatchWhateverTheCase)
{
    // The names differ only in case; MSK.TXT has msk in its name but not as its extension.
    for (const char* name : {"lower.msk", "UPPER.MSK", "Mixed.Msk", "UPPER.TDM", "MSK.TXT"}) {
        std::ofstream(fs::path("results") / name) << name;
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    // Newest first, whatever the case; the TDM file and MSK.TXT are left out.
    EXPECT_EQ(ListFilesByCreationTime(10, "results\\*.msk"),
              (std::vector<std::string>{"Mixed.Msk", "UPPER.MSK", "lower.msk"}));
    EXPECT_EQ(ListFilesByCreationTime(10, "results\\*.tdm"), std::vector<std::string>{"UPPER.TDM"});
    SelectionAnswer answer{1, {}, {}};
    ScopedModalResponder responder(Answer(answer));
    // Item 1 picks the second newest msk file, UPPER.MSK, whose name comes back exactly as stored.
    EXPECT_EQ(PickStoredFile(FolderFlag::kResults, "*.msk"), "results\\UPPER.MSK");
}

TEST(L3BootStatus, CaptionFromThePair)
{
    // a and b are the two words put into the device information block; state is what
    // GetL3BootStatusText returns and text the caption it writes.
    struct Case {
        uint32_t a, b;
        int state;
        const char* text;
    } cases[] = {
        {0, 0x12345678, 0, "N/A"},
        {0xFFFFFFFF, 0, 0, "N/A"},
        {0x01020304, 0x01020304 ^ 0xAAAA5555, 1, "L3 boot enabled\n( Disable it )"},
        {0x01020304, 0x01020304 ^ 0x5555AAAA, 1, "L3 boot enabled\n( Disable it )"},
        {0x01020304, 0x01020304, 2, "L3 boot disabled\n( Enable it )"},
        {0x01020304, 7, 0, "L3 boot unavailable"},
    };
    // A first word of 0 or all ones gives N/A whatever the second; otherwise a second word equal
    // to the first XORed with 0xAAAA5555 or 0x5555AAAA means enabled, equal to the first means
    // disabled, and any other value unavailable.
    for (const Case& c : cases) {
        DeviceInfoBlock info;
        WriteU32(&info.bytes[DeviceInfoBlock::kL3BootWordAOffset], c.a);
        WriteU32(&info.bytes[DeviceInfoBlock::kL3BootWordBOffset], c.b);
        // The block is set globally, so each case replaces the one before.
        g_deviceInfo.Set(info);
        std::string text;
        EXPECT_EQ(GetL3BootStatusText(text), c.state) << c.a;
        EXPECT_EQ(text, c.text) << c.a;
    }
}

TEST(ScreenCapture, BitmapFileHoldsThePixels)
{
    TestApp();
    TempDir dir;
    CBitmap picture; // outlives the context that paints on it
    CDC screen;
    ASSERT_TRUE(screen.CreateCompatibleDC(nullptr));
    ASSERT_TRUE(picture.CreateCompatibleBitmap(&screen, 64, 40));
    // Painting goes to the bitmap selected into the memory context, which SaveScreenCapture then
    // reads.
    screen.SelectObject(&picture);
    screen.FillSolidRect(0, 0, 64, 40, RGB(0, 60, 100));
    // The yellow rectangle spans x 10 to 29 and y 5 to 14, so (29, 14) is its last pixel and (30,
    // 15) lies just outside it.
    screen.FillSolidRect(10, 5, 20, 10, RGB(255, 255, 0));
    const std::string name = dir.File("capture.bmp");
    ASSERT_TRUE(SaveScreenCapture(&screen, 64, 40, name));
    QImage saved(QString::fromStdString(name), "BMP");
    ASSERT_EQ(saved.size(), QSize(64, 40));
    EXPECT_EQ(saved.pixelColor(0, 0), QColor(0, 60, 100));
    EXPECT_EQ(saved.pixelColor(10, 5), QColor(255, 255, 0));
    EXPECT_EQ(saved.pixelColor(29, 14), QColor(255, 255, 0));
    EXPECT_EQ(saved.pixelColor(30, 15), QColor(0, 60, 100));
    // A missing folder is made; one that cannot be made fails the capture.
    ASSERT_TRUE(SaveScreenCapture(&screen, 64, 40, dir.File("no-folder/capture.bmp")));
    EXPECT_EQ(QImage(QString::fromStdString(dir.File("no-folder/capture.bmp")), "BMP").size(), QSize(64, 40));
    std::ofstream(dir.File("blocked")) << "a file where the folder would go";
    EXPECT_FALSE(SaveScreenCapture(&screen, 64, 40, dir.File("blocked/capture.bmp")));
}
