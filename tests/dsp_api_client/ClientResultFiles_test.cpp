// The client's result files (the saved trace, the direction finder's polar pattern) stand
// whole under their names or not at all: a save that cannot be written whole says so,
// keeps the earlier file, and ends the session with a failure status, as a failed capture
// does. Root may write anywhere, so the writes fail by other means: the name linked to
// the full device, a small drive that is full, and a drive mounted read-only (the last
// two a tmpfs in a mount namespace of the client's own, so nothing of it shows outside).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/dsp_api_client/ClientHarness.h"

namespace fs = std::filesystem;

namespace {
struct SavedFile {
    const char* name;
    const char* input;     // the commands that save it
    const char* savedLine; // what the client says once the file stands whole
    size_t lines;          // of the file as the simulated DSP's result fills it
};
const SavedFile kFiles[] = {
    {"results.txt", "4,0,0,0\n", "Results saved to results.txt", 1000},
    {"MADF_polar_results.txt", "32,10,7,0\n2,0,0,0\n", "Polar plot results sent to file named MADF_polar_results.txt",
     256},
};
const std::string kEarlier = "earlier\n";

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// What a folder holds under a temporary name.
std::vector<std::string> Temporaries(const std::string& listing)
{
    std::vector<std::string> found;
    size_t start = 0;
    for (size_t nl; (nl = listing.find('\n', start)) != std::string::npos; start = nl + 1)
        if (std::string entry = listing.substr(start, nl - start); entry.find(".part") != std::string::npos)
            found.push_back(entry);
    return found;
}
} // namespace

// The new file replaces the earlier one whole, and is told only then.
TEST(ClientResultFiles, ASaveReplacesTheEarlierFileWhole)
{
    for (const SavedFile& file : kFiles) {
        SCOPED_TRACE(file.name);
        ClientSession session;
        const fs::path path = session.Folder().File(file.name);
        std::ofstream(path) << kEarlier;
        ChildProcess& client = session.StartClient();
        client.WriteInput(file.input);
        client.CloseInput();
        const auto lines = ClientSession::ReadAll(client);
        EXPECT_EQ(client.Wait(5000), 0);
        EXPECT_TRUE(Has(lines, file.savedLine));
        const std::string text = ReadText(path);
        EXPECT_EQ(size_t(std::count(text.begin(), text.end(), '\n')), file.lines);
        for (const auto& entry : fs::directory_iterator(session.Folder().Path()))
            EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
    }
}

TEST(ClientResultFiles, ASaveThatCannotBeWrittenWholeFailsAndKeepsTheEarlierFile)
{
    enum class Failure { kDeviceFull, kDriveFull, kDriveReadOnly };
    const struct {
        Failure failure;
        const char* how;
    } failures[] = {{Failure::kDeviceFull, "the name links to /dev/full"},
                    {Failure::kDriveFull, "full"},
                    {Failure::kDriveReadOnly, "readonly"}};
    for (const SavedFile& file : kFiles) {
        for (const auto& f : failures) {
            SCOPED_TRACE(std::string(file.name) + ", " + f.how);
            ClientSession session;
            const fs::path folder = session.Folder().Path();
            ChildProcess* client = nullptr;
            if (f.failure == Failure::kDeviceFull) {
                fs::create_symlink("/dev/full", folder / file.name);
                client = &session.StartClient();
            } else {
                client = &session.StartClientOnSmallDrive(file.name, f.how);
            }
            client->WriteInput(file.input);
            client->CloseInput();
            const auto lines = ClientSession::ReadAll(*client);
            EXPECT_EQ(client->Wait(5000), 1) << "a failure status";
            EXPECT_TRUE(Has(lines, std::string("Save failed: ") + file.name + " could not be written"));
            EXPECT_FALSE(Has(lines, file.savedLine)) << "no success told";
            EXPECT_TRUE(Has(lines, "Response code: hex=f1, dec=241")) << "the session went on to its end";
            if (f.failure == Failure::kDeviceFull) {
                EXPECT_TRUE(fs::is_symlink(folder / file.name));
                EXPECT_EQ(fs::read_symlink(folder / file.name), "/dev/full") << "the link is left as it was";
                for (const auto& entry : fs::directory_iterator(folder))
                    EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
            } else {
                EXPECT_EQ(ReadText(folder / "after.txt"), kEarlier) << "the earlier file intact";
                EXPECT_TRUE(fs::exists(folder / "listing.txt"));
                EXPECT_EQ(Temporaries(ReadText(folder / "listing.txt")), std::vector<std::string>{})
                    << "nothing left under a temporary name";
            }
        }
    }
}
