#include "app/DspIpConfigFile.h"
#include "resources/StringTable.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "platform/Paths.h"
#include "ui/ShowMessage.h"

namespace {
constexpr const char* kDefaultText =
    "300\n0.0.0.5\n"
    "\n\n\nGUI type definition:\n300: VKA 300 (runs on a desktop PC)\n400: VKA400 or HXT400 (runs on an embedded SBC)\n"
    "\nDSP_IP_address: leading 3 bytes when zeros, means don't care.";

uint32_t Pack(const int64_t n[4])
{
    return uint32_t(n[0]) | (uint32_t(n[1]) << 8) | (uint32_t(n[2]) << 16) | (uint32_t(n[3]) << 24);
}

// Anything beyond this counts as too large, and stays too large: no number is ever
// wrapped into the range of its field.
constexpr int64_t kTooLarge = int64_t(1) << 40;

int DigitValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

void SkipBlanks(std::FILE* f)
{
    int c;
    while ((c = std::fgetc(f)) != EOF && std::isspace(c)) {
    }
    if (c != EOF)
        std::ungetc(c, f);
}

// One number written as the file allows (after blanks, an optional sign, then decimal,
// octal with a leading 0 or hexadecimal with a leading 0x); false when none is there.
bool ScanNumber(std::FILE* f, int64_t& value)
{
    SkipBlanks(f);
    int c = std::fgetc(f);
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = std::fgetc(f);
    }
    int base = 10;
    bool digits = false;
    int64_t v = 0;
    if (c == '0') {
        digits = true;
        base = 8;
        c = std::fgetc(f);
        if (c == 'x' || c == 'X') {
            base = 16;
            c = std::fgetc(f);
        }
    }
    for (; c != EOF && DigitValue(c) < base; c = std::fgetc(f)) {
        digits = true;
        v = std::min(kTooLarge, v * base + DigitValue(c));
    }
    if (c != EOF)
        std::ungetc(c, f);
    value = negative ? -v : v;
    return digits;
}

// The two lines "%i\n%i.%i.%i.%i\n": how many of the five numbers were read.
int ScanConfig(std::FILE* f, int64_t& type, int64_t n[4])
{
    if (!ScanNumber(f, type))
        return 0;
    SkipBlanks(f);
    for (int k = 0; k < 4; ++k) {
        if (k > 0) {
            int c = std::fgetc(f);
            if (c != '.')
                return 1 + k;
        }
        if (!ScanNumber(f, n[k]))
            return 1 + k;
    }
    return 5;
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

int GuiTypeAsWritten(int guiType, bool alternateTitle, bool factoryMode)
{
    if (guiType != GuiType::kDesktop)
        return guiType;
    if (factoryMode)
        return GuiType::kDesktopFactory;
    return alternateTitle ? GuiType::kDesktopAlternateTitle : guiType;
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
    int64_t type = 0;
    int64_t n[4] = {0, 0, 0, 0};
    const int fields = ScanConfig(f, type, n);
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
        config.guiType = int(type);
        break;
    default:
        config.guiType = GuiType::kDesktop;
        typeValid = false;
    }
    // An address counts only when all four numbers were read and each fits in a byte; a
    // half-read line would otherwise name a network address or host 0.
    bool addressValid = fields == 5;
    for (int64_t v : n)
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
        ShowMessage(UiText("Unable to modify the DSP_IP_addr.txt file"));
        return false;
    }
    std::fprintf(f, "%u\n%u.%u.%u.%u\n\n\n", unsigned(guiType), address & 0xFF, (address >> 8) & 0xFF,
                 (address >> 16) & 0xFF, address >> 24);
    std::fclose(f);
    return true;
}
