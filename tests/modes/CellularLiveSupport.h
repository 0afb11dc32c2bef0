#pragma once
// The cellular modes in the operator's window against the simulated DSP: the live fixture
// with the dialog fonts made up front, the host's clock never touched, message boxes no
// step was scripted for acknowledged, and the helpers their tables and keys share.
#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/CVKAHXTDlg.h"
#include "app/MoreBTN_MenuDlg.h"
#include "modes/cellular/LTE4G_Test.h"
#include "platform/Clock.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/support/ValueTrail.h"
#include "ui/Display_Dlg.h"

// The comma-separated fields of a log line.
inline std::vector<std::string> Split(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string f; std::getline(in, f, ',');)
        fields.push_back(f);
    return fields;
}

inline double Number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// Row `row` (0: the header) of a table of `columns` columns; blank cells past its end.
inline std::vector<std::string> TableRow(const std::vector<std::string>& table, size_t columns, int row)
{
    if (table.size() < columns * size_t(row + 1))
        return std::vector<std::string>(columns);
    return std::vector<std::string>(table.begin() + std::ptrdiff_t(columns * size_t(row)),
                                    table.begin() + std::ptrdiff_t(columns * size_t(row + 1)));
}

// How many of the eight rows under the header show a cell, as `row` reads them.
template <class RowOf>
size_t RowsShownBy(const RowOf& row)
{
    size_t n = 0;
    while (n < 8 && !row(int(n) + 1)[0].empty())
        ++n;
    return n;
}

class CellularLiveTest : public LiveModeTest {
protected:
    CellularLiveTest() : LiveModeTest(LiveOptions{0, true}) {}

    void SetUp() override
    {
        // The host's clock is never touched.
        SetHostClockForTesting({[](const SYSTEMTIME&) { return 0; }, [](int32_t) { return 0; }, [] { return 0; }});
        LiveModeTest::SetUp();
    }
    void TearDown() override
    {
        LiveModeTest::TearDown();
        SetHostClockForTesting({});
    }

    // Questions and notes beyond the scripted steps are answered yes.
    int Answer(CDialog& d) override
    {
        if (auto* message = dynamic_cast<Display_Dlg*>(&d); message && steps.empty()) {
            asked.push_back(message->m_message);
            return IDOK;
        }
        return LiveModeTest::Answer(d);
    }

    // Does what has the instrument search again (a new search of key 117) and waits until
    // it has reported the search and then a result after it. The table from before stays
    // until the search's first report, which shows no cells: a wait for the cells before
    // that report would be met by the old table, and the report would then empty the rows
    // while they are read.
    void AwaitSearchOver(LTE4G_Test* mode, const std::function<void()>& act)
    {
        ASSERT_NE(mode, nullptr);
        ValueTrail<uint8_t> states([mode] { return mode->SearchState(); });
        act();
        EXPECT_TRUE(Pump([&] {
            const std::vector<uint8_t> seen = states.Values();
            return seen.back() == 0 && std::any_of(seen.begin(), seen.end(), [](uint8_t s) { return s != 0; });
        })) << "the search reported and over";
    }

    // Clicks `key` with `step` answering the dialog it opens. The keys rest while the
    // instrument searches (its first result after a start): a click that met a resting key
    // is made again.
    void ClickOnceEnabled(CVKAHXTDlg& window, CDialog& d, int key, const DialogStep& step)
    {
        bool typed = false;
        for (int attempt = 0; attempt < 20 && !typed; ++attempt) {
            EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0 && d.GetDlgItem(key)->IsWindowEnabled(); }));
            steps.assign(1, step);
            d.ClickDlgItem(key);
            typed = steps.empty();
            steps.clear();
            if (!typed)
                Pump([] { return false; }, 100);
        }
        EXPECT_TRUE(typed);
    }

    // Presses a key as the operator does once it is offered and the packet is free.
    void Press(CVKAHXTDlg& window, CDialog& d, int key)
    {
        // The enabling a result queued for the key's widget comes first.
        QCoreApplication::processEvents();
        EXPECT_TRUE(Pump([&] {
            return d.GetDlgItem(key)->IsWindowEnabled() && d.GetDlgItem(key)->Widget()->isEnabled() &&
                   window.Packet().Code() == 0;
        })) << "key " << key;
        d.ClickDlgItem(key);
        EXPECT_TRUE(steps.empty()) << "key " << key << " left dialogs unopened";
    }

    // Switches the GNSS receiver on from the clock item of the More menu (key 113).
    void SwitchGnssOn(CVKAHXTDlg& window)
    {
        steps.push_back([](CDialog& d) {
            d.ClickDlgItem(MoreMenuItem::kClockAndTime);
            return d.ModalResult() < 0 ? IDCANCEL : d.ModalResult();
        });
        steps.push_back(Pick(4)); // GNSS without the PLL; the time and position questions: yes
        window.OnCommand(113);
        EXPECT_TRUE(steps.empty());
        steps.clear();
        EXPECT_TRUE(Pump([&] { return (dsp->SettingsWords()[4] & 0xF) == 4; }));
    }
};
