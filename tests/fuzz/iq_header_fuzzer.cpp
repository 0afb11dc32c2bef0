// libFuzzer entry: arbitrary bytes as an IQ recording file, decoded as the file manager
// decodes one. Whatever its header claims, the decoder reads no more than the file holds
// (nor more than its count, when it has one) and writes two floats per whole pair it read.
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
    // A newer header without its count (a recording cut short) gives every whole pair the
    // file holds; otherwise the count bounds what is written.
    const uintmax_t pairsAllowed = header->newer && header->pairs == 0 ? pairsHeld : uintmax_t(header->pairs);
    if (written % 8 != 0 || written / 8 > pairsHeld || written / 8 > pairsAllowed)
        std::abort();
    return 0;
}
