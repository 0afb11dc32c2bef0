// The More menu's software upgrade and file manager as the operator uses them while the
// analyser measures against the simulated DSP: temporary folders stand for USB drives,
// the installed program is a file of the test's own, and the restart loop starts the
// upgraded program through a launcher that only records.
#include <gtest/gtest.h>

#include <QPainter>

#include <atomic>
#include <chrono>
#include <deque>
#include <thread>
#include <filesystem>
#include <fstream>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "app/MoreBTN_MenuDlg.h"
#include "app/RestartLoop.h"
#include "core/CaptureFiles.h"
#include "core/GlobalSettings.h"
#include "core/TestBase.h"
#include "modes/ModeFactories.h"
#include "platform/Paths.h"
#include "resources/UiGlobals.h"
#include "tests/app/UpgradeFiles.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using namespace upgrade_test;

namespace {

DialogStep Click(int id)
{
    return [id](CDialog& d) {
        EXPECT_TRUE(d.ClickDlgItem(id)) << "key " << id << " in " << d.GetWindowText();
        return d.ModalResult() < 0 ? IDCANCEL : d.ModalResult();
    };
}

// Keeps a message's text, then closes it.
DialogStep Message(std::string& text)
{
    return [&text](CDialog& d) {
        auto* message = dynamic_cast<Display_Dlg*>(&d);
        EXPECT_NE(message, nullptr) << "a message was expected, not " << d.GetWindowText();
        text = message ? message->m_message : "";
        return IDCANCEL;
    };
}

// Keeps a list's items, then runs the step.
DialogStep Listed(std::vector<std::string>& items, DialogStep step)
{
    return [&items, step](CDialog& d) {
        items.clear();
        if (auto* list = dynamic_cast<Multi_SelectionDlg*>(&d))
            for (int i = 0; i < list->m_itemCount && i < list->m_keysPerPage; ++i)
                items.push_back(d.GetDlgItem(kSelectionFirstKeyId + i)->GetWindowText());
        return step(d);
    };
}

// What the operator sees: the window with the dialog over its middle.
QImage OnScreen(CDialog& window, CDialog& dialog)
{
    dialog.Widget()->show();
    Pump([] { return false; }, 100);
    QImage screen = GrabImage(window.Widget());
    const QImage over = GrabImage(dialog.Widget());
    QPainter painter(&screen);
    painter.drawImage((screen.width() - over.width()) / 2, (screen.height() - over.height()) / 2, over);
    return screen;
}

// Pixels of this colour within the key (as grabbed from its dialog).
int PixelsOfKey(CDialog& dialog, int id, QRgb colour)
{
    const QImage key = GrabImage(dialog.GetDlgItem(id)->Widget());
    int count = 0;
    for (int y = 0; y < key.height(); ++y)
        for (int x = 0; x < key.width(); ++x)
            count += key.pixel(x, y) == colour;
    return count;
}

class UpgradeAndFilesLive : public LiveModeTest {
protected:
    void PrepareFolder() override
    {
        fs::create_directories("bin");
        program_ = (dir.Path() / "bin" / "VKA").string();
        WriteAll(program_, Bytes("the program as installed"));
        WriteAll("RF_DSP.bin", Bytes("the DSP image as installed"));
        SetInstalledProgramFileForTesting(program_);
        SetDriveRootsForTesting({{'E', usb_.Path().string()}});
    }
    void TearDown() override
    {
        SetFileOpenerForTesting({});
        SetDriveRootsForTesting({});
        SetInstalledProgramFileForTesting("");
        g_restartCode = RestartCode::kEnd;
        LiveModeTest::TearDown();
    }

    // One main window against the simulator; `body` does the operator's part while it
    // measures. The window may end by itself; otherwise it is closed.
    void RunWindow(const Body& body)
    {
        Run([&](CVKAHXTDlg& window, CDialog& d) {
            body(window, d);
            if (d.ModalResult() < 0 && window.Measuring()) {
                Pump([] { return g_fileJobState.load() == FileJobState::kIdle; });
                window.OnCancel();
            }
            EXPECT_TRUE(Pump([&] { return d.ModalResult() >= 0; }));
        });
    }

    // Key 113 once the screen shows it enabled (the work thread's enabling reaches the
    // key through the event queue).
    static void PressMore(CDialog& d)
    {
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(113)->Widget()->isEnabled(); }));
        EXPECT_TRUE(d.ClickDlgItem(113));
    }

    // Key 113, the item, then the scripted dialogs.
    void More(CDialog& d, int item, std::vector<DialogStep> script)
    {
        steps.assign({Click(item)});
        steps.insert(steps.end(), script.begin(), script.end());
        PressMore(d);
        EXPECT_TRUE(Pump([&] { return steps.empty(); })) << steps.size() << " dialogs did not open";
        steps.clear();
    }

    // Waits for the end of a file job as the window shows it: the keys back, and the
    // job's own closing text (which the unit tests of the job read) replaced by the
    // window's "done" at its next paint.
    void WaitForJob(CDialog& d)
    {
        EXPECT_TRUE(Pump([&] {
            return g_fileJobState.load() == FileJobState::kIdle && window_->StatusText() == "File processing done." &&
                   d.GetDlgItem(107)->IsWindowEnabled();
        })) << window_->StatusText();
    }

    TempDir usb_;
    std::string program_;
};

// A bad update file is refused with its message while the analyser goes on; a good one
// replaces program and image, and the restart loop starts the program anew.
TEST_F(UpgradeAndFilesLive, UpgradeReplacesTheProgramAndRestartsIt)
{
    std::vector<uint8_t> program(90000), image(24 * 1024);
    for (size_t i = 0; i < program.size(); ++i)
        program[i] = uint8_t(i % 251);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i % 241);
    const std::vector<uint8_t> good = UpdateFile(program, image, 20260501);

    int passes = 0;
    std::vector<std::string> launched;
    StartupHooks hooks;
    hooks.launch = [&](const std::string& p, bool) {
        launched.push_back(p);
        return true;
    };
    hooks.runMainWindow = [&](const DspIpConfig&) {
        ++passes;
        RunWindow([&](CVKAHXTDlg& window, CDialog& d) {
            std::string message;
            WriteAll(usb_.File("VKA_update.bin"), std::vector<uint8_t>(good.begin(), good.end() - 100));
            More(d, MoreMenuItem::kSoftwareUpgrade, {Message(message)});
            EXPECT_EQ(message, ".bin file read error");
            EXPECT_EQ(ReadAll(program_), Bytes("the program as installed"));
            EXPECT_EQ(ReadAll("RF_DSP.bin"), Bytes("the DSP image as installed"));
            EXPECT_TRUE(window.Measuring()) << "the program goes on";

            WriteAll(usb_.File("VKA_update.bin"), UpdateFile(program, image, 20260426));
            More(d, MoreMenuItem::kSoftwareUpgrade, {Message(message)});
            EXPECT_EQ(message, "Update version is lower than the existing version. Abort.");

            WriteAll(usb_.File("VKA_update.bin"), good);
            More(d, MoreMenuItem::kSoftwareUpgrade, {});
            EXPECT_TRUE(Pump([&] { return d.ModalResult() >= 0; })) << "the window closes by itself";
        });
    };
    EXPECT_EQ(RunRestartLoop(hooks), RestartCode::kRelaunchVka);
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(launched, std::vector<std::string>{program_}) << "the new program under the installed name";
    EXPECT_EQ(ReadAll(program_), program);
    EXPECT_EQ(ReadAll("RF_DSP.bin"), image);
    EXPECT_EQ(ReadAll((dir.Path() / "bin" / "VKA.old").string()), Bytes("the program as installed"));
    EXPECT_EQ(ReadAll("RF_DSP.old"), Bytes("the DSP image as installed"));
}

// Exports, imports, decoding and deletion from the file manager's three lists; the job
// runs while the analyser measures and its end shows on the status key.
TEST_F(UpgradeAndFilesLive, FileManagerCopiesDecodesAndDeletes)
{
    std::ofstream("results/a.csv") << "first log\n";
    std::ofstream("results/b.csv") << "second log\n";
    std::ofstream("results/shot.png") << "picture";
    IqFileHeader h;
    h.samplePairs = 3;
    h.scale = 1.0f;
    h.sampleRateMhz = 50.0f;
    uint8_t header[IqFileHeader::kSize];
    h.Write(header);
    std::ofstream("results/IQraw20260427093005.iqr", std::ios::binary)
        << std::string(reinterpret_cast<const char*>(header), sizeof header) << std::string(12, '\x01');
    std::ofstream(usb_.Path() / "corner.msk") << "mask";

    RunWindow([&](CVKAHXTDlg&, CDialog& d) {
        std::vector<std::string> groups, files, actions;
        // Both logs, copied then deleted; the drive is held up at the first file so
        // that the job can be seen running.
        std::atomic<bool> release{false};
        SetFileOpenerForTesting([&](const std::string& path, const char* mode) {
            while (path.find(".part") != std::string::npos && !release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return std::fopen(path.c_str(), mode);
        });
        More(d, MoreMenuItem::kFileManager,
             {Listed(groups, Pick(0)), Listed(files, Pick(2)), Listed(actions, Pick(1))});
        EXPECT_TRUE(Pump([&] { return window_->StatusText() == "Copying\nb.csv" || window_->StatusText() == "Copying\na.csv"; }))
            << window_->StatusText();
        for (int id : {107, 113, 120, IDOK})
            EXPECT_FALSE(d.GetDlgItem(id)->IsWindowEnabled()) << "key " << id << " rests while the job runs";
        EXPECT_TRUE(d.GetDlgItem(121)->IsWindowEnabled());
        EXPECT_EQ(g_fileJobState.load(), FileJobState::kRunning);
        release = true;
        EXPECT_EQ(groups, (std::vector<std::string>{"CSV log files", "Screen capture files", "Import Spectral Mask",
                                                    "Export Spectral Mask", "Import TD-power Mask",
                                                    "Export TD-power Mask", "IQ capture files",
                                                    "Decode IQ data on USB drive"}));
        ASSERT_EQ(files.size(), 3u);
        EXPECT_EQ(files[2], "Check All Files");
        EXPECT_EQ(actions, (std::vector<std::string>{"Copy file(s) only", "Copy then delete", "Delete file(s) only"}));
        WaitForJob(d);
        SetFileOpenerForTesting({});
        EXPECT_EQ(ReadAll(usb_.File("a.csv")), Bytes("first log\n"));
        EXPECT_EQ(ReadAll(usb_.File("b.csv")), Bytes("second log\n"));
        EXPECT_FALSE(fs::exists("results/a.csv"));

        // The IQ capture, the only one: no "Check All Files"; decoded onto the drive and
        // its original deleted.
        More(d, MoreMenuItem::kFileManager, {Pick(6), Listed(files, Pick(0)), Listed(actions, Pick(3))});
        EXPECT_EQ(files, std::vector<std::string>{"IQraw20260427093005.iqr"});
        ASSERT_EQ(actions.size(), 4u);
        EXPECT_EQ(actions[3], "Decode then delete the original");
        WaitForJob(d);
        EXPECT_EQ(fs::file_size(usb_.Path() / "IQraw20260427093005.dat"), 24u);
        EXPECT_NE(ReadAll(usb_.File("IQhdr20260427093005.txt")).size(), 0u);
        EXPECT_FALSE(fs::exists("results/IQraw20260427093005.iqr"));

        // Decoding on the drive leaves the source there; importing a mask into cfg.
        fs::rename(usb_.Path() / "IQraw20260427093005.dat", dir.Path() / "decoded.dat");
        std::ofstream(usb_.Path() / "IQraw20260427093005.iqr", std::ios::binary)
            << std::string(reinterpret_cast<const char*>(header), sizeof header) << std::string(12, '\x02');
        More(d, MoreMenuItem::kFileManager, {Pick(7), Pick(0)});
        WaitForJob(d);
        EXPECT_TRUE(fs::exists(usb_.Path() / "IQraw20260427093005.dat"));
        EXPECT_TRUE(fs::exists(usb_.Path() / "IQraw20260427093005.iqr"));
        More(d, MoreMenuItem::kFileManager, {Pick(2), Pick(0)});
        WaitForJob(d);
        EXPECT_EQ(ReadAll("cfg/corner.msk"), Bytes("mask"));

        // Delete only: at once, without the worker.
        More(d, MoreMenuItem::kFileManager, {Pick(1), Pick(0), Pick(2)});
        EXPECT_EQ(window_->StatusText(), "Selected File(s) Deleted");
        EXPECT_FALSE(fs::exists("results/shot.png"));

        // Nothing to list; no drive at all.
        std::string message;
        More(d, MoreMenuItem::kFileManager, {Pick(0), Message(message)});
        EXPECT_EQ(message, "No files found");
        SetDriveRootsForTesting({{'C', usb_.Path().string(), false}});
        More(d, MoreMenuItem::kFileManager, {Message(message)});
        EXPECT_EQ(message, "No USB drive!");
    });
}

// The More menu with every item offered, and the file manager's first list, over the
// window in both colour schemes: what the operator sees.
TEST_F(UpgradeAndFilesLive, MenuAndFileManagerPictures)
{
    RunWindow([&](CVKAHXTDlg& window, CDialog& d) {
        for (int scheme : {0, 1}) {
            if (window.ColorScheme() != scheme)
                More(d, MoreMenuItem::kColorScheme, {});
            EXPECT_EQ(window.ColorScheme(), scheme);
            Pump([] { return false; }, 300);
            const char* suffix = scheme ? "_bright" : "_dark";
            More(d, MoreMenuItem::kFileManager, {[&](CDialog& list) {
                         const QImage screen = OnScreen(d, list);
                         SavePicture(screen, std::string("file_manager") + suffix);
                         EXPECT_EQ(list.GetWindowText(), "Select an action");
                         EXPECT_EQ(list.GetDlgItem(kSelectionFirstKeyId + 7)->GetWindowText(),
                                   "Decode IQ data on USB drive");
                         // Eight group keys with their yellow faces; the two keys left
                         // over are hidden.
                         for (int i = 0; i < 8; ++i)
                             EXPECT_GT(PixelsOfKey(list, kSelectionFirstKeyId + i, qRgb(255, 255, 0)), 500) << i;
                         EXPECT_FALSE(list.GetDlgItem(kSelectionFirstKeyId + 8)->IsWindowVisible());
                         // The window around the list shows its scheme.
                         EXPECT_EQ(screen.pixel(window.Mode()->MainGraph().left + 3, window.Mode()->MainGraph().top + 3),
                                   scheme ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
                         return IDCANCEL;
                     }});
            // The menu itself: every item enabled on the desktop build but the battery.
            steps.assign({[&](CDialog& menu) {
                const QImage screen = OnScreen(d, menu);
                SavePicture(screen, std::string("more_menu_items") + suffix);
                for (int id : MoreBTN_MenuDlg::kItemIds) {
                    const bool battery = id == MoreMenuItem::kBatteryState;
                    EXPECT_EQ(menu.GetDlgItem(id)->IsWindowEnabled(), !battery) << id;
                    EXPECT_GT(PixelsOfKey(menu, id, qRgb(255, 255, 0)), battery ? -1 : 500) << id;
                }
                EXPECT_EQ(menu.GetDlgItem(MoreMenuItem::kSoftwareUpgrade)->GetWindowText(), "Software upgrade");
                EXPECT_EQ(menu.GetDlgItem(MoreMenuItem::kFileManager)->GetWindowText(), "Export/Manage Files");
                return IDCANCEL;
            }});
            PressMore(d);
            EXPECT_TRUE(Pump([&] { return steps.empty(); }));
        }
        More(d, MoreMenuItem::kColorScheme, {});

        // In Chinese: the groups and the menu's own texts.
        g_uiLanguage = 1;
        std::vector<std::string> groups;
        More(d, MoreMenuItem::kFileManager, {Listed(groups, Cancel())});
        ASSERT_EQ(groups.size(), 8u);
        EXPECT_EQ(groups[0], "CSV日志文件");
        EXPECT_EQ(groups[6], "IQ采集文件");
        g_uiLanguage = 0;
    });
}

} // namespace
