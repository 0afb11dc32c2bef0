// The README's console example, run as the README has it, on machines whose host name
// resolves as a standard Debian install has it (127.0.1.1, in /etc/hosts) and as others
// do (127.0.0.1): the simulated DSP is started where the client looks, the client boots it
// and prints its cells. Each run has a network and a hosts file of its own (a private
// network and mount namespace), so nothing of it shows outside.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {
// The first indented block of lines after the section's heading, without the indent.
std::string FirstExample(const std::string& heading)
{
    std::ifstream readme(VKA_README_FILE);
    std::string line, block;
    bool inSection = false;
    while (std::getline(readme, line)) {
        if (line.rfind("## ", 0) == 0) {
            if (inSection && !block.empty())
                break;
            inSection = line == heading;
            continue;
        }
        if (!inSection)
            continue;
        if (line.rfind("    ", 0) == 0)
            block += line.substr(4) + "\n";
        else if (!block.empty())
            break;
    }
    return block;
}

std::string HostName()
{
    char name[256] = {};
    return ::gethostname(name, sizeof name - 1) == 0 ? name : "";
}
} // namespace

TEST(ClientReadme, TheConsoleExampleReachesTheSimulatorWhereverTheHostNameResolves)
{
    const std::string example = FirstExample("## The console client");
    ASSERT_NE(example.find("dsp_api_client"), std::string::npos) << example;
    const std::string host = HostName();
    ASSERT_FALSE(host.empty());
    const struct {
        const char* hostAddress;
        const char* dspAddress;
    } machines[] = {{"127.0.1.1", "127.0.1.5"}, {"127.0.0.1", "127.0.0.5"}};
    for (const auto& m : machines) {
        SCOPED_TRACE(std::string("host name at ") + m.hostAddress);
        TempDir folder;
        // The README runs from the source tree, beside the build folder.
        fs::create_directory_symlink(BuildDir(), folder.Path() / "build");
        std::ofstream(folder.Path() / "hosts") << "127.0.0.1\tlocalhost\n" << m.hostAddress << "\t" << host << "\n";
        std::ofstream(folder.Path() / "example.sh")
            << "ip link set lo up || exit 90\n"
            << "mount --bind \"" << folder.File("hosts") << "\" /etc/hosts || exit 91\n"
            << "cd \"" << folder.Path().string() << "\" || exit 92\n"
            << example << "status=$?\n"
            << "kill $! 2>/dev/null; wait\n"
            << "exit $status\n";
        ChildOptions options;
        options.withInput = true;
        options.standardErrorToo = true;
        options.environment = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
        // As root the namespaces are the example's own; otherwise a user namespace gives
        // it the right to make them.
        ChildProcess run("/usr/bin/unshare", {geteuid() == 0 ? "-nm" : "-rnm", "bash", folder.File("example.sh")},
                         options);
        run.WriteInput("15,0,0,0\n2,0,0,0\n");
        run.CloseInput();
        const std::string out = run.ReadToEnd(60000);
        EXPECT_EQ(run.Wait(10000), 0) << out;
        EXPECT_NE(out.find(std::string("answering on ") + m.dspAddress + ":53124"), std::string::npos) << out;
        EXPECT_NE(out.find("All boot packets sent."), std::string::npos) << out;
        EXPECT_EQ(out.find("DSP_API resource open error"), std::string::npos) << out;
        EXPECT_NE(out.find("\ntid=8\ncc="), std::string::npos) << "the LTE cells printed\n" << out;
        EXPECT_NE(out.find("\nCID="), std::string::npos) << out;
    }
}
