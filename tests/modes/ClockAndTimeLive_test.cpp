// The operator sets up the instrument's clock reference from the More menu (key 113)
// against the simulated DSP: the choices offered by the echoed reference state, the UTC
// time confirmed or entered before GNSS, the host's clock and zone set through the
// platform's stand-ins (never this machine's), and the bytes that reach the instrument.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <set>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "app/ClockAndTime.h"
#include "app/MoreBTN_MenuDlg.h"
#include "core/CommandCode.h"
#include "core/GnssFix.h"
#include "modes/ModeFactories.h"
#include "platform/Clock.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"
#include "ui/Multi_Entry_Dlg.h"

namespace fs = std::filesystem;

namespace {

// 2026-04-27 09:30:05 UTC, a Monday.
constexpr int64_t kNowMs = 1777282205000;

struct Seen {
    std::string text; // window title, or a message's text
    std::vector<std::string> items;
    std::vector<bool> enabled;
};

std::vector<std::vector<uint8_t>> ReferenceCommands(const sim::DspSimulator& dsp)
{
    return CommandsWithCode(dsp, CommandCode::kGnssReference);
}

std::vector<uint8_t> RecordOf(const std::vector<uint8_t>& command)
{
    return std::vector<uint8_t>(command.begin() + 88, command.begin() + 96);
}

DialogStep Click(int id)
{
    return [id](CDialog& d) {
        EXPECT_TRUE(d.ClickDlgItem(id)) << "key " << id << " in " << d.GetWindowText();
        return d.ModalResult() < 0 ? IDCANCEL : d.ModalResult();
    };
}
DialogStep Yes() { return Click(IDOK); }
DialogStep No() { return Click(kDisplayNoId); }

// Presses the entries' keys (each opens a keypad that the next steps answer), then OK or
// Cancel.
DialogStep Entries(std::vector<int> keys, bool ok = true)
{
    return [keys, ok](CDialog& d) {
        EXPECT_NE(dynamic_cast<Multi_Entry_Dlg*>(&d), nullptr) << "not the time entry";
        for (int i : keys)
            d.ClickDlgItem(kEntryFirstKeyId + i);
        d.ClickDlgItem(ok ? kEntryOkId : kEntryCancelId);
        return d.ModalResult() < 0 ? IDCANCEL : d.ModalResult();
    };
}

class ClockAndTimeLiveTest : public LiveModeTest {
protected:
    ClockAndTimeLiveTest() : LiveModeTest({0, true}) {}
    void PrepareFolder() override
    {
        SetWallClockForTesting([this] { return wallMs.load(); });
        SetHostClockForTesting({[this](const SYSTEMTIME& t) {
                                    timesSet.push_back(t);
                                    return timeError;
                                },
                                [this](int32_t bias) {
                                    biasesSet.push_back(bias);
                                    return zoneError;
                                },
                                [this] { return zoneBias.load(); }});
    }
    void TearDown() override
    {
        SetHostClockForTesting({});
        SetWallClockForTesting(nullptr);
        g_restartCode = RestartCode::kEnd;
        LiveModeTest::TearDown();
    }

    // Runs the window until whileOpen is done; its other dialogs take the steps in turn.
    void Run(const std::function<void(CVKAHXTDlg&)>& whileOpen)
    {
        LiveModeTest::Run([&](CVKAHXTDlg& window, CDialog&) { whileOpen(window); });
    }

    int Answer(CDialog& d) override
    {
        Seen s;
        s.text = d.GetWindowText();
        if (auto* list = dynamic_cast<Multi_SelectionDlg*>(&d)) {
            for (int i = 0; i < list->m_itemCount; ++i) {
                s.items.push_back(d.GetDlgItem(kSelectionFirstKeyId + i)->GetWindowText());
                s.enabled.push_back(d.GetDlgItem(kSelectionFirstKeyId + i)->IsWindowEnabled());
            }
        } else if (auto* entry = dynamic_cast<Multi_Entry_Dlg*>(&d)) {
            for (int i = 0; i < entry->m_count; ++i)
                s.items.push_back(d.GetDlgItem(kEntryFirstKeyId + i)->GetWindowText());
        } else if (auto* more = dynamic_cast<MoreBTN_MenuDlg*>(&d)) {
            for (int id : MoreBTN_MenuDlg::kItemIds)
                s.enabled.push_back(more->GetDlgItem(id)->IsWindowEnabled());
        } else if (auto* message = dynamic_cast<Display_Dlg*>(&d)) {
            s.text = message->m_message;
        }
        // One picture of each of the item's dialogs for a person to look at.
        const char* picture = dynamic_cast<Multi_SelectionDlg*>(&d) ? "clock_reference_list"
                              : dynamic_cast<Multi_Entry_Dlg*>(&d)  ? "system_time_entry"
                              : dynamic_cast<Display_Dlg*>(&d)      ? "clock_question"
                                                                    : nullptr;
        if (picture && pictures.insert(picture).second) {
            d.Widget()->show();
            SavePicture(GrabImage(d.Widget()), picture);
        }
        seen.push_back(s);
        if (steps.empty()) {
            ADD_FAILURE() << "unscripted dialog: " << s.text;
            return IDCANCEL;
        }
        DialogStep step = steps.front();
        steps.pop_front();
        return step(d);
    }

    // Key 113, the item, then the steps for the dialogs that follow.
    void UseItem(CVKAHXTDlg& w, std::vector<DialogStep> following)
    {
        seen.clear();
        steps.assign({Click(MoreMenuItem::kClockAndTime)});
        steps.insert(steps.end(), following.begin(), following.end());
        w.OnCommand(113);
        EXPECT_TRUE(steps.empty()) << steps.size() << " scripted dialogs never opened";
        steps.clear();
    }

    // Waits until the instrument has taken `count` reference commands and its echo has
    // reached the window.
    std::vector<uint8_t> SentRecord(CVKAHXTDlg& w, size_t count)
    {
        EXPECT_TRUE(Pump([&] { return ReferenceCommands(*dsp).size() >= count; })) << "no reference command";
        const auto commands = ReferenceCommands(*dsp);
        if (commands.size() < count)
            return {};
        EXPECT_TRUE(Pump([&] {
            return w.Echo().Get(Settings::kReferenceState) == dsp->SettingsWords()[4] % 16 &&
                   !w.Packet().PendingArgument(CommandCode::kGnssReference);
        }));
        return RecordOf(commands[count - 1]);
    }

    std::vector<Seen> seen;
    std::set<std::string> pictures;
    std::vector<SYSTEMTIME> timesSet;
    std::vector<int32_t> biasesSet;
    int timeError = 0, zoneError = 0;
    std::atomic<int64_t> wallMs{kNowMs};
    std::atomic<int32_t> zoneBias{-60}; // one hour east of UTC
};

const std::string kConfirmQuestion = "Is UTC Time  2026-4-27-9-30  (year-month-day-hour-min) correct?";
const std::string kPriorQuestion = "User prior GPS info? (lat=37 deg, lon=-122 deg, ele=15 m)";

// Rounds of the item one after the other: what is offered follows the instrument's echoed
// reference state; the disabling and external choices go at once, GNSS after the time and
// position questions; GNSS fixes then reach the window.
TEST_F(ClockAndTimeLiveTest, ChoicesFollowTheReferenceStateAndReachTheInstrument)
{
    Run([&](CVKAHXTDlg& w) {
        struct Round {
            int pick;
            std::vector<DialogStep> questions;
            std::vector<int> offered;
            std::vector<uint8_t> flagsAndChoice;
            uint32_t state;
        };
        const std::vector<Round> rounds = {
            {1, {}, {1, 2, 4}, {0, 1}, 1},
            {0, {}, {0, 3}, {0, 0}, 0},
            {2, {Yes(), No()}, {1, 2, 4}, {1, 2}, 2},
            {3, {}, {0, 3}, {0, 3}, 0},
            {4, {Yes(), Yes()}, {1, 2, 4}, {3, 4}, 4},
        };
        size_t sent = 0;
        for (const Round& r : rounds) {
            std::vector<DialogStep> following = {Pick(r.pick)};
            following.insert(following.end(), r.questions.begin(), r.questions.end());
            UseItem(w, following);
            ASSERT_GE(seen.size(), 2u);
            EXPECT_TRUE(seen[0].enabled[2]) << "the item is offered on this instrument";
            ASSERT_EQ(seen[1].items.size(), 5u);
            EXPECT_EQ(seen[1].text, "Select an action");
            EXPECT_EQ(seen[1].items[0], "Disable Ext-clock-ref or GNSS");
            EXPECT_EQ(seen[1].items[3], "Disable Ref/GNSS \nbut save VCO data");
            EXPECT_EQ(seen[1].items[4], "Enable GNSS w/o PLL referencing");
            std::vector<bool> offered(5, false);
            for (int i : r.offered)
                offered[size_t(i)] = true;
            EXPECT_EQ(seen[1].enabled, offered) << "round choosing " << r.pick;
            if (!r.questions.empty()) {
                ASSERT_EQ(seen.size(), 4u);
                EXPECT_EQ(seen[2].text, kConfirmQuestion);
                EXPECT_EQ(seen[3].text, kPriorQuestion);
            }
            const std::vector<uint8_t> record = SentRecord(w, ++sent);
            ASSERT_EQ(record.size(), 8u);
            EXPECT_EQ(std::vector<uint8_t>(record.begin() + 6, record.end()), r.flagsAndChoice)
                << "round choosing " << r.pick;
            if (r.flagsAndChoice[0] & 1) {
                EXPECT_EQ(std::vector<uint8_t>(record.begin(), record.begin() + 6),
                          (std::vector<uint8_t>{6, 4, 27, 9, 30, 5}))
                    << "the confirmed UTC time, the year as 2026 - 2020";
            }
            EXPECT_EQ(w.Echo().Get(Settings::kReferenceState), r.state);
            if (r.pick == 2) {
                // The receiver reports; the window shows the position and keeps the fix.
                EXPECT_TRUE(Pump([&] { return w.StatusText().rfind("lat=37.774929, lon=-122.419416", 0) == 0; }))
                    << w.StatusText();
                const GnssFix fix = g_gnssFix.Get();
                EXPECT_TRUE(fix.HasFix());
                EXPECT_NEAR(double(fix.TimeOfDayMs()), (9 * 3600 + 30 * 60 + 5) * 1000.0, 10000.0)
                    << "the receiver runs on from the time it was given";
            }
        }
        EXPECT_TRUE(timesSet.empty() && biasesSet.empty()) << "a confirmed time changes nothing on the host";

        // Closing a question without an answer sends nothing.
        UseItem(w, {Pick(3)});
        SentRecord(w, ++sent);
        UseItem(w, {Pick(2), [](CDialog&) { return IDCANCEL; }});
        UseItem(w, {Pick(2), Yes(), [](CDialog&) { return IDCANCEL; }});
        UseItem(w, {Click(IDCANCEL)});
        EXPECT_FALSE(w.Packet().PendingArgument(CommandCode::kGnssReference)) << "nothing was queued";
        EXPECT_EQ(ReferenceCommands(*dsp).size(), sent);
    });
}

// The operator answers No and enters the time and zone: what is set on the host, what
// the operator is told, and what the instrument receives.
TEST_F(ClockAndTimeLiveTest, EnteredTimeSetsTheHostOrIsRefused)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::string>> typed; // entry, keys
        bool ok;
        int timeError, zoneError;
        std::vector<SYSTEMTIME> timesSet;
        std::vector<int32_t> biasesSet;
        std::string message;               // empty: none
        std::vector<uint8_t> record;       // empty: nothing sent
    };
    const std::vector<Case> cases = {
        {"zone only", {{7, "8"}}, true, 0, 0, {}, {-480}, "", {6, 4, 27, 9, 30, 5, 3, 2}},
        {"west of UTC", {{7, "-5"}}, true, 0, 0, {}, {300}, "", {6, 4, 27, 9, 30, 5, 3, 2}},
        {"hour and minute", {{4, "8"}, {5, "5"}}, true, 0, 0, {{2026, 4, 1, 27, 8, 5, 5, 0}}, {}, "",
         {6, 4, 27, 8, 5, 5, 3, 2}},
        {"a leap day", {{0, "2028"}, {1, "2"}, {2, "29"}}, true, 0, 0, {{2028, 2, 1, 29, 9, 30, 5, 0}}, {}, "",
         {8, 2, 29, 9, 30, 5, 3, 2}},
        {"no such day", {{1, "2"}, {2, "29"}}, true, 0, 0, {}, {}, "No such date: 2026-2-29. Nothing was changed.",
         {}},
        {"31 April", {{2, "31"}, {7, "3"}}, true, 0, 0, {}, {}, "No such date: 2026-4-31. Nothing was changed.", {}},
        {"clock not permitted", {{4, "10"}, {7, "2"}}, true, EPERM, 0, {{2026, 4, 1, 27, 10, 30, 5, 0}}, {},
         "Not permitted to set the system time. GNSS was not switched on.", {}},
        {"clock failing", {{6, "0"}}, true, EIO, 0, {{2026, 4, 1, 27, 9, 30, 0, 0}}, {},
         "The system time could not be set. GNSS was not switched on.", {}},
        {"zone not permitted", {{7, "0"}}, true, 0, EACCES, {}, {0},
         "Not permitted to set the time zone. GNSS was not switched on.", {}},
        {"cancelled", {{4, "3"}, {7, "5"}}, false, 0, 0, {}, {}, "", {}},
    };
    Run([&](CVKAHXTDlg& w) {
        size_t sent = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            timesSet.clear();
            biasesSet.clear();
            timeError = c.timeError;
            zoneError = c.zoneError;
            std::vector<int> keys;
            std::vector<DialogStep> following = {Pick(2), No()};
            std::vector<DialogStep> keypads;
            for (const auto& [entry, typed] : c.typed) {
                keys.push_back(entry);
                keypads.push_back(Type(typed));
            }
            following.push_back(Entries(keys, c.ok));
            following.insert(following.end(), keypads.begin(), keypads.end());
            if (!c.message.empty())
                following.push_back(Click(IDCANCEL)); // the message's OK
            else if (!c.record.empty())
                following.push_back(Yes()); // the stored position
            UseItem(w, following);

            ASSERT_GE(seen.size(), 4u);
            const Seen& entry = seen[3];
            ASSERT_EQ(entry.items.size(), 8u);
            EXPECT_EQ(entry.items[0], "Year: 2026 (UTC)");
            EXPECT_EQ(entry.items[3], "Day of Week: 1 (UTC)");
            EXPECT_EQ(entry.items[6], "Second: 5 (UTC)");
            EXPECT_EQ(entry.items[7], "Time zone: 1 h") << "the zone the host reports";
            ASSERT_EQ(timesSet.size(), c.timesSet.size());
            for (size_t i = 0; i < timesSet.size(); ++i) {
                const SYSTEMTIME &a = timesSet[i], &e = c.timesSet[i];
                EXPECT_EQ(std::vector<int>({a.wYear, a.wMonth, a.wDay, a.wHour, a.wMinute, a.wSecond, a.wMilliseconds}),
                          std::vector<int>({e.wYear, e.wMonth, e.wDay, e.wHour, e.wMinute, e.wSecond, 0}));
            }
            EXPECT_EQ(biasesSet, c.biasesSet);
            const std::string message = seen.back().text;
            if (!c.message.empty()) {
                EXPECT_EQ(message, c.message);
            }
            if (c.record.empty()) {
                EXPECT_FALSE(w.Packet().PendingArgument(CommandCode::kGnssReference)) << "nothing sent";
                EXPECT_EQ(ReferenceCommands(*dsp).size(), sent);
                continue;
            }
            EXPECT_EQ(SentRecord(w, ++sent), c.record);
            // Back to no reference for the next case.
            UseItem(w, {Pick(0)});
            SentRecord(w, ++sent);
        }
    });
}

// A host clock that was never set (1970) cannot be confirmed: the operator enters the
// time, and an entry that keeps such a year is refused. A zone beyond the entry's limits
// (UTC+13) is kept as long as the operator leaves it alone.
TEST_F(ClockAndTimeLiveTest, AClockNeverSetIsEnteredByHand)
{
    wallMs = 0;
    zoneBias = -780;
    Run([&](CVKAHXTDlg& w) {
        UseItem(w, {Pick(4), Yes(), Entries({}), Click(IDCANCEL)});
        ASSERT_EQ(seen.size(), 5u);
        EXPECT_EQ(seen[2].text, "Is UTC Time  1970-1-1-0-0  (year-month-day-hour-min) correct?");
        EXPECT_EQ(seen[3].items[0], "Year: 1970 (UTC)");
        EXPECT_EQ(seen[3].items[7], "Time zone: 13 h");
        EXPECT_EQ(seen[4].text, "Enter a year from 2025 to 2125. Nothing was changed.");
        EXPECT_TRUE(timesSet.empty() && biasesSet.empty());
        EXPECT_FALSE(w.Packet().PendingArgument(CommandCode::kGnssReference));

        UseItem(w, {Pick(4), Yes(), Entries({0}), Type("2026"), No()});
        ASSERT_EQ(timesSet.size(), 1u);
        EXPECT_EQ(std::vector<int>({timesSet[0].wYear, timesSet[0].wMonth, timesSet[0].wDay, timesSet[0].wHour}),
                  std::vector<int>({2026, 1, 1, 0}));
        EXPECT_TRUE(biasesSet.empty()) << "the zone was left alone";
        EXPECT_EQ(SentRecord(w, 1), (std::vector<uint8_t>{6, 1, 1, 0, 0, 0, 1, 4}));
    });
}

} // namespace
