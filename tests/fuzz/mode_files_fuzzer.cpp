// libFuzzer entry: arbitrary bytes as the files a spectrum mode reads back: the saved
// trace "results\svtrace.str" and a mask file.
//
// Input: byte 0 selects (bit 0: 0 the saved trace, 1 a mask file; bit 1 makes a saved
// trace one of the current settings, so that its values are laid over the graph), bytes
// 1-2 the trace points, byte 3 the traces, bytes 4-7 the mask's point spacing (numerator,
// denominator); the rest is the file.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "modes/spectrum/MaskFile.h"
#include "platform/ByteOrder.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/ModeHarness.h"

namespace {
void FuzzSavedTrace(bool current, int points, int traces, const uint8_t* data, size_t size)
{
    static fuzz::QuietMainWindow window;
    static DspCommandPacket packet;
    static std::unique_ptr<TestBase> mode = [] {
        g_defaultSettings.Clear();
        InitDspSettingsDefaults(2);
        return fuzz::MakeSpectrumMode(window, packet, 2);
    }();
    if (mode->AllocTraceBuffers(points, traces, 80, 0) < 0)
        return;
    std::vector<uint8_t> file(data, data + size);
    if (current && file.size() >= 24) {
        const uint32_t header[6] = {packet.ModeId(), packet.SettingsWord(0), packet.SettingsWord(1),
                                    packet.U32(DspCommandPacket::kSetupOffset),
                                    packet.U32(DspCommandPacket::kSetupOffset + 4), uint32_t(points * traces)};
        for (size_t i = 0; i < 6; ++i)
            WriteU32(&file[4 * i], header[i]);
    }
    fuzz::WriteFile(fuzz::WorkFolder() + "/results/svtrace.str", file.data(), file.size());
    mode->RecallTrace();
}

void FuzzMask(int points, uint32_t numerator, uint32_t denominator, const uint8_t* data, size_t size)
{
    const std::string file = fuzz::WorkFolder() + "/fuzz.msk";
    fuzz::WriteFile(file, data, size);
    const std::vector<MaskPoint> mask = ReadMaskFile(file);
    if (mask.empty())
        return;
    if (mask.size() > MaskFile::kMaxPoints)
        std::abort();
    for (size_t i = 0; i < mask.size(); ++i) {
        // Offsets grow outward and stay within what the reader clamps to.
        if (mask[i].offsetKhz < 0 || mask[i].offsetKhz > MaskFile::kMaxOffsetKhz ||
            (i > 0 && mask[i].offsetKhz < mask[i - 1].offsetKhz) || std::abs(mask[i].levelDb) > MaskFile::kMaxLevelDb)
            std::abort();
    }
    const std::vector<int32_t> levels = BuildMaskLevels(mask, points, numerator, denominator);
    if (!levels.empty() && levels.size() != size_t(points))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    fuzz::WorkFolder();
    const int points = 1 + ReadU16(data + 1) % 16384;
    const int traces = 1 + data[3] % 3;
    if (data[0] & 1)
        FuzzMask(points, ReadU16(data + 4), ReadU16(data + 6), data + 8, size - 8);
    else
        FuzzSavedTrace(data[0] & 2, points, traces, data + 8, size - 8);
    return 0;
}
