// One operator's program per DSP: a second one started beside a running one cannot take
// the DSP's port, says so and sends nothing, while the simulated DSP and the first program
// go on sharing loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "app/ModeFactory.h"
#include "core/CommandCode.h"
#include "tests/core/TestModeSupport.h"
#include "tests/support/Process.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"
#include "ui/Display_Dlg.h"

namespace fs = std::filesystem;

namespace {
// The command packets with this code that reached the simulator, from the n-th datagram on.
std::vector<std::vector<uint8_t>> CommandsFrom(const sim::DspSimulator& dsp, size_t from, uint8_t code)
{
    std::vector<std::vector<uint8_t>> out;
    const auto all = dsp.Received();
    for (size_t i = from; i < all.size(); ++i)
        if (all[i].bytes.size() == 168 && all[i].bytes[0] == 0x39 && all[i].bytes[1] == code)
            out.push_back(all[i].bytes);
    return out;
}
} // namespace

TEST(GuiPort, ASecondProgramBesideARunningOneFindsTheDspInUse)
{
    TestApp();
    // The DSP on an address of this test's own, at the instrument's port.
    sim::SimOptions options;
    options.address = OwnLoopbackNetwork() + "5";
    options.port = 53124;
    options.apiPort = 0;
    sim::DspSimulator dsp(options);
    ASSERT_TRUE(dsp.Start());

    // The first program, as the operator starts it, in a working folder of its own.
    TempDir first;
    fs::create_directories(first.Path() / "cfg");
    fs::create_directories(first.Path() / "results");
    std::ofstream(first.Path() / "cfg" / "DSP_IP_addr.txt") << "300\n" << options.address << "\n";
    ChildOptions childOptions;
    childOptions.workingDirectory = first.Path().string();
    childOptions.environment = {"QT_QPA_PLATFORM=offscreen"};
    ChildProcess program("vka/VKA", {}, childOptions);
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(Pump([&] { return !CommandsFrom(dsp, 0, CommandCode::kStart).empty() && dsp.ResultsSent() > 3; },
                        30000))
        << "the first program does not measure";
    const std::vector<uint8_t> firstStart = CommandsFrom(dsp, 0, CommandCode::kStart).back();

    // The second: a main window of this process on the same ports.
    const fs::path previous = fs::current_path();
    TempDir second;
    fs::current_path(second.Path());
    fs::create_directories("results");
    SetModeFactory([](uint8_t variant, uint8_t, MainWindowKeys* w, DspCommandPacket* p, std::FILE* log) {
        return new ProbeMode(w, p, variant, log);
    });
    g_restartCode = RestartCode::kEnd;
    const size_t before = dsp.Received().size();
    std::vector<std::string> messages;
    {
        CVKAHXTDlg window(dsp.Address(), 300, false);
        window.Connection().ping = [](uint32_t) { return 1; };
        ScopedModalResponder responder([&](CDialog& d) {
            if (&d != &window) {
                messages.push_back(dynamic_cast<Display_Dlg&>(d).m_message);
                return int(IDOK);
            }
            d.Widget()->show();
            Pump([&] { return d.ModalResult() >= 0; });
            return d.ModalResult();
        });
        EXPECT_EQ(window.DoModal(), IDCANCEL);
    }
    SetModeFactory({});
    fs::current_path(previous);
    EXPECT_EQ(messages, std::vector<std::string>{"No connection to DSP or DSP is already in use!"});
    EXPECT_TRUE(CommandsFrom(dsp, before, CommandCode::kTimeSync).empty()) << "the second program sent a handshake";

    // The first program still has the DSP: a setup pushed by the instrument (to whoever
    // spoke to it last) makes it restart its measurement.
    std::vector<uint8_t> push(68, 0);
    push[0] = firstStart[2];
    std::copy(firstStart.begin() + 24, firstStart.begin() + 88, push.begin() + 4);
    const size_t pushedAt = dsp.Received().size();
    dsp.SendRaw(dsp.MakeReply(0xF5, push));
    EXPECT_TRUE(Pump([&] { return !CommandsFrom(dsp, pushedAt, CommandCode::kStart).empty(); }, 15000))
        << "the first program lost the DSP";
    program.Stop();
}
