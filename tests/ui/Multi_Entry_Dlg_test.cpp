/*
 * Checks the dialog that edits up to eight integer entries through caller-owned arrays of values,
 * minima, maxima, labels and units. The test points these members at its own arrays through Fill,
 * so the values the dialog writes appear in those arrays. Each entry key shows "label: value unit"
 * and opens the integer keypad with that entry's limits. Keys past m_count are hidden, and bits of
 * m_disabledMask disable single entries.
 */
#include "tests/ui/UiTestSupport.h"

#include <string>
#include <vector>

#include "ui/Multi_Entry_Dlg.h"

namespace {

class MultiEntryTest : public UiTest {};

// Only the first two entries are filled: an hour of 0..23 and a minute of 0..59. The remaining six
// slots are zero or empty.
struct Entries {
    int32_t values[8] = {9, 30, 0, 0, 0, 0, 0, 0};
    int32_t minima[8] = {0, 0};
    int32_t maxima[8] = {23, 59};
    std::string labels[8] = {"Hour", "Minute"};
    std::string units[8] = {"h", "min"};

    // Points the dialog at these arrays without copying, so this object must outlive the dialog.
    // Each test declares it before the dialog.
    void Fill(Multi_Entry_Dlg& d, int count)
    {
        d.m_count = count;
        d.m_values = values;
        d.m_minima = minima;
        d.m_maxima = maxima;
        d.m_labels = labels;
        d.m_units = units;
    }
};

TEST_F(MultiEntryTest, KeysShowLabelValueUnitAndUnusedKeysAreHidden)
{
    Entries e;
    Multi_Entry_Dlg dialog(nullptr);
    e.Fill(dialog, 2);
    // Bit 1 disables entry 1, which is key 207.
    dialog.m_disabledMask = 0x2;
    ScopedModalResponder responder([](CDialog& d) {
        EXPECT_EQ(d.GetWindowText(), "Make a selection");
        EXPECT_EQ(d.GetDlgItem(206)->GetWindowText(), "Hour: 9 h");
        EXPECT_EQ(d.GetDlgItem(207)->GetWindowText(), "Minute: 30 min");
        EXPECT_TRUE(d.GetDlgItem(206)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(207)->IsWindowEnabled());
        // With a count of 2, the entry keys for slots 2 to 7 (208–213) are hidden.
        for (int id = 208; id <= 213; ++id)
            EXPECT_FALSE(d.GetDlgItem(id)->IsWindowVisible()) << id;
        EXPECT_EQ(d.GetDlgItem(kEntryCancelId)->GetWindowText(), "Cancel");
        EXPECT_EQ(d.GetDlgItem(kEntryOkId)->GetWindowText(), "OK");
        EXPECT_TRUE(IsCyan(d, kEntryCancelId));
        EXPECT_TRUE(IsCyan(d, kEntryOkId));
        EXPECT_TRUE(IsYellow(d, 206));
        // The template's own Cancel key and keys 2620 and 2624 stay hidden. The dialog uses
        // kEntryCancelId and kEntryOkId instead.
        for (int id : {IDCANCEL, 2620, 2624})
            EXPECT_FALSE(d.GetDlgItem(id)->IsWindowVisible()) << "unused template key " << id;
        SavePicture(GrabImage(d.Widget()), "multi_entry");
        return 0;
    });
    dialog.DoModal();
}

TEST_F(MultiEntryTest, EntryKeyOpensTheKeypadWithTheEntrysLimits)
{
    struct Case {
        int answer;      // IDOK or IDCANCEL from the keypad
        int64_t typed;   // the keypad's value
        int32_t value;   // entry 1 afterwards
        std::string text;
    } const cases[] = {
        {IDOK, 45, 45, "Minute: 45 min"},
        {IDOK, 30, 30, "Minute: 30 min"}, // the same value changes nothing
        {IDCANCEL, 12, 30, "Minute: 30 min"},
    };
    for (const auto& c : cases) {
        Entries e;
        Multi_Entry_Dlg dialog(nullptr);
        e.Fill(dialog, 2);
        std::vector<IntegerKeypadRequest> requests;
        // The request kind is 0 and the title is the entry's unit ("min"), not its label. The
        // limits and start value come from the entry's slots.
        SetIntegerKeypadRunner([&](const IntegerKeypadRequest& r, int64_t* v) {
            requests.push_back(r);
            *v = c.typed;
            return c.answer;
        });
        ScopedModalResponder responder([](CDialog& d) {
            EXPECT_TRUE(d.ClickDlgItem(207));
            d.ClickDlgItem(kEntryOkId);
            return d.ModalResult();
        });
        // The keypad answer never changes the dialog's own result, which comes from the OK key.
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(e.values[1], c.value);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].kind, 0);
        EXPECT_EQ(requests[0].title, "min");
        EXPECT_EQ(requests[0].minimum, 0);
        EXPECT_EQ(requests[0].maximum, 59);
        EXPECT_EQ(requests[0].start, 30);
    }
}

TEST_F(MultiEntryTest, CancelKeyGivesCancelAndOkKeyGivesOk)
{
    for (int key : {kEntryCancelId, kEntryOkId}) {
        Entries e;
        Multi_Entry_Dlg dialog(nullptr);
        e.Fill(dialog, 8);
        ScopedModalResponder responder([&](CDialog& d) {
            // With a count of 8, the eighth entry key (206 + 7 = 213) is visible.
            EXPECT_TRUE(d.GetDlgItem(213)->IsWindowVisible());
            d.ClickDlgItem(key);
            return d.ModalResult();
        });
        EXPECT_EQ(dialog.DoModal(), key == kEntryOkId ? IDOK : IDCANCEL);
    }
}

} // namespace
