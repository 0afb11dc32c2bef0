// What the CPU script needs to know of this program's modes: which ModeIds each variant
// holds, under what name, and the setup each starts with from the factory settings (the
// setup the simulated DSP hands over when it asks the window to switch to that mode, so
// that the mode runs as if the operator had picked it).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ModeCatalog.h"
#include "core/DefaultSettingsImage.h"
#include "core/InstrumentVariant.h"
#include "core/TestBase.h"
#include "modes/ModeFactories.h"
#include "resources/StringTable.h"

namespace {
constexpr int kModeIds[] = {0, 8, 16, 1}; // ModeIds of each variant (1 ultrasonic, 2 RF; 3 network: its analyser only)
constexpr size_t kPushedSetupSize = 64;     // the setup a mode change from the DSP carries

int Usage()
{
    std::fprintf(stderr, "usage: vka-modeinfo list\n"
                         "       vka-modeinfo setup VARIANT MODE FILE\n"
                         "  list   one line per mode this program holds: variant, ModeId, name\n"
                         "  setup  writes the %zu setup bytes the mode starts with from the factory settings\n",
                 kPushedSetupSize);
    return 2;
}

bool Number(const char* text, int max, int& out)
{
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || n < 0 || n > max)
        return false;
    out = int(n);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    InstallModeFactories();
    if (argc == 2 && std::strcmp(argv[1], "list") == 0) {
        for (int variant = 1; variant <= 3; ++variant) {
            g_defaultSettings.Clear();
            InitDspSettingsDefaults(uint8_t(variant)); // English texts
            for (int id = 0; id < kModeIds[variant]; ++id) {
                const ModeCatalogEntry entry = LookUpMode(uint8_t(variant), uint8_t(id));
                if (!entry.available)
                    continue;
                std::string name = LoadUiString(entry.menuTextId); // on one line
                std::replace(name.begin(), name.end(), '\n', ' ');
                std::printf("%d\t%d\t%s\n", variant, id, name.c_str());
            }
        }
        return 0;
    }
    int variant = 0, mode = 0;
    if (argc != 5 || std::strcmp(argv[1], "setup") != 0 || !Number(argv[2], 3, variant) || variant < 1 ||
        !Number(argv[3], kModeIds[variant] - 1, mode))
        return Usage();
    g_defaultSettings.Clear();
    InitDspSettingsDefaults(uint8_t(variant));
    std::vector<uint8_t> setup = TestBase::StoredModeSettings(uint8_t(variant), uint8_t(mode));
    setup.resize(kPushedSetupSize, 0); // no slot is longer
    std::FILE* f = std::fopen(argv[4], "wb");
    bool ok = f != nullptr && std::fwrite(setup.data(), 1, setup.size(), f) == setup.size();
    if (f != nullptr)
        ok = std::fclose(f) == 0 && ok;
    if (!ok)
        std::fprintf(stderr, "vka-modeinfo: cannot write %s\n", argv[4]);
    return ok ? 0 : 1;
}
