// A stand-in for the program's saves, for the test that kills it in the middle of them:
// in the working folder it saves the settings file and the presets file over and over,
// each time with the other of two contents, as VKA does when a window closes and when a
// mode with changed presets ends. Before the loop it keeps both contents beside them
// ("<file>.A", "<file>.B") for the test to compare with, then prints "saving".
#include <cstdio>
#include <string>

#include "app/SettingsFile.h"
#include "core/DefaultSettingsImage.h"
#include "core/FrequencyChannelTable.h"
#include "core/InstrumentVariant.h"

namespace {
// Settings and presets that differ between the two contents in every part of the files.
void Prepare(int which, FrequencyChannelTable& table)
{
    g_defaultSettings.Clear();
    InitDspSettingsDefaults(InstrumentVariant::kVka);
    for (size_t i = 44; i < 732; ++i)
        g_defaultSettings.bytes[i] = uint8_t(which == 0 ? i : 255 - i);
    table.LoadDefaults();
    for (size_t i = 0; i < FrequencyChannelTable::kEntries; ++i)
        table.entries[i] = FrequencyChannelTable::Entry(uint8_t(1 + which), uint32_t(100000 * (which + 1) + i));
}
} // namespace

int main()
{
    FrequencyChannelTable tables[2];
    const std::string settings = kSettingsFileName, presets = kFrequencyChannelFileName;
    for (int which : {0, 1}) {
        Prepare(which, tables[which]);
        const std::string suffix = which == 0 ? ".A" : ".B";
        if (!SaveSettingsFile((settings + suffix).c_str()) || !tables[which].Save((presets + suffix).c_str()))
            return 1;
    }
    Prepare(0, tables[0]);
    if (!SaveSettingsFile() || !tables[0].Save())
        return 1;
    std::printf("saving\n");
    std::fflush(stdout);
    for (unsigned n = 1;; ++n) {
        const int which = int(n % 2);
        Prepare(which, tables[which]);
        SaveSettingsFile();
        tables[which].Save();
    }
}
