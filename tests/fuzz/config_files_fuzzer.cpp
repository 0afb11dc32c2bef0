// libFuzzer entry: arbitrary bytes as the files the GUI reads at start-up and when a mode
// opens: the settings file, the address file and the frequency preset table.
//
// Input: byte 0 selects (bits 0-1: 0 or 3 the settings file, 1 the address file, 2 the
// preset table; bits 2-3 the instrument variant; bit 4 makes a settings file one the
// program would take: magic, variant and checksum set; bits 5-7 and byte 1 pick from the
// preset list), the rest is the file.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/DspIpConfigFile.h"
#include "app/SettingsFile.h"
#include "resources/UiGlobals.h"
#include "core/DefaultSettingsImage.h"
#include "core/FrequencyChannelTable.h"
#include "platform/ByteOrder.h"
#include "platform/gui/Dialog.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/ModeHarness.h"
#include "ui/Multi_SelectionDlg.h"

namespace {
void FuzzSettingsFile(uint8_t flags, const uint8_t* data, size_t size)
{
    const unsigned variant = 1 + (flags >> 2 & 3) % 3;
    const std::string file = fuzz::WorkFolder() + "/defaultsettings.cfg";
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if ((flags & 0x10) && bytes.size() >= DefaultSettingsImage::kSize) {
        // What the program itself would have written: the fuzzer explores what a valid
        // file can hold, not only the refusals.
        DefaultSettingsImage image;
        std::copy_n(bytes.begin(), DefaultSettingsImage::kSize, image.bytes.begin());
        image.SetU16(DefaultSettingsImage::kMagicOffset, DefaultSettingsImage::kMagic);
        image.bytes[DefaultSettingsImage::kVariantOffset] = uint8_t(variant);
        image.SetWord(DefaultSettingsImage::kWords - 1, image.ComputeChecksum());
        std::copy_n(image.bytes.begin(), DefaultSettingsImage::kSize, bytes.begin());
    }
    fuzz::WriteFile(file, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    g_settingsLoaded = 0;
    if (!LoadSettingsFile(variant, file.c_str()))
        return;
    // Whatever its byte holds, the language indexes the string table as 0 or 1 only.
    if (g_uiLanguage.load() > 1)
        std::abort();
    if (variant != 1) {
        // A spectrum mode opens with the stored settings and stores its own when it ends.
        fuzz::QuietMainWindow window;
        DspCommandPacket packet;
        fuzz::MakeSpectrumMode(window, packet, uint8_t(variant)).reset();
    }
    // What the program saves it must take again at the next start.
    const std::string saved = fuzz::WorkFolder() + "/saved.cfg";
    SaveSettingsFile(saved.c_str());
    if (!LoadSettingsFile(variant, saved.c_str()))
        std::abort();
}

void FuzzPresetTable(uint8_t flags, uint8_t pick, const uint8_t* data, size_t size)
{
    fuzz::WidgetPlatform();
    fuzz::WriteFile(fuzz::WorkFolder() + "/cfg/vkafreqchs.cfg", data, size);
    g_defaultSettings.Clear();
    InitDspSettingsDefaults(2);
    g_settingsLoaded = 0;
    fuzz::QuietMainWindow window;
    DspCommandPacket packet;
    std::unique_ptr<TestBase> mode = fuzz::MakeSpectrumMode(window, packet, 2);
    const int item = int((unsigned(flags >> 5) << 8 | pick) % FrequencyChannelTable::kEntries);
    ScopedModalResponder answer([item](CDialog& d) {
        auto* list = dynamic_cast<Multi_SelectionDlg*>(&d);
        if (list == nullptr)
            return IDCANCEL;
        for (int page = 0; page < item / list->m_keysPerPage; ++page)
            d.ClickDlgItem(kSelectionNextId);
        d.ClickDlgItem(kSelectionFirstKeyId + item % list->m_keysPerPage);
        return d.ModalResult() >= 0 ? d.ModalResult() : IDCANCEL;
    });
    // Recall gives a stored frequency or nothing; saving writes the table back when the
    // mode ends, and the table read again is the same.
    if (mode->SelectFrequencyPreset(1) >= FrequencyChannelTable::kEmptyEntry)
        std::abort();
    mode->SelectFrequencyPreset(0);
    const FrequencyChannelTable table = mode->ChannelTable();
    mode.reset();
    FrequencyChannelTable again;
    if (again.Load() && again.entries != table.entries)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    fuzz::WorkFolder();
    const uint8_t flags = data[0];
    switch (flags & 3) {
    case 1: {
        const std::string file = fuzz::WorkFolder() + "/DSP_IP_addr.txt";
        fuzz::WriteFile(file, data + 1, size - 1);
        const DspIpConfig config = ReadDspIpConfig(file.c_str());
        if (config.guiType != 300 && config.guiType != 400)
            std::abort();
        // A repaired file is taken as it now stands.
        if (config.rewritten && ReadDspIpConfig(file.c_str()).rewritten)
            std::abort();
        // The address editor writes over the start of the file; what it wrote is read back.
        if (SaveDspIpFile(config.guiType, config.address, file.c_str())) {
            const DspIpConfig saved = ReadDspIpConfig(file.c_str());
            if (saved.rewritten || saved.guiType != config.guiType || saved.address != config.address)
                std::abort();
        }
        break;
    }
    case 2:
        if (size >= 2)
            FuzzPresetTable(flags, data[1], data + 2, size - 2);
        break;
    default: FuzzSettingsFile(flags, data + 1, size - 1); break;
    }
    return 0;
}
