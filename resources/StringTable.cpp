/*
 * Reads texts from the sorted row table: LoadString by id, LoadUiString in the current language,
 * and UiText by its English text.
 */
#include "resources/StringTable.h"

#include <algorithm>
#include <array>

#include "resources/StringTableData.h"
#include "resources/UiGlobals.h"

const char* LoadString(int id)
{
    const auto rows = StringTableRows();
    // Rows are sorted by their English id; the Chinese twin lives at id + 1.
    const auto row = std::upper_bound(rows.begin(), rows.end(), id,
                                      [](int value, const StringRow& r) { return value < r.id; });
    if (row == rows.begin())
        return nullptr;
    const StringRow& found = *(row - 1);
    if (id == found.id)
        return found.english;
    if (id == found.id + 1)
        return found.chinese;
    return nullptr;
}

std::string LoadUiString(int englishId)
{
    // g_uiLanguage is added to the English id, so an offset of 1 reads the Chinese twin.
    const char* text = LoadString(englishId + g_uiLanguage);
    return text ? text : "";
}

std::string UiText(std::string_view english)
{
    if (g_uiLanguage == 0)
        return std::string(english);
    // With a non-zero language, the rows are scanned in order for an equal English text. A
    // matching row without Chinese gives the English back.
    for (const StringRow& r : StringTableRows())
        if (r.english && english == r.english)
            return r.chinese ? r.chinese : std::string(english);
    return std::string(english);
}
