#pragma once
// "cfg\DSP_IP_addr.txt": the kind of user interface (GUI type) on the first line and the
// DSP's address on the second. A missing or invalid file is rewritten with the default.
#include <cstdint>

inline constexpr const char* kDspIpConfigFileName = "cfg\\DSP_IP_addr.txt";

namespace GuiType {
enum : int {
    kDesktop = 300,
    kEmbedded = 400,
    kDesktopAlternateTitle = 350,
    kDesktopFactory = 347,
};
}

struct DspIpConfig {
    int guiType = GuiType::kDesktop;   // as taken: 300 or 400
    uint32_t address = 0x05000000;     // network byte order; "0.0.0.5" by default
    bool alternateTitle = false;
    uint16_t factoryMode = 0;
    bool rewritten = false;            // the file was missing or invalid and now holds the default

    // The leading three bytes are zero: the DSP is this host byte on each local network.
    bool SearchesLocalNetworks() const { return (address & 0x00FFFFFFu) == 0; }
};

// The GUI type as the file names it: the desktop build with its other title (350) or
// with the factory items (347) runs as the plain desktop type, and is written back as
// what it is, so that a rewrite of the address keeps it.
int GuiTypeAsWritten(int guiType, bool alternateTitle, bool factoryMode);

// Reads the file and repairs it as the start-up does.
DspIpConfig ReadDspIpConfig(const char* name = kDspIpConfigFileName);

// Writes "300\n0.0.0.5\n" and the help text.
void WriteDefaultDspIpConfig(const char* name = kDspIpConfigFileName);

// Writes the GUI type and address over the start of the existing file, keeping what
// follows (the help text). When the file cannot be opened the operator is told, and the
// result is false.
bool SaveDspIpFile(int guiType, uint32_t address, const char* name = kDspIpConfigFileName);
