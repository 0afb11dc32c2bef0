#pragma once
// Runs one test of this test program again in a child process, with what the machine
// around it differs in: a drive of a few kilobytes that fills (a tmpfs in a mount
// namespace of the child's own, so nothing of it shows outside), or the environment's
// locale. The child's test asserts what it sees; the parent asserts that it passed and
// may read what it left in a folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace child_run {

inline std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `test` (a gtest name, disabled ones too) of this program through the shell
// `prefix` (for example "env LC_ALL=C"); true when it passed. Its output goes into
// `folder`/child.txt and is shown when it did not pass.
inline bool RunTest(const std::string& prefix, const std::string& test, const std::filesystem::path& folder)
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::filesystem::path out = folder / "child.txt";
    const std::string command = prefix + " \"" + self + "\" --gtest_also_run_disabled_tests --gtest_filter='" + test +
                                "' >\"" + out.string() + "\" 2>&1";
    const int status = std::system(command.c_str());
    const std::string text = ReadAll(out);
    const bool passed = status == 0 && text.find("[  PASSED  ] 1 test.") != std::string::npos;
    EXPECT_TRUE(passed) << command << "\nexit status " << status << "\n" << text;
    return passed;
}

// Runs `test` with a tmpfs of `kilobytes` on `drive` (an empty folder), named to the
// child in VKA_SMALL_DRIVE. As root the mount namespace is the child's own; otherwise a
// user namespace gives the child the right to mount there.
inline bool RunOnSmallDrive(const std::string& test, const std::filesystem::path& drive, int kilobytes)
{
    const std::string unshare = geteuid() == 0 ? "unshare -m" : "unshare -rm";
    const std::string prefix = unshare + " sh -c 'mount -t tmpfs -o size=" + std::to_string(kilobytes) +
                               "k vka-small-drive \"$0\" && VKA_SMALL_DRIVE=\"$0\" exec \"$@\"' \"" + drive.string() +
                               "\"";
    return RunTest(prefix, test, drive.parent_path());
}

} // namespace child_run
