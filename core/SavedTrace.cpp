// The operator's saved trace: the next decoded trace with the settings it was taken
// under, laid over the live trace later only when those settings still hold.
#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "core/DspCommandPacket.h"
#include "resources/StringTable.h"
#include "core/MainWindowKeys.h"
#include "core/TestBase.h"
#include "platform/ByteOrder.h"
#include "platform/Paths.h"
#include "platform/WholeFile.h"

namespace {
constexpr size_t kHeaderWords = 6;
constexpr size_t kHeaderBytes = 4 * kHeaderWords;

// Mode id, w0, w1, the first two words of the mode setup, value count.
std::array<uint32_t, kHeaderWords> CurrentHeader(const DspCommandPacket& p, uint32_t count)
{
    return {p.ModeId(), p.SettingsWord(0), p.SettingsWord(1), p.U32(DspCommandPacket::kSetupOffset),
            p.U32(DspCommandPacket::kSetupOffset + 4), count};
}
} // namespace

void TestBase::SaveTrace()
{
    const uint32_t count = uint32_t(size_t(points_) * size_t(traces_));
    std::vector<uint8_t> bytes(kHeaderBytes + 2 * size_t(count));
    const auto header = CurrentHeader(*packet_, count);
    for (size_t i = 0; i < kHeaderWords; ++i)
        WriteU32(&bytes[4 * i], header[i]);
    for (size_t i = 0; i < count; ++i)
        WriteU16(&bytes[kHeaderBytes + 2 * i], uint16_t(decoded_[i]));

    // The earlier saved trace stays until this one is whole; a save that cannot be made
    // (no room, a read-only folder) says so instead of passing in silence.
    const bool whole = ReplaceFileWhole(kSavedTraceFileName, bytes.data(), bytes.size());
    if (mainWindow_)
        mainWindow_->ShowOutcome(UiText(whole ? "Trace saved" : "File write error"),
                                 whole ? Outcome::kDone : Outcome::kFailed);
}

bool TestBase::RecallTrace()
{
    std::FILE* f = OpenFile(kSavedTraceFileName, "rb");
    if (!f)
        return false;
    const uint32_t count = uint32_t(size_t(points_) * size_t(traces_));
    std::array<uint8_t, kHeaderBytes> head{};
    std::vector<uint8_t> values;
    bool ok = count > 0 && std::fread(head.data(), 1, head.size(), f) == head.size();
    if (ok) {
        const auto expected = CurrentHeader(*packet_, count);
        for (size_t i = 0; i < kHeaderWords; ++i)
            ok = ok && ReadU32(&head[4 * i]) == expected[i];
    }
    if (ok) {
        values.resize(2 * size_t(count));
        ok = std::fread(values.data(), 1, values.size(), f) == values.size();
    }
    std::fclose(f);
    if (!ok)
        return false;

    // Trace 1 holds one trace's points: of a multi-trace save, the first trace.
    POINT* overlay = tracePoints_.data() + points_;
    for (int j = 0; j < points_; ++j)
        overlay[j].y = LevelCoordinate(int16_t(ReadU16(&values[2 * size_t(j)])));
    return true;
}
