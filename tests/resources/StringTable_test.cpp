/*
 * Checks the two-language string table and its lookups. Each row holds English text at its id and
 * Chinese text at id + 1, and rows are kept far enough apart that their ids never overlap.
 * LoadString finds text by raw id. LoadUiString picks the language from the global g_uiLanguage.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <set>
#include <string>

#include "resources/StringTable.h"
#include "resources/StringTableData.h"
#include "resources/UiGlobals.h"

namespace {

// In UTF-8, a lead byte of 0xC4 or above starts a character of U+0100 or higher. So é (bytes C3
// A9) does not count, while Chinese characters do.
bool HasWideCharacter(const std::string& utf8)
{
    for (unsigned char c : utf8)
        if (c >= 0xC4) // a lead byte of a character above 255
            return true;
    return false;
}

constexpr int kLanguageKeyText = 2664;
// Groups laid out as two pairs: the second pair's English id is the first one's + 2.
constexpr int kPairedGroupIds[] = {1605};

TEST(StringTable, RowsAreSortedApartAndInBothLanguages)
{
    // Starting at -10 lets the first row pass the gap check whatever non-negative id it has.
    int previous = -10;
    for (const StringRow& row : StringTableRows()) {
        const bool paired = std::find(std::begin(kPairedGroupIds), std::end(kPairedGroupIds), row.id) !=
                            std::end(kPairedGroupIds);
        // A normal row takes four ids: English, Chinese and two blank ones. So 2624 is followed by
        // a row no sooner than 2628. Rows listed in kPairedGroupIds need a gap of only two.
        EXPECT_GE(row.id - previous, paired ? 2 : 4) << "row " << row.id << " overlaps the group of " << previous;
        previous = row.id;
        ASSERT_NE(row.english, nullptr);
        ASSERT_NE(row.chinese, nullptr);
        EXPECT_NE(std::string(row.english), "") << row.id;
        // The language key offers the other language in that language.
        const bool languageKey = row.id == kLanguageKeyText;
        EXPECT_EQ(HasWideCharacter(row.english), languageKey) << row.id;
        // The language key row is the one exception: its English text holds wide characters, and
        // its Chinese text must not.
        EXPECT_NE(HasWideCharacter(row.chinese), languageKey) << row.id << " has no Chinese text";
    }
}

TEST(StringTable, LookupByIdAndByLanguage)
{
    EXPECT_STREQ(LoadString(2624), "Prev page");
    EXPECT_STREQ(LoadString(2625), "上一页");
    EXPECT_EQ(LoadString(2626), nullptr) << "the two ids after a pair stay blank";
    EXPECT_EQ(LoadString(2623), nullptr);
    EXPECT_EQ(LoadString(0), nullptr);
    EXPECT_EQ(LoadString(1 << 30), nullptr);

    const uint8_t saved = g_uiLanguage;
    g_uiLanguage = 0;
    EXPECT_EQ(LoadUiString(StringId::NextPage), "Next page");
    g_uiLanguage = 1;
    EXPECT_EQ(LoadUiString(StringId::NextPage), "下一页");
    // An unknown id gives an empty string, not null.
    EXPECT_EQ(LoadUiString(12345), "");
    g_uiLanguage = saved;
}

} // namespace
