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

// A save goes where the operator's name leads and keeps what the earlier file was: a link
// to a file not made yet keeps pointing there and the file is made where it points; a
// working folder whose name holds a backslash is that folder; an earlier file keeps its
// rights, and one the operator may not write is not replaced (the save fails as any
// other, and the earlier file stays).
TEST(ClientResultFiles, ASaveKeepsTheOperatorsNameAndRights)
{
    enum class Name { kLinkToAFileNotMadeYet, kFolderNameWithABackslash, kPrivateEarlierFile, kWriteProtectedEarlierFile };
    const struct {
        Name name;
        const char* how;
    } names[] = {{Name::kLinkToAFileNotMadeYet, "a link to a file not made yet"},
                 {Name::kFolderNameWithABackslash, "a working folder named with a backslash"},
                 {Name::kPrivateEarlierFile, "a private earlier file"},
                 {Name::kWriteProtectedEarlierFile, "a write-protected earlier file"}};
    for (const SavedFile& file : kFiles) {
        for (const auto& n : names) {
            SCOPED_TRACE(std::string(file.name) + ", " + n.how);
            ClientSession session;
            const fs::path root = session.Folder().Path();
            fs::path folder = root;
            std::vector<std::string> wrapper;
            fs::path written = root / file.name; // where the new file is to stand
            switch (n.name) {
            case Name::kLinkToAFileNotMadeYet:
                fs::create_directory(root / "kept");
                fs::create_symlink(fs::path("kept") / "made.txt", root / file.name);
                written = root / "kept" / "made.txt";
                break;
            case Name::kFolderNameWithABackslash:
                folder = root / "my\\run";
                fs::create_directory(folder);
                std::ofstream(folder / file.name) << kEarlier;
                written = folder / file.name;
                wrapper = {"/bin/sh", "-c", "cd \"$1\" && shift && exec \"$@\"", "sh", folder.string()};
                break;
            case Name::kPrivateEarlierFile:
                std::ofstream(root / file.name) << kEarlier;
                fs::permissions(root / file.name, fs::perms::owner_read | fs::perms::owner_write);
                break;
            case Name::kWriteProtectedEarlierFile:
                std::ofstream(root / file.name) << kEarlier;
                fs::permissions(root / file.name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
                // The folder may be written, the file may not. Root may write any file:
                // the client then runs as nobody.
                fs::permissions(root, fs::perms::all);
                if (geteuid() == 0)
                    wrapper = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
                break;
            }
            ChildProcess& client = wrapper.empty() ? session.StartClient() : session.StartClientThrough(wrapper);
            client.WriteInput(file.input);
            client.CloseInput();
            const auto lines = ClientSession::ReadAll(client);
            const std::string text = ReadText(written);
            if (n.name == Name::kWriteProtectedEarlierFile) {
                EXPECT_EQ(client.Wait(5000), 1) << "a failure status";
                EXPECT_TRUE(Has(lines, std::string("Save failed: ") + file.name + " could not be written"));
                EXPECT_FALSE(Has(lines, file.savedLine));
                EXPECT_TRUE(text == kEarlier) << "the earlier file intact";
                EXPECT_EQ(fs::status(written).permissions() & fs::perms::all,
                          fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            } else {
                EXPECT_EQ(client.Wait(5000), 0);
                EXPECT_TRUE(Has(lines, file.savedLine));
                EXPECT_EQ(size_t(std::count(text.begin(), text.end(), '\n')), file.lines);
            }
            if (n.name == Name::kLinkToAFileNotMadeYet) {
                std::error_code error;
                EXPECT_EQ(fs::read_symlink(root / file.name, error), fs::path("kept") / "made.txt")
                    << "the link is left as it was";
            }
            if (n.name == Name::kFolderNameWithABackslash) {
                EXPECT_FALSE(fs::exists(root / "my")) << "no other folder made";
            }
            if (n.name == Name::kPrivateEarlierFile) {
                EXPECT_EQ(fs::status(written).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
            }
            for (const auto& entry : fs::recursive_directory_iterator(root))
                EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
        }
    }
}
