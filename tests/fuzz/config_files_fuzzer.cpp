// libFuzzer entry: arbitrary bytes as the settings file and as the address file.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/DspIpConfigFile.h"
#include "app/SettingsFile.h"

namespace {
std::string Folder()
{
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vka-fuzz-cfg-XXXXXX").string();
        return std::string(mkdtemp(pattern.data()) ? pattern : "/tmp");
    }();
    return folder;
}

void Write(const std::string& path, const uint8_t* data, size_t size)
{
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string settings = Folder() + "/defaultsettings.cfg";
    const std::string address = Folder() + "/DSP_IP_addr.txt";
    Write(settings, data, size);
    LoadSettingsFile(size > 0 ? 1 + data[0] % 3 : 2, settings.c_str());
    Write(address, data, size);
    ReadDspIpConfig(address.c_str());
    return 0;
}
