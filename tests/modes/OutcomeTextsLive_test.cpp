// How an operation ended, as the operator reads it on the status key of the window that
// measures against the simulated DSP: a capture the drive or the instrument broke, a
// deletion, a saved trace, a screen capture. A GNSS receiver reports a fix every second,
// and each fix brings its text to the status key; the outcome's text is still there five
// seconds later, until the operator's next action (here the marker key), after which the
// next fix shows again.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/FileManager.h"
#include "app/MoreBTN_MenuDlg.h"
#include "core/GnssFix.h"
#include "platform/ByteOrder.h"
#include "platform/Paths.h"
#include "tests/app/UpgradeFiles.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCaptureKey = 112, kSaveRecallKey = 118, kMoreKey = 113, kMarkerKey = 122;
// Key 112's list.
constexpr int kScreenCaptureNamed = 1, kIqCapture = 3, kEngineerUse = 6;
constexpr int kFixesSeen = 5; // one a second

DialogStep Click(int id)
{
    return [id](CDialog& d) {
        EXPECT_TRUE(d.ClickDlgItem(id)) << "key " << id << " in " << d.GetWindowText();
        return d.ModalResult() < 0 ? IDCANCEL : d.ModalResult();
    };
}

// The debug dump ("Engineer use") is filed here, and its file opened for writing.
bool OpensDebugDump(const std::string& path, const char* mode)
{
    return mode[0] == 'w' && path.find("Debugcap.dat") != std::string::npos;
}

class OutcomeTextsLive : public LiveModeTest, public ::testing::WithParamInterface<size_t> {
public:
    void PrepareFolder() override { SetDriveRootsForTesting({{'E', usb.Path().string(), true}}); }
    void TearDown() override
    {
        disk.reset(); // before the file layer is given back
        SetFileOpenerForTesting({});
        SetFileJobRemoverForTesting({});
        SetDriveRootsForTesting({});
        LiveModeTest::TearDown();
    }

    // The operator presses a key once the window's last command has gone, and the
    // dialogs it opens are answered by `script`.
    void Press(CDialog& d, int key, std::vector<DialogStep> script)
    {
        ASSERT_TRUE(Pump([&] { return window_->Packet().Code() == 0; }));
        steps.assign(script.begin(), script.end());
        ASSERT_TRUE(d.ClickDlgItem(key));
        EXPECT_TRUE(Pump([&] { return steps.empty(); })) << steps.size() << " dialogs did not open";
        steps.clear();
    }

    // A fix as the receiver reports it; the window has taken it when the shared fix
    // carries its time. Returns the text the fix brings.
    std::string SendFix()
    {
        GnssFix fix;
        WriteU32(&fix.bytes[0], 37774929);
        WriteU32(&fix.bytes[4], uint32_t(-122419416));
        WriteU32(&fix.bytes[8], 1520);
        WriteU32(&fix.bytes[12], timeOfDay += 1000);
        fix.bytes[16] = 1;
        dsp->SendRaw(dsp->MakeReply(0xF3, std::vector<uint8_t>(fix.bytes.begin(), fix.bytes.end())));
        EXPECT_TRUE(Pump([&] { return g_gnssFix.Get().TimeOfDayMs() == timeOfDay; }));
        return GnssFixText(fix);
    }

    // The captures that commands start from now on break as told.
    void BreakCaptures(const sim::CaptureFaults& faults) { dsp->SetCaptureFaults(faults); }

    static std::string StatusKey(CDialog& d) { return d.GetDlgItem(IDOK)->GetWindowText(); }

    TempDir usb;
    std::optional<upgrade_test::FailingDisk> disk; // a drive that takes no more
    uint32_t timeOfDay = 45296000;
};

struct OutcomeCase {
    const char* name;
    const char* text; // what the status key tells
    std::function<void(OutcomeTextsLive&, CDialog&)> produce;
};

// Each outcome as the operator meets it.
class Outcomes : public OutcomeTextsLive {
public:
    static const std::vector<OutcomeCase>& Table()
    {
        static const std::vector<OutcomeCase> table = {
            {"StreamedCaptureFileNotOpened", "File open error",
             [](OutcomeTextsLive& t, CDialog& d) {
                 SetFileOpenerForTesting([](const std::string& path, const char* mode) -> std::FILE* {
                     if (OpensDebugDump(path, mode)) {
                         errno = EACCES;
                         return nullptr;
                     }
                     return std::fopen(path.c_str(), mode);
                 });
                 t.Press(d, kCaptureKey, {Pick(kEngineerUse)});
             }},
            {"StreamedCaptureOnAFullDrive", "Data capture Err",
             [](OutcomeTextsLive& t, CDialog& d) {
                 SetFileOpenerForTesting([](const std::string& path, const char* mode) {
                     return std::fopen(OpensDebugDump(path, mode) ? "/dev/full" : path.c_str(), mode);
                 });
                 t.Press(d, kCaptureKey, {Pick(kEngineerUse)});
             }},
            {"StreamedCaptureThatStalls", "Capture Incomplete",
             [](OutcomeTextsLive& t, CDialog& d) {
                 sim::CaptureFaults stall;
                 stall.pauseAfterPacket = 0;
                 stall.pauseMs = 3000;
                 t.BreakCaptures(stall);
                 t.Press(d, kCaptureKey, {Pick(kEngineerUse)});
             }},
            {"IqCaptureWithAPacketLost", "Missing data packets",
             [](OutcomeTextsLive& t, CDialog& d) {
                 sim::CaptureFaults lost;
                 lost.dropPacket = 1;
                 t.BreakCaptures(lost);
                 t.Press(d, kCaptureKey, {Pick(kIqCapture)});
             }},
            {"IqCaptureLongerThanItsBlock", "Too many data packets",
             [](OutcomeTextsLive& t, CDialog& d) {
                 sim::CaptureFaults longer;
                 longer.extraBytes = 2048;
                 t.BreakCaptures(longer);
                 t.Press(d, kCaptureKey, {Pick(kIqCapture)});
             }},
            {"IqCaptureWrittenToAFullDrive", "File write error",
             [](OutcomeTextsLive& t, CDialog& d) {
                 t.disk.emplace("IQraw", 0);
                 t.Press(d, kCaptureKey, {Pick(kIqCapture)});
             }},
            {"DeletionRefused", "Unable to delete file(s)",
             [](OutcomeTextsLive& t, CDialog& d) {
                 std::ofstream("results/a.csv") << "a log\n";
                 SetFileJobRemoverForTesting([](const std::string&) { return false; });
                 // CSV log files, the one log, "Delete file(s) only".
                 t.Press(d, kMoreKey, {Click(MoreMenuItem::kFileManager), Pick(0), Pick(0), Pick(2)});
             }},
            {"DeletionDone", "Selected File(s) Deleted",
             [](OutcomeTextsLive& t, CDialog& d) {
                 std::ofstream("results/a.csv") << "a log\n";
                 t.Press(d, kMoreKey, {Click(MoreMenuItem::kFileManager), Pick(0), Pick(0), Pick(2)});
             }},
            {"TraceSaveOnAFullDrive", "File write error",
             [](OutcomeTextsLive& t, CDialog& d) {
                 t.disk.emplace("svtrace", 0);
                 t.Press(d, kSaveRecallKey, {Pick(0)}); // "Save trace for later recall"
             }},
            {"TraceSaved", "Trace saved",
             [](OutcomeTextsLive& t, CDialog& d) { t.Press(d, kSaveRecallKey, {Pick(0)}); }},
            {"ScreenCaptureNotWritten", "Screen Cap failed",
             [](OutcomeTextsLive& t, CDialog& d) {
                 // The picture's name is taken by a folder: its file cannot be made.
                 fs::create_directory("SHOT.bmp");
                 t.Press(d, kCaptureKey, {Pick(kScreenCaptureNamed), TypeName("SHOT")});
             }},
            // A paused display goes on once its picture is taken: what the capture came to
            // stays on the status key all the same.
            {"ScreenCaptureOfAPausedDisplayNotWritten", "Screen Cap failed",
             [](OutcomeTextsLive& t, CDialog& d) {
                 fs::create_directory("SHOT.bmp");
                 ASSERT_TRUE(d.ClickDlgItem(IDOK)); // the status key pauses
                 t.Press(d, kCaptureKey, {Pick(kScreenCaptureNamed), TypeName("SHOT")});
             }},
            {"ScreenCaptureOfAPausedDisplay", "SHOT.png",
             [](OutcomeTextsLive& t, CDialog& d) {
                 ASSERT_TRUE(d.ClickDlgItem(IDOK));
                 t.Press(d, kCaptureKey, {Pick(kScreenCaptureNamed), TypeName("SHOT")});
             }},
        };
        return table;
    }
};

TEST_P(Outcomes, StayThroughGnssFixesUntilTheOperatorActs)
{
    const OutcomeCase& c = Table()[GetParam()];
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        SendFix();
        c.produce(*this, d);
        ASSERT_TRUE(Pump([&] { return StatusKey(d) == c.text; }, 15000)) << StatusKey(d);
        for (int n = 0; n < kFixesSeen; ++n) {
            SendFix();
            Pump([] { return false; }, 1000); // the next fix comes a second later
        }
        EXPECT_EQ(window.StatusText(), c.text);
        EXPECT_EQ(StatusKey(d), c.text);

        ASSERT_TRUE(d.ClickDlgItem(kMarkerKey)); // the operator's next action
        const std::string fixText = SendFix();
        EXPECT_TRUE(Pump([&] { return StatusKey(d) == fixText; })) << StatusKey(d);
        ASSERT_TRUE(d.ClickDlgItem(kMarkerKey));
    });
    g_gnssFix.Set(GnssFix{});
}

INSTANTIATE_TEST_SUITE_P(Table, Outcomes, ::testing::Range<size_t>(0, Outcomes::Table().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return Outcomes::Table()[info.param].name;
                         });

// What may take an outcome's place before the operator acts, as the link, a job and the
// window's own news reach the status key from their threads: a failure gives way to a
// later failure and to the program's news of its own state, never to a success or to the
// progress of other work; a success gives way to any of them.
TEST_F(OutcomeTextsLive, AFailureGivesWayOnlyToAFailureOrTheProgramsNews)
{
    struct Case {
        const char* what;
        std::function<void(CVKAHXTDlg&)> first, then;
        const char* shown;
        bool lasts; // an outcome's text, which a GNSS fix does not replace
    };
    auto failed = [](const char* text) { return [text](CVKAHXTDlg& w) { w.ShowOutcome(text, Outcome::kFailed); }; };
    auto done = [](const char* text) { return [text](CVKAHXTDlg& w) { w.ShowOutcome(text, Outcome::kDone); }; };
    auto progress = [](const char* text) { return [text](CVKAHXTDlg& w) { w.ShowProgress(text); }; };
    auto news = [](const char* text) { return [text](CVKAHXTDlg& w) { w.SetStatusText(text); }; };
    const Case cases[] = {
        {"a success after a failure", failed("Unable to delete file(s)"), done("File processing done."),
         "Unable to delete file(s)", true},
        {"progress after a failure", failed("Missing data packets"), progress("Capturing:      100"),
         "Missing data packets", true},
        {"a failure after a failure", failed("Missing data packets"), failed("File write error"), "File write error",
         true},
        {"the program's news after a failure", failed("Screen Cap failed"),
         news("No data from the DSP. Reconnecting..."), "No data from the DSP. Reconnecting...", false},
        {"progress after a success", done("File processing done."), progress("Copying\nb.csv"), "Copying\nb.csv",
         false},
        {"a success after a success", done("Trace saved"), done("Data captured"), "Data captured", true},
    };
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            std::thread worker([&] {
                c.first(window);
                c.then(window);
            });
            worker.join();
            EXPECT_TRUE(Pump([&] { return StatusKey(d) == c.shown; })) << StatusKey(d);
            if (c.lasts) {
                SendFix();
                Pump([] { return false; }, 200);
                EXPECT_EQ(StatusKey(d), c.shown) << "a fix does not replace it";
            }
            ASSERT_TRUE(d.ClickDlgItem(kMarkerKey)); // the operator acts: the next case starts afresh
            ASSERT_TRUE(d.ClickDlgItem(kMarkerKey));
        }
    });
    g_gnssFix.Set(GnssFix{});
}

} // namespace
