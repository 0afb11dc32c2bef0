#include "app/DspIpConfigFile.h"

#include <cstdio>
#include <string>

#include "platform/Paths.h"
#include "ui/ShowMessage.h"

namespace {
constexpr const char* kDefaultText =
    "300\n0.0.0.5\n"
    "\n\n\nGUI type definition:\n300: VKA 300 (runs on a desktop PC)\n400: VKA400 or HXT400 (runs on an embedded SBC)\n"
    "\nDSP_IP_address: leading 3 bytes when zeros, means don't care.";

uint32_t Pack(const int n[4])
{
    return uint32_t(n[0]) | (uint32_t(n[1]) << 8) | (uint32_t(n[2]) << 16) | (uint32_t(n[3]) << 24);
}
} // namespace

void WriteDefaultDspIpConfig(const char* name)
{
    std::FILE* f = OpenFile(name, "w");
    if (f == nullptr)
        return; // not reported
    std::fputs(kDefaultText, f);
    std::fclose(f);
}

DspIpConfig ReadDspIpConfig(const char* name)
{
    DspIpConfig config;
    std::FILE* f = OpenFile(name, "r");
    if (f == nullptr) {
        WriteDefaultDspIpConfig(name);
        config.rewritten = true;
        return config;
    }
    int type = 0;
    int n[4] = {0, 0, 0, 0};
    int fields = std::fscanf(f, "%i\n%i.%i.%i.%i\n", &type, &n[0], &n[1], &n[2], &n[3]);
    std::fclose(f);

    bool typeValid = true;
    switch (type) {
    case GuiType::kDesktopAlternateTitle:
        config.guiType = GuiType::kDesktop;
        config.alternateTitle = true;
        break;
    case GuiType::kDesktopFactory:
        config.guiType = GuiType::kDesktop;
        config.factoryMode = 1;
        break;
    case GuiType::kDesktop:
    case GuiType::kEmbedded:
        config.guiType = type;
        break;
    default:
        config.guiType = GuiType::kDesktop;
        typeValid = false;
    }
    // An address counts only when all four numbers were read and each fits in a byte; a
    // half-read line would otherwise name a network address or host 0.
    bool addressValid = fields == 5;
    for (int v : n)
        addressValid = addressValid && v >= 0 && v <= 255;
    if (addressValid)
        config.address = Pack(n);
    if (!typeValid || !addressValid) {
        WriteDefaultDspIpConfig(name);
        config.rewritten = true;
    }
    return config;
}

bool SaveDspIpFile(int guiType, uint32_t address, const char* name)
{
    std::FILE* f = OpenFile(name, "r+");
    if (f == nullptr) {
        ShowMessage("Unable to modify the DSP_IP_addr.txt file");
        return false;
    }
    std::fprintf(f, "%u\n%u.%u.%u.%u\n\n\n", unsigned(guiType), address & 0xFF, (address >> 8) & 0xFF,
                 (address >> 16) & 0xFF, address >> 24);
    std::fclose(f);
    return true;
}
