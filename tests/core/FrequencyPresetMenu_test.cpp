/*
 * Tests the mode's frequency preset menu by calling SelectFrequencyPreset with a save, recall or
 * reset code while scripted dialog steps act as the user. ReadWholeList pages through the
 * selection list, recording each key's text and enabled state. PickRefused clicks a key that must
 * not close the list. Each test edits the mode's channel table and runs a DialogScript scoped
 * around the call. It then checks the returned kHz and the table, and after mode.reset() it checks
 * the file that FrequencyChannelTable::Load reads back.
 */
#include <filesystem>

#include "tests/core/FrequencyKeySupport.h"

namespace {

// Menu codes for SelectFrequencyPreset: save and reset return 0, and a recall returns the picked
// entry's stored kHz.
enum { kSave = 0, kRecall = 1, kReset = 2 };

using FrequencyPresetTest = FrequencyKeyTest;

// Every item of a paged list as its keys show it, page after page; then cancels.
struct WholeList {
    std::string title;
    std::vector<std::string> items;
    std::vector<bool> enabled;
};

DialogStep ReadWholeList(WholeList& out)
{
    return [&out](CDialog& d) {
        auto& list = dynamic_cast<Multi_SelectionDlg&>(d);
        out.title = d.GetWindowText();
        // Each pass shows one page, and the inner bound stops a short last page; for example, with
        // 7 keys per page, 150 items take 22 pages and the last shows 3.
        for (int first = 0; first < list.m_itemCount; first += list.m_keysPerPage) {
            for (int k = 0; k < list.m_keysPerPage && first + k < list.m_itemCount; ++k) {
                CWnd* key = d.GetDlgItem(kSelectionFirstKeyId + k);
                out.items.push_back(key->GetWindowText());
                out.enabled.push_back(bool(key->IsWindowEnabled()));
            }
            // Next is clicked after the last page too; the step then returns IDCANCEL, so the menu
            // call ends with nothing chosen.
            d.ClickDlgItem(kSelectionNextId);
        }
        return IDCANCEL;
    };
}

// Picks an item that must be refused: the list stays open and is cancelled.
DialogStep PickRefused(int item)
{
    return [item](CDialog& d) {
        auto& list = dynamic_cast<Multi_SelectionDlg&>(d);
        // Item / keys per page gives the Next clicks and the remainder gives the key; for example,
        // item 149 with 10 keys per page takes 14 clicks and then key 9.
        for (int page = 0; page < item / list.m_keysPerPage; ++page)
            d.ClickDlgItem(kSelectionNextId);
        // A disabled key's click reports false and leaves ModalResult negative, meaning the list
        // is still open.
        EXPECT_FALSE(d.ClickDlgItem(kSelectionFirstKeyId + item % list.m_keysPerPage));
        EXPECT_LT(d.ModalResult(), 0);
        return IDCANCEL;
    };
}

TEST_F(FrequencyPresetTest, PresetListShowsKindAndMhzAndOffersOnlyStoredEntriesForRecall)
{
    FrequencyChannelTable& table = mode->ChannelTable();
    // Tag 20 lies past the last kind yet is listed as "BSCAN-TD", and tag 0 is listed as "NN"; kHz
    // are shown as MHz with three decimals, so 1000000 becomes "1000.000".
    table.entries[3] = FrequencyChannelTable::Entry(20, 1000000); // past the last kind
    table.entries[4] = FrequencyChannelTable::Entry(0, 7999999);
    for (int type : {kSave, kRecall}) {
        SCOPED_TRACE(type);
        WholeList list;
        {
            DialogScript script({ReadWholeList(list)});
            EXPECT_EQ(mode->SelectFrequencyPreset(type), 0u);
        }
        EXPECT_EQ(list.title, "Make a selection, numbers are in MHz");
        ASSERT_EQ(list.items.size(), 150u);
        EXPECT_EQ(list.items[0], "5G_A\n763.250");
        EXPECT_EQ(list.items[3], "BSCAN-TD\n1000.000");
        EXPECT_EQ(list.items[4], "NN\n7999.999");
        EXPECT_EQ(list.items[20], "4G_TD\n1800.000");
        EXPECT_EQ(list.items[50], "WiFi\n2412.000");
        EXPECT_EQ(list.items[149], "NN\n8000.000");
        EXPECT_TRUE(list.enabled[4]);
        EXPECT_EQ(list.enabled[149], type == kSave) << "an empty entry has nothing to recall";
        EXPECT_EQ(list.enabled[62], type == kSave);
    }
    // A refused recall leaves the list to be cancelled, so the call still returns 0.
    DialogScript script({PickRefused(149)});
    EXPECT_EQ(mode->SelectFrequencyPreset(kRecall), 0u);
}

TEST_F(FrequencyPresetTest, RecallAsksForTheOtherDuplexKindOnlyForDuplexTags)
{
    struct Case {
        uint8_t tag;
        bool tddMode;
        bool switchRequested;
    } const cases[] = {
        {1, false, false},  {1, true, true},   {13, true, true},   {13, false, false}, {2, false, true},
        {2, true, false},   {14, false, true}, {14, true, false},  {10, false, false}, {10, true, false},
        {20, false, false}, // shown as the last kind, but no duplex kind of its own
    };
    // Tags 1 and 13 request the duplex switch only in TDD mode, tags 2 and 14 only in FDD mode,
    // and tags 10 and 20 never do.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.tag) << (c.tddMode ? " TDD" : " FDD"));
        // A new mode for each case starts every case from the same state.
        CreateMode();
        packet.SetSetting(Settings::kDuplexTdd, c.tddMode);
        mode->ChannelTable().entries[7] = FrequencyChannelTable::Entry(c.tag, 1234567);
        DialogScript script({Pick(7)});
        EXPECT_EQ(mode->SelectFrequencyPreset(kRecall), 1234567u);
        EXPECT_EQ(DuplexSwitchRequested(), c.switchRequested);
    }
}

// Saving keeps kHz under the mode's tag, without the 100-Hz digit; the table is written
// when the mode ends. A frequency beyond the entry's 24 bits is refused with a message.
TEST_F(FrequencyPresetTest, SaveStoresTheCentreUnderTheModesTagOrRefusesWhatDoesNotFit)
{
    struct Case {
        uint32_t centreKhz;
        bool stored;
    } const cases[] = {
        {2412000, true},
        {16777215, true},
        {16777216, false},
        {40000000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.centreKhz);
        // Deleting the file first means the Load at the end finds only what this case wrote.
        std::filesystem::remove("cfg/vkafreqchs.cfg");
        CreateMode();
        mode->SetPresetCategory(10);
        // The 5 is the 100-Hz digit, which saving drops.
        SetCentre(c.centreKhz, 5);
        std::vector<DialogStep> steps = {Pick(120)};
        // A refused save shows a message box, which is acknowledged as the second dialog.
        if (!c.stored)
            steps.push_back(Acknowledge());
        {
            DialogScript script(steps);
            EXPECT_EQ(mode->SelectFrequencyPreset(kSave), 0u);
            if (!c.stored) {
                ASSERT_EQ(script.Seen().size(), 2u);
                EXPECT_EQ(script.At(1).title,
                          "Frequencies of 16777.216 MHz and above cannot be saved as a user frequency.");
            }
        }
        EXPECT_EQ(mode->ChannelTable().entries[120],
                  c.stored ? FrequencyChannelTable::Entry(10, c.centreKhz) : FrequencyChannelTable::kEmptyEntry);
        EXPECT_EQ(mode->ChannelTableDirty(), c.stored);
        // Destroying the mode writes the table only when it is dirty.
        mode.reset();
        FrequencyChannelTable saved;
        EXPECT_EQ(saved.Load(), c.stored) << "written only after a change";
        if (c.stored) {
            EXPECT_EQ(saved.entries[120], FrequencyChannelTable::Entry(10, c.centreKhz));
        }
    }
}

TEST_F(FrequencyPresetTest, ResetRestoresTheDefaultsWithoutAList)
{
    // A non-default value in every entry makes the check show that reset restores the whole table.
    mode->ChannelTable().entries.fill(FrequencyChannelTable::Entry(3, 100000));
    {
        // An empty script means reset must not open any dialog.
        DialogScript script({});
        EXPECT_EQ(mode->SelectFrequencyPreset(kReset), 0u);
    }
    FrequencyChannelTable defaults;
    defaults.LoadDefaults();
    EXPECT_EQ(mode->ChannelTable().entries, defaults.entries);
    mode.reset();
    FrequencyChannelTable saved;
    ASSERT_TRUE(saved.Load());
    EXPECT_EQ(saved.entries, defaults.entries);
}

} // namespace
