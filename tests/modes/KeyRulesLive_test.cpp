// Which keys the operator may press, in the operator's window against the simulated RF
// instrument: every mode start puts every key into the state the new mode gives it,
// whatever the mode before took away, and the end of the instrument's CW output gives the
// keys back as the mode had them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdio>
#include <deque>
#include <map>
#include <ostream>
#include <string>

#include "app/CVKAHXTDlg.h"
#include "app/ModeCatalog.h"
#include "app/MoreBTN_MenuDlg.h"
#include "core/CommandCode.h"
#include "core/DisplayState.h"
#include "core/GlobalSettings.h"
#include "core/InstrumentVariant.h"
#include "core/TestBase.h"
#include "core/WindowMessages.h"
#include "platform/Clock.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/support/QtTestApp.h"
#include "ui/Display_Dlg.h"
#include "ui/Multi_Entry_Dlg.h"

namespace {
constexpr int kStatusKey = 1;
constexpr int kVkaModes = 16;

// Keys 107..129, then the status key: '1' enabled, '.' grey.
std::string KeyStates(CDialog& d)
{
    std::string states;
    for (int id = 107; id <= 129; ++id)
        states += d.GetDlgItem(id)->IsWindowEnabled() ? '1' : '.';
    states += d.GetDlgItem(kStatusKey)->IsWindowEnabled() ? '1' : '.';
    return states;
}

std::string KeyHeader()
{
    std::string header;
    for (int id = 107; id <= 129; ++id)
        header += char('0' + id % 10);
    return header + "S";
}

class KeyRulesLive : public LiveModeTest {
protected:
    void TearDown() override
    {
        LiveModeTest::TearDown();
        g_factoryMode = 0;
    }

    // A mode may ask something as it starts (a calibration, a setting): the operator
    // declines; the scripted answers come first.
    int Answer(CDialog& d) override
    {
        if (!steps.empty())
            return LiveModeTest::Answer(d);
        unasked.push_back(d.GetWindowText());
        return IDCANCEL;
    }

    // Chooses the mode from key 120's menu and waits until it measures and has drawn.
    bool Start(CVKAHXTDlg& window, int modeId)
    {
        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        const size_t starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        return ChooseMode(window, modeId, [&] {
            return window.Packet().ModeId() == modeId && window.Measuring() &&
                   CommandsWithCode(*dsp, CommandCode::kStart).size() > starts && window.RedrawsRequested() >= 2;
        });
    }

    std::vector<std::string> unasked;
};
} // namespace

// Through every mode of the RF instrument and back to the analyser: each start gives the
// keys the new mode's states, so the analyser's marker keys work again at the end.
TEST_F(KeyRulesLive, EveryModeStartSetsEveryKeyAndTheMarkersComeBack)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        std::map<int, std::string> afterStart;
        const std::string first = KeyStates(d);
        std::printf("mode  %s\n", KeyHeader().c_str());
        std::printf("%4d  %s\n", 0, first.c_str());
        for (int mode = 1; mode <= kVkaModes; ++mode) {
            const int id = mode % kVkaModes; // the analyser last
            if (!LookUpMode(InstrumentVariant::kVka, uint8_t(id)).available)
                continue;
            if (!Start(window, id))
                continue;
            Settle(3);
            afterStart[id] = KeyStates(d);
            std::printf("%4d  %s\n", id, afterStart[id].c_str());
        }
        std::fflush(stdout);
        ASSERT_TRUE(afterStart.count(0));
        EXPECT_EQ(afterStart[0], first) << "the analyser's keys as at the program's start";
        EXPECT_EQ(afterStart[0].substr(121 - 107, 2), "11") << "marker keys 121 and 122";

        // Key 122: marker 1 on the carrier, its read-out drawn.
        EXPECT_TRUE(d.ClickDlgItem(122));
        EXPECT_EQ(d.GetDlgItem(122)->GetWindowText(), "ON");
        EXPECT_TRUE(Pump([&] { return window.MarkerReadout(0).rfind("M1:", 0) == 0; })) << window.MarkerReadout(0);
    });
}

// The instrument's calibration or CW output rests every key but More, the status key
// (the pause) too; its end gives them back as the analyser had them: the replay step keys
// stay grey.
TEST_F(KeyRulesLive, CalibrationOrCwOutputRestsAllButMoreAndItsEndGivesTheKeysBack)
{
    g_factoryMode = 1;
    const struct {
        int entry;             // in the More menu's calibration list
        uint32_t state;        // what the instrument reports while it runs
        const char* what;
    } tasks[] = {{1, 1, "manual IQ calibration"}, {4, 4, "CW ON"}, {5, 5, "CW sweep"}};
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        Settle(3);
        const std::string before = KeyStates(d);
        EXPECT_EQ(before.substr(128 - 107, 2), "..") << "Replay- and Replay+ wait for a replay";
        EXPECT_EQ(before.back(), '1') << "the status key pauses the analyser";
        auto advanced = [&](int entry, std::deque<DialogStep> more) {
            EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0 && window.Packet().WaitingCommands() == 0; }));
            steps.assign({[](CDialog& menu) {
                              menu.ClickDlgItem(MoreMenuItem::kAdvancedConfig);
                              return menu.ModalResult() < 0 ? IDCANCEL : menu.ModalResult();
                          },
                          Pick(9), Pick(entry)});
            for (DialogStep& step : more)
                steps.push_back(std::move(step));
            EXPECT_TRUE(d.ClickDlgItem(113));
            EXPECT_TRUE(Pump([&] { return steps.empty(); }));
        };
        for (const auto& task : tasks) {
            SCOPED_TRACE(task.what);
            // The CW sweep asks for its four values: taken as shown.
            std::deque<DialogStep> more;
            if (task.entry == 5)
                more.push_back([](CDialog& e) {
                    e.ClickDlgItem(kEntryOkId);
                    return e.ModalResult();
                });
            advanced(task.entry, std::move(more));
            EXPECT_TRUE(Pump([&] { return (window.Echo().w[0] >> 27 & 0xF) == task.state; }));
            const std::string resting = "......1................" + std::string(".");
            EXPECT_TRUE(Pump([&] { return KeyStates(d) == resting; }))
                << KeyHeader() << "\n" << KeyStates(d) << " while it runs";
            EXPECT_FALSE(d.ClickDlgItem(kStatusKey)) << "the status key takes no click";
            advanced(0, {}); // Cal or CW OFF
            EXPECT_TRUE(Pump([&] { return (window.Echo().w[0] >> 27 & 0xF) == 0; }));
            EXPECT_TRUE(Pump([&] { return KeyStates(d) == before; }))
                << KeyStates(d) << " after, " << before << " before";
        }
    });
}

// "Needs to start internal calibration!" answered Yes rests every key but More until the
// instrument shows the calibration. An instrument that never shows one does not hold them
// for good: the rest ends a few seconds after it took the command, or, when it never
// answers the command, with the run that starts once it has been found again.
struct UnshownCalibration {
    const char* name;
    bool answered; // the calibration command is acknowledged
};

class CalibrationNeverShown : public KeyRulesLive, public ::testing::WithParamInterface<UnshownCalibration> {};

void PrintTo(const UnshownCalibration& c, std::ostream* out) { *out << c.name; }

TEST_P(CalibrationNeverShown, TheRestEndsAtItsBound)
{
    constexpr int64_t kReportMs = 5000; // how long an instrument that took it has to show it
    const UnshownCalibration c = GetParam();
    dsp->SetCalibrationUnreported(true);
    dsp->SetReplyFilter([&](std::vector<uint8_t> r) {
        if (!c.answered && r.size() > 32 && r[3] == 0xF4 && r[32] == CommandCode::kCalibration)
            return std::vector<std::vector<uint8_t>>{}; // the command goes unanswered
        return std::vector<std::vector<uint8_t>>{r};
    });
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        Settle(3);
        const std::string before = KeyStates(d);
        const std::string resting = "......1................" + std::string(".");
        steps.push_back([](CDialog&) { return IDOK; });
        window.PostWindowMessage(WindowMessage::MSG_NEED_CALIBRATION);
        ASSERT_TRUE(Pump([&] { return steps.empty(); }));
        EXPECT_EQ(asked.back(), "Needs to start internal calibration!");
        EXPECT_EQ(KeyStates(d), resting) << KeyHeader();
        ASSERT_TRUE(Pump([&] { return CommandsWithCode(*dsp, CommandCode::kCalibration).size() == 1; }));
        int64_t arrived = 0;
        for (const sim::ReceivedDatagram& r : dsp->Received())
            if (r.bytes.size() > 1 && r.bytes[1] == CommandCode::kCalibration)
                arrived = r.atMs;

        // Results keep coming, none of them shows the calibration.
        std::string states;
        EXPECT_TRUE(Pump([&] { return (states = KeyStates(d)) != resting; }, 40000)) << "still resting";
        const int64_t back = SteadyMilliseconds();
        if (c.answered) {
            EXPECT_GE(back - arrived, kReportMs - 10) << "the rest waits for the instrument to show it: " << states; // clocks' rounding
            EXPECT_LT(back - arrived, kReportMs + 4000);
            EXPECT_TRUE(window.Measuring());
        } else {
            // The command's resends go unanswered: the DSP is looked for (every key rests),
            // found, and the run that starts gives the keys back.
            EXPECT_TRUE(Pump([&] { return window.Measuring() && KeyStates(d) == before; }, 40000))
                << KeyStates(d);
        }
        EXPECT_TRUE(Pump([&] { return KeyStates(d) == before; })) << KeyStates(d) << " after, " << before << " before";
        EXPECT_EQ(window.Echo().w[0] >> 27 & 0xF, 0u);
    });
}

INSTANTIATE_TEST_SUITE_P(Instrument, CalibrationNeverShown,
                         ::testing::Values(UnshownCalibration{"TookTheCommand", true},
                                           UnshownCalibration{"NeverAnswersTheCommand", false}),
                         [](const ::testing::TestParamInfo<UnshownCalibration>& info) {
                             return std::string(info.param.name);
                         });

// "Needs to start internal calibration!" waits for its answer while the run stops, while
// the DSP falls silent and is looked for, or while the status key's resume looks for a DSP
// that fell silent after the stop, and the operator answers Yes. No run is there to send
// the command, and none would start while every key but More rested: the stopped window
// keeps the keys the idle window offers (the status key resumes), the search keeps its own
// (the embedded window's mode menu, for its close), the resume the idle window's. The run
// that follows sends the calibration after its start, and its keys are the run's.
enum class Road { kStopped, kSilent, kResumeIntoSilence };

struct NoRunForTheCalibration {
    const char* name;
    Road road;
    int guiType;
    const char* keys; // keys 107..129 and the status key once Yes is answered
};

void PrintTo(const NoRunForTheCalibration& c, std::ostream* out) { *out << c.name; }

class CalibrationWithoutARun : public KeyRulesLive, public ::testing::WithParamInterface<NoRunForTheCalibration> {};

TEST_P(CalibrationWithoutARun, TheWindowKeepsItsWayOn)
{
    const NoRunForTheCalibration c = GetParam();
    guiType = c.guiType;
    dsp->SetCalibrationUnreported(true);
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        Settle(3);
        const std::string before = KeyStates(d);
        steps.push_back([&](CDialog&) {
            if (c.road == Road::kResumeIntoSilence) {
                window.StopMeasurement(StopReason::kStopped);
                EXPECT_TRUE(Pump([&] { return window.StatusText() == "Stopped. Click here to resume."; }))
                    << window.StatusText();
                const size_t handshakes = CommandsWithCode(*dsp, CommandCode::kTimeSync).size();
                dsp->SetSilent(true);
                EXPECT_TRUE(d.ClickDlgItem(kStatusKey)) << "the status key resumes";
                EXPECT_TRUE(Pump([&] { return CommandsWithCode(*dsp, CommandCode::kTimeSync).size() > handshakes + 1; },
                                 25000))
                    << window.StatusText();
            } else if (c.road == Road::kSilent) {
                const size_t handshakes = CommandsWithCode(*dsp, CommandCode::kTimeSync).size();
                dsp->SetSilent(true);
                EXPECT_TRUE(Pump([&] { return CommandsWithCode(*dsp, CommandCode::kTimeSync).size() > handshakes; },
                                 25000))
                    << window.StatusText();
            } else {
                window.StopMeasurement(StopReason::kStopped);
                EXPECT_TRUE(Pump([&] { return window.StatusText() == "Stopped. Click here to resume."; }))
                    << window.StatusText();
            }
            return IDOK;
        });
        window.PostWindowMessage(WindowMessage::MSG_NEED_CALIBRATION);
        ASSERT_TRUE(Pump([&] { return steps.empty(); }, 30000));
        EXPECT_EQ(asked.back(), "Needs to start internal calibration!");
        QCoreApplication::processEvents();
        EXPECT_EQ(KeyStates(d), c.keys) << KeyHeader();
        EXPECT_TRUE(CommandsWithCode(*dsp, CommandCode::kCalibration).empty());

        const size_t startsBefore = CommandsWithCode(*dsp, CommandCode::kStart).size();
        if (c.road != Road::kStopped)
            dsp->SetSilent(false); // the resume's search goes on by itself
        else
            ASSERT_TRUE(d.ClickDlgItem(kStatusKey)) << "the status key resumes";
        ASSERT_TRUE(Pump([&] { return CommandsWithCode(*dsp, CommandCode::kCalibration).size() == 1; }, 20000));
        EXPECT_EQ(CommandsWithCode(*dsp, CommandCode::kStart).size(), startsBefore + 1);
        EXPECT_TRUE(Pump([&] { return window.Measuring() && KeyStates(d) == before; }, 15000))
            << KeyStates(d) << " after, " << before << " before";
        if (c.guiType >= 400)
            steps.push_back(Acknowledge()); // the embedded close's caution
    });
}

INSTANTIATE_TEST_SUITE_P(
    Roads, CalibrationWithoutARun,
    ::testing::Values(NoRunForTheCalibration{"RunStopped", Road::kStopped, 300, "......1......1.........1"},
                      NoRunForTheCalibration{"DspLookedForOnTheEmbeddedLayout", Road::kSilent, 400,
                                             ".............1.........1"},
                      NoRunForTheCalibration{"ResumeLooksForTheDspOnTheEmbeddedLayout", Road::kResumeIntoSilence, 400,
                                             "......1......1.........1"}),
    [](const ::testing::TestParamInfo<NoRunForTheCalibration>& info) { return std::string(info.param.name); });
