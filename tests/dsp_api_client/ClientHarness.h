#pragma once
// Runs the console client as a process against a simulated DSP of its own: each session
// takes a loopback network 127.a.b.0/24 of its own (from the process id and a counter),
// with the DSP at host byte 5 and the client bound to host byte 1, so that the fixed
// ports of the instrument never meet between tests running side by side.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/Clock.h"
#include "sim/DspSimulator.h"
#include "tests/support/Process.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"

class ClientSession {
public:
    explicit ClientSession(sim::SimOptions options = {}) : net_(OwnLoopbackNetwork())
    {
        options.address = DspAddress();
        options.port = 53124;
        options.apiPort = 53125;
        dsp_ = std::make_unique<sim::DspSimulator>(options);
        if (!dsp_->Start())
            ADD_FAILURE() << "the simulated DSP did not start at " << DspAddress();
    }

    std::string DspAddress() const { return net_ + "5"; }
    std::string HostAddress() const { return net_ + "1"; }
    sim::DspSimulator& Dsp() { return *dsp_; }
    const TempDir& Folder() const { return folder_; }

    // Starts the client in the session's folder; `hostAddresses` replaces the host's own.
    ChildProcess& StartClient(std::vector<std::string> args = {}, std::string hostAddresses = {})
    {
        return StartClientThrough({}, std::move(args), std::move(hostAddresses));
    }

    // Starts the client as the last argument of `wrapper` (a program and its arguments,
    // which runs the client with those of its own that follow), for example in a mount
    // namespace of its own. The wrapper finds its tools on the usual PATH.
    ChildProcess& StartClientThrough(std::vector<std::string> wrapper, std::vector<std::string> args = {},
                                     std::string hostAddresses = {})
    {
        ChildOptions o;
        o.withInput = true;
        o.workingDirectory = folder_.Path().string();
        o.environment = {"VKA_API_CLIENT_ADDRESSES=" + (hostAddresses.empty() ? HostAddress() : hostAddresses),
                         "VKA_API_CLIENT_BIND=" + HostAddress()};
        std::string program = "dsp_api_client/dsp_api_client";
        if (!wrapper.empty()) {
            o.environment.push_back("PATH=/usr/sbin:/usr/bin:/sbin:/bin");
            args.insert(args.begin(), BuildDir() + "/" + program);
            args.insert(args.begin(), wrapper.begin() + 1, wrapper.end());
            program = wrapper.front();
        }
        clients_.push_back(std::make_unique<ChildProcess>(program, args, o));
        return *clients_.back();
    }

    // Starts the client on a small drive of its own (a tmpfs of 64 kB on the session's
    // folder "drive", in a mount namespace of the client's own, so nothing of it shows
    // outside) that holds `earlierName` with "earlier\n" and then is left as `how` says:
    // "full" (filled up) or "readonly" (mounted again read-only). Once the client has
    // ended, what the drive holds under that name is copied to "after.txt" of the
    // session's folder and its listing to "listing.txt".
    ChildProcess& StartClientOnSmallDrive(const std::string& earlierName, const std::string& how)
    {
        const std::filesystem::path drive = folder_.Path() / "drive";
        std::filesystem::create_directory(drive);
        const std::string script = "drive=$1 name=$2 how=$3; shift 3\n"
                                   "mount -t tmpfs -o size=64k vka-small-drive \"$drive\" && cd \"$drive\" &&\n"
                                   "  printf 'earlier\\n' > \"$name\" || exit 90\n"
                                   "if [ \"$how\" = full ]; then dd if=/dev/zero of=filler bs=4096 2>/dev/null; fi\n"
                                   "if [ \"$how\" = readonly ]; then mount -o remount,ro \"$drive\" || exit 91; fi\n"
                                   "\"$@\"; status=$?\n"
                                   "cat \"$name\" > ../after.txt; ls -A > ../listing.txt\n"
                                   "exit $status\n";
        // As root the mount namespace is the client's own; otherwise a user namespace
        // gives it the right to mount there.
        return StartClientThrough(
            {"/usr/bin/unshare", geteuid() == 0 ? "-m" : "-rm", "sh", "-c", script, "sh", drive.string(), earlierName, how});
    }

    // Reads lines until one equals `line` (true), collecting all of them in `seen`.
    static bool ReadUntil(ChildProcess& c, const std::string& line, std::vector<std::string>* seen = nullptr,
                          int timeoutMs = 10000)
    {
        const int64_t deadline = SteadyMilliseconds() + timeoutMs;
        while (SteadyMilliseconds() < deadline) {
            std::string l = c.ReadLine(int(deadline - SteadyMilliseconds()));
            if (seen)
                seen->push_back(l);
            if (l == line)
                return true;
        }
        return false;
    }

    // The lines the client prints until its standard output ends.
    static std::vector<std::string> ReadAll(ChildProcess& c, int timeoutMs = 20000)
    {
        std::vector<std::string> lines;
        std::string all = c.ReadToEnd(timeoutMs);
        size_t start = 0;
        for (size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1)
            lines.push_back(all.substr(start, nl - start));
        if (start < all.size())
            lines.push_back(all.substr(start));
        return lines;
    }

    // The command packets that reached the DSP on the given port, each once (a resend
    // with the same sequence is left out).
    std::vector<std::vector<uint8_t>> Commands(uint16_t port = 53125) const
    {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& d : dsp_->Received()) {
            if (d.port != port || d.bytes.size() != 168 || d.bytes[0] != 0x39)
                continue;
            if (!out.empty() && out.back()[3] == d.bytes[3])
                continue;
            out.push_back(d.bytes);
        }
        return out;
    }

    static std::vector<uint8_t> FileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string net_;
    TempDir folder_;
    std::unique_ptr<sim::DspSimulator> dsp_;
    std::vector<std::unique_ptr<ChildProcess>> clients_;
};
