// libFuzzer entry: arbitrary bytes as the update file on a drive. Whatever the file
// holds, the installed program and DSP image are either both replaced by the file's
// payloads (a good file, neither of them empty) or both left byte for byte as they were.
//
// Input: byte 0 bit 0 makes the header one the program would take (sizes from bytes 1-2
// and 3-4, the check word and version set) so that the fuzzer explores the payload
// handling too; the rest is the file.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/RestartLoop.h"
#include "app/UpdateFile.h"
#include "core/InstrumentVariant.h"
#include "platform/ByteOrder.h"
#include "platform/Paths.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
const std::string kOldProgram = "old program", kOldImage = "old image";

std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string& folder = fuzz::WorkFolder();
    static const bool prepared = [&] {
        std::filesystem::create_directories(folder + "/usb");
        std::filesystem::create_directories(folder + "/bin");
        SetDriveRootsForTesting({{'E', folder + "/usb"}});
        SetInstalledProgramFileForTesting(folder + "/bin/VKA");
        return true;
    }();
    (void)prepared;
    const std::string program = folder + "/bin/VKA";
    WriteAll(program, kOldProgram);
    WriteAll(folder + "/RF_DSP.bin", kOldImage);

    std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 1) && file.size() >= 16 && size >= 5) {
        const uint32_t p = ReadU16(data + 1), d = ReadU16(data + 3);
        uint8_t header[16];
        WriteU32(header, p);
        WriteU32(header + 4, d);
        WriteU32(header + 8, ReverseBits32(p ^ d));
        WriteU32(header + 12, kProgramVersion);
        file.replace(0, 16, reinterpret_cast<const char*>(header), 16);
    }
    WriteAll(folder + "/usb/VKA_update.bin", file);

    const UpgradeFiles files = *UpgradeFilesFor(InstrumentVariant::kVka);
    std::string message;
    bool installed = false;
    if (std::FILE* update = FindUpdateImage(files, message))
        installed = WriteProgramFile(files, update, message) == 0 && InstallStagedFiles(files, message);

    const std::string nowProgram = ReadAll(program), nowImage = ReadAll(folder + "/RF_DSP.bin");
    if (installed) {
        const UpdateFileHeader h = UpdateFileHeader::Read(reinterpret_cast<const uint8_t*>(file.data()));
        if (nowProgram != file.substr(16, h.programSize) || nowImage != file.substr(16 + h.programSize, h.imageSize))
            std::abort();
        if (nowProgram.empty() || nowImage.empty())
            std::abort(); // an empty program or image never replaces the installed one
    } else if (nowProgram != kOldProgram || nowImage != kOldImage || message.empty()) {
        std::abort();
    }
    if (std::filesystem::exists(program + ".new") || std::filesystem::exists(folder + "/RF_DSP.bin.new"))
        std::abort();
    return 0;
}
