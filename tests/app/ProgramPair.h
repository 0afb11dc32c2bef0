#pragma once
// The operator's program and the simulated DSP run as two processes, as the demo runs
// them: the simulator logs what it receives and does, and a test reads that log.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "tests/support/Process.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"

class ProgramPair {
public:
    // The simulator with these faults; VKA (or a test's stand-in for it, with its
    // arguments) on this Qt platform, with these further environment entries; the DSP's
    // program image in the working folder unless told not; the GUI type the address file
    // names (400: the embedded window).
    explicit ProgramPair(const std::vector<std::string>& faults, const std::string& platform = "offscreen",
                         const std::vector<std::string>& environment = {}, bool withBootImage = true,
                         const std::string& program = "vka/VKA", const std::vector<std::string>& programArgs = {},
                         int guiType = 300)
    {
        const std::string address = OwnLoopbackNetwork() + "5";
        std::filesystem::create_directories(dir.Path() / "cfg");
        std::filesystem::create_directories(dir.Path() / "results");
        std::ofstream(dir.File("cfg/DSP_IP_addr.txt")) << guiType << "\n" << address << "\n";
        if (withBootImage) {
            ChildProcess image("sim/vka-dspsim", {"--write-image", dir.File("RF_DSP.bin")});
            image.Wait();
        }
        std::vector<std::string> args = {"--address", address, "--api-port", "0", "--verbose"};
        args.insert(args.end(), faults.begin(), faults.end());
        ChildOptions simOptions;
        simOptions.standardErrorToo = true;
        sim = std::make_unique<ChildProcess>("sim/vka-dspsim", args, simOptions);
        Await("answering on");
        ChildOptions vkaOptions;
        vkaOptions.environment = {"QT_QPA_PLATFORM=" + platform};
        vkaOptions.environment.insert(vkaOptions.environment.end(), environment.begin(), environment.end());
        vkaOptions.workingDirectory = dir.Path().string();
        vka = std::make_unique<ChildProcess>(program, programArgs, vkaOptions);
    }
    ~ProgramPair()
    {
        vka->Stop();
        sim->Stop();
    }
    // Reads the simulator's log until a line holding `text`; false when the time ran out.
    bool Await(const std::string& text, int timeoutMs = 15000)
    {
        const int64_t deadline = SteadyMilliseconds() + timeoutMs;
        for (int64_t left = timeoutMs; left > 0; left = deadline - SteadyMilliseconds()) {
            std::string line = sim->ReadLine(int(left));
            if (line.empty())
                continue;
            log += line + "\n";
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    TempDir dir;
    std::unique_ptr<ChildProcess> sim, vka;
    std::string log;
};

