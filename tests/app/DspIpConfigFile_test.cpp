/*
 * Checks the DSP address file end to end: parsing its GUI type and address, replacing a bad or
 * missing file with the default text, and writing a new address back without losing the help text
 * below it. The restart loop is also driven through its hooks, rereading the file on each pass
 * until a relaunch or an end is asked for. The address editor is run with scripted dialog answers,
 * and after OK it must queue a command packet and save the file. Each test works in its own
 * temporary directory.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/AppGlobals.h"
#include "app/DspAddressEditor.h"
#include "app/DspIpConfigFile.h"
#include "core/CommandCode.h"
#include "core/DeviceInfoBlock.h"
#include "core/DspCommandPacket.h"
#include "platform/ByteOrder.h"
#include "platform/gui/Dialog.h"
#include "tests/support/QtTestApp.h"
#include "ui/IP_Addr_Dlg.h"
#include "app/RestartLoop.h"
#include "core/GlobalSettings.h"
#include "resources/UiGlobals.h"
#include "tests/support/TempDir.h"

namespace {
// The exact file contents after any repair or creation; tests compare the file against it byte for
// byte.
const std::string kDefaultText =
    "300\n0.0.0.5\n\n\n\nGUI type definition:\n300: VKA 300 (runs on a desktop PC)\n400: VKA400 or HXT400 (runs on an "
    "embedded SBC)\n\nDSP_IP_address: leading 3 bytes when zeros, means don't care.";

// Reads in binary so that line endings are compared exactly as written.
std::string Read(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The first number goes in the lowest byte, so Address(0, 0, 0, 5) is 0x05000000 and address >> 24
// yields the last dotted number.
uint32_t Address(int a, int b, int c, int d) { return uint32_t(a) | uint32_t(b) << 8 | uint32_t(c) << 16 | uint32_t(d) << 24; }
} // namespace

TEST(DspIpConfigFile, ContentsAndRepairs)
{
    // The expected outcome of parsing one file text; rewritten means the file was replaced with
    // kDefaultText.
    struct Case {
        const char* text;
        int guiType;
        uint32_t address;
        bool alternateTitle;
        uint16_t factoryMode;
        bool rewritten;
    } cases[] = {
        {"400\n192.168.1.20\n", 400, Address(192, 168, 1, 20), false, 0, false},
        {"300\n127.0.0.5\n\nnotes", 300, Address(127, 0, 0, 5), false, 0, false},
        {"0x12C\n0.0.0.7\n", 300, Address(0, 0, 0, 7), false, 0, false}, // hexadecimal
        {"300\n010.0.0.5\n", 300, Address(8, 0, 0, 5), false, 0, false},  // octal
        {"350\n0.0.0.5\n", 300, Address(0, 0, 0, 5), true, 0, false},
        {"347\n0.0.0.5\n", 300, Address(0, 0, 0, 5), false, 1, false},
        {"500\n10.0.0.9\n", 300, Address(10, 0, 0, 9), false, 0, true},  // the read address serves this run
        {"400\n10.0.0.256\n", 400, Address(0, 0, 0, 5), false, 0, true},
        {"300\n-1.0.0.5\n", 300, Address(0, 0, 0, 5), false, 0, true},
        // Numbers too large for any field are invalid, never wrapped into a valid one.
        {"300\n4294967423.0.0.5\n", 300, Address(0, 0, 0, 5), false, 0, true},
        {"300\n10.0.0.0x100000005\n", 300, Address(0, 0, 0, 5), false, 0, true},
        {"300\n99999999999999999999999.0.0.5\n", 300, Address(0, 0, 0, 5), false, 0, true},
        {"4294967696\n10.0.0.9\n", 300, Address(10, 0, 0, 9), false, 0, true},
        {"300\n192.168.1\n", 300, Address(0, 0, 0, 5), false, 0, true}, // not all four numbers
        {"300\nabc\n", 300, Address(0, 0, 0, 5), false, 0, true},
        {"garbage", 300, Address(0, 0, 0, 5), false, 0, true},
        {"", 300, Address(0, 0, 0, 5), false, 0, true},
    };
    TempDir dir;
    const std::string path = dir.File("DSP_IP_addr.txt");
    // Every case reuses one file, so each one must leave it either untouched or exactly the
    // default.
    for (const Case& c : cases) {
        Write(path, c.text);
        DspIpConfig config = ReadDspIpConfig(path.c_str());
        EXPECT_EQ(config.guiType, c.guiType) << c.text;
        EXPECT_EQ(config.address, c.address) << c.text;
        EXPECT_EQ(config.alternateTitle, c.alternateTitle) << c.text;
        EXPECT_EQ(config.factoryMode, c.factoryMode) << c.text;
        EXPECT_EQ(config.rewritten, c.rewritten) << c.text;
        EXPECT_EQ(Read(path), c.rewritten ? kDefaultText : std::string(c.text)) << c.text;
    }
}

TEST(DspIpConfigFile, MissingFileIsCreatedWithTheDefault)
{
    TempDir dir;
    const std::string path = dir.File("DSP_IP_addr.txt");
    DspIpConfig config = ReadDspIpConfig(path.c_str());
    EXPECT_TRUE(config.rewritten);
    EXPECT_TRUE(config.SearchesLocalNetworks());
    EXPECT_EQ(config.address >> 24, 5u);
    EXPECT_EQ(Read(path), kDefaultText);
}

TEST(DspIpConfigFile, SavingKeepsTheHelpText)
{
    TempDir dir;
    const std::string path = dir.File("DSP_IP_addr.txt");
    // Starts from the default file so that the help text is there to be kept.
    WriteDefaultDspIpConfig(path.c_str());
    ASSERT_TRUE(SaveDspIpFile(400, Address(10, 1, 2, 3), path.c_str()));
    std::string text = Read(path);
    // rfind at position 0 only matches a prefix.
    EXPECT_EQ(text.rfind("400\n10.1.2.3\n\n\n", 0), 0u) << text;
    EXPECT_EQ(text.size(), kDefaultText.size()) << "the file is overwritten from its start, not truncated";
    EXPECT_EQ(ReadDspIpConfig(path.c_str()).address, Address(10, 1, 2, 3));
}

// A new address written back keeps every GUI type as the file named it: the types that
// run as the plain desktop type (the factory one, the one with the other title) too.
TEST(DspIpConfigFile, ANewAddressKeepsTheTypeTheFileHeld)
{
    TempDir dir;
    const std::string path = dir.File("DSP_IP_addr.txt");
    // 0x15B is 347 in hexadecimal, so the factory type is also checked in its hex spelling.
    for (const char* type : {"300", "400", "350", "347", "0x15B"}) {
        Write(path, std::string(type) + "\n0.0.0.5\n");
        const DspIpConfig before = ReadDspIpConfig(path.c_str());
        ASSERT_FALSE(before.rewritten) << type;
        // Turns the parsed type and flags back into the number to store. For example, 300 with
        // alternateTitle set must come back as 350, or the second read would lose the flag.
        const int written = GuiTypeAsWritten(before.guiType, before.alternateTitle, before.factoryMode != 0);
        ASSERT_TRUE(SaveDspIpFile(written, Address(10, 0, 0, 9), path.c_str())) << type;
        const DspIpConfig after = ReadDspIpConfig(path.c_str());
        EXPECT_FALSE(after.rewritten) << type;
        EXPECT_EQ(after.guiType, before.guiType) << type;
        EXPECT_EQ(after.alternateTitle, before.alternateTitle) << type;
        EXPECT_EQ(after.factoryMode, before.factoryMode) << type;
        EXPECT_EQ(after.address, Address(10, 0, 0, 9)) << type;
    }
}

// Type 400 runs with layout offset -1. After the second pass the file is changed to 347, so the
// third pass runs with offset 0 and factory mode 1. The third pass asks for a relaunch, which
// calls launch exactly once, with this program's own file.
TEST(RestartLoop, ReopensWhileAskedThenRelaunches)
{
    TempDir dir;
    const std::string path = dir.File("DSP_IP_addr.txt");
    Write(path, "400\n127.0.0.5\n");
    std::vector<int> layoutOffsets;
    std::vector<std::string> launched;
    int passes = 0;
    StartupHooks hooks;
    hooks.configFile = path.c_str();
    hooks.runMainWindow = [&](const DspIpConfig& config) {
        EXPECT_EQ(config.address, Address(127, 0, 0, 5));
        layoutOffsets.push_back(g_layoutOffset);
        ++passes;
        if (passes == 2)
            Write(path, "347\n127.0.0.5\n"); // the next pass reads the file anew
        EXPECT_EQ(g_factoryMode, passes == 3 ? 1 : 0);
        g_restartCode = passes < 3 ? RestartCode::kReopenWindow : RestartCode::kRelaunchVka;
    };
    hooks.launch = [&](const std::string& program, bool) {
        launched.push_back(program);
        return true;
    };
    EXPECT_EQ(RunRestartLoop(hooks), RestartCode::kRelaunchVka);
    EXPECT_EQ(passes, 3);
    EXPECT_EQ(layoutOffsets, (std::vector<int>{-1, -1, 0}));
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], OwnProgramFile());

    // A window that ends normally ends the program without a relaunch.
    launched.clear();
    // kEnd leaves the loop after one pass without calling launch.
    hooks.runMainWindow = [](const DspIpConfig&) { g_restartCode = RestartCode::kEnd; };
    EXPECT_EQ(RunRestartLoop(hooks), RestartCode::kEnd);
    EXPECT_TRUE(launched.empty());
}

TEST(RestartLoop, ProgramStartedFromTheRootWorksInItsOwnFolder)
{
    auto before = std::filesystem::current_path();
    // Only a start from the root directory moves the working directory, to the program's own
    // folder.
    std::filesystem::current_path("/");
    ApplyWorkingDirectoryRule();
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(OwnProgramFile()).parent_path());
    std::filesystem::current_path(before);
    ApplyWorkingDirectoryRule(); // anywhere else nothing changes
    EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST(DspAddressEditor, NewAddressesAreQueuedAndSaved)
{
    TestApp();
    TempDir dir;
    auto previous = std::filesystem::current_path();
    // The default-path overloads of WriteDefaultDspIpConfig and ReadDspIpConfig resolve against
    // the working directory, so the test moves into the temp folder.
    std::filesystem::current_path(dir.Path());
    std::filesystem::create_directory("cfg");
    WriteDefaultDspIpConfig();
    DeviceInfoBlock info;
    WriteU32(&info.bytes[DeviceInfoBlock::kGatewayAddressOffset], Address(10, 0, 0, 1));
    WriteU32(&info.bytes[DeviceInfoBlock::kServerAddressOffset], Address(10, 0, 0, 2));
    info.bytes[DeviceInfoBlock::kAddressFlagOffset] = 1;
    // The gateway and server addresses set here are expected to reappear in the queued packet at
    // offsets 160 and 164.
    g_deviceInfo.Set(info);

    DspCommandPacket packet;
    uint32_t dsp = Address(0, 0, 0, 5);
    {
        // Cancel changes nothing.
        ScopedModalResponder cancel([](CDialog&) { return IDCANCEL; });
        EditDspIpAddress(dsp, 300, packet);
    }
    EXPECT_EQ(dsp, Address(0, 0, 0, 5));
    // Code 0 means no command was queued.
    EXPECT_EQ(packet.Code(), 0);
    {
        ScopedModalResponder ok([](CDialog& d) {
            auto& dialog = static_cast<IP_Addr_Dlg&>(d);
            // The edited address the dialog hands back on OK.
            dialog.m_result[0] = Address(10, 0, 0, 55);
            return IDOK;
        });
        EditDspIpAddress(dsp, 400, packet);
    }
    EXPECT_EQ(dsp, Address(10, 0, 0, 55));
    EXPECT_EQ(packet.Code(), CommandCode::kNewDspAddress);
    EXPECT_EQ(packet.Argument(), 1u);
    EXPECT_EQ(packet.U32(156), Address(10, 0, 0, 55));
    EXPECT_EQ(packet.U32(160), Address(10, 0, 0, 1));
    EXPECT_EQ(packet.U32(164), Address(10, 0, 0, 2));
    DspIpConfig config = ReadDspIpConfig();
    // The type passed to EditDspIpAddress is the one saved alongside the new address.
    EXPECT_EQ(config.guiType, 400);
    EXPECT_EQ(config.address, Address(10, 0, 0, 55));
    std::filesystem::current_path(previous);
}
