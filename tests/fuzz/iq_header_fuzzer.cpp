// libFuzzer entry: arbitrary bytes as an IQ recording file, decoded as the file manager
// decodes one. Whatever its header claims, the decoder reads no more than the file holds
// and writes two floats per whole pair it read.
//
// Input: the file itself.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/IqRecordingFile.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string folder = fuzz::WorkFolder() + "/results/";
    fuzz::WriteFile(folder + "IQraw_f.iqr", data, size);
    std::error_code ignored;
    std::filesystem::remove(folder + "IQraw_f.dat", ignored);
    if (!DecodeIqRecordingFile("results\\IQraw_f.iqr", "results\\IQraw_f.iqr"))
        return 0;
    const auto header = IqRecordingHeader::Parse(data, size);
    if (!header)
        std::abort(); // decoded a file whose header was refused
    const uintmax_t written = std::filesystem::file_size(folder + "IQraw_f.dat");
    const uintmax_t pairsHeld = (size - header->size) / 4;
    if (written % 8 != 0 || written / 8 > pairsHeld || written / 8 > header->pairs)
        std::abort();
    return 0;
}
