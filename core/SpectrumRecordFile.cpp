/*
 * Reads one spectrum record out of a recording held in a file or in memory and decodes its bytes
 * into a SpectrumRecord. Both sources sit behind Source, whose byte count makes every read or skip
 * past the end fail. The shared Read takes the u32 record count and picks index modulo that count.
 * It skips the bodies of the earlier records by their length words, then copies the chosen record
 * whole and hands it to Parse. The public ReadRecord overloads only wrap a FILE, a span or a named
 * file in a source.
 */
#include "core/SpectrumRecordFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/types.h>

#include "platform/ByteOrder.h"
#include "platform/Paths.h"

namespace {
// The smallest record: a whole header and the word it starts.
constexpr uint64_t kSmallestRecordBytes = 4ull * SpectrumRecord::kMinWords;

// Where the records come from: a file or bytes in memory, read in order. `remaining`
// counts the bytes left, so that no count or length in the data makes the reader go past
// the end.
class Source {
public:
    virtual ~Source() = default;
    virtual bool Read(uint8_t* to, size_t n) = 0;
    virtual bool Skip(uint64_t n) = 0;
    uint64_t remaining = 0;
};

class FileSource : public Source {
public:
    // The size comes from seeking to the end and back to the start, so reading always begins at
    // byte 0 whatever the stream's earlier position; if the rewind fails, remaining is 0 and every
    // read fails.
    explicit FileSource(std::FILE* f) : file_(f)
    {
        if (fseeko(f, 0, SEEK_END) == 0) {
            const off_t size = ftello(f);
            remaining = size > 0 ? uint64_t(size) : 0;
        }
        if (fseeko(f, 0, SEEK_SET) != 0)
            remaining = 0;
    }
    bool Read(uint8_t* to, size_t n) override
    {
        if (n > remaining || std::fread(to, 1, n, file_) != n)
            return false;
        remaining -= n;
        return true;
    }
    bool Skip(uint64_t n) override
    {
        if (n > remaining || fseeko(file_, off_t(n), SEEK_CUR) != 0)
            return false;
        remaining -= n;
        return true;
    }

private:
    std::FILE* file_;
};

class MemorySource : public Source {
public:
    explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) { remaining = bytes.size(); }
    bool Read(uint8_t* to, size_t n) override
    {
        if (n > remaining)
            return false;
        // The next unread byte lies at size minus remaining: with 100 bytes and 60 remaining, the
        // copy starts at byte 40.
        std::memcpy(to, bytes_.data() + (bytes_.size() - remaining), n);
        remaining -= n;
        return true;
    }
    bool Skip(uint64_t n) override
    {
        if (n > remaining)
            return false;
        // Nothing else tracks the position, so lowering the count is the whole skip.
        remaining -= n;
        return true;
    }

private:
    std::span<const uint8_t> bytes_;
};

std::string Read(Source& source, uint32_t index, SpectrumRecord& out)
{
    using namespace SpectrumRecordText;
    uint8_t word[4];
    if (!source.Read(word, 4))
        return kNoRecord;
    uint64_t count = ReadU32(word);
    if (count == 0)
        return kNoRecord;
    // A count beyond what the bytes could hold would only name records that are not there;
    // taken as the most they could hold, the replay still comes round to the first one.
    count = std::min(count, std::max<uint64_t>(1, source.remaining / kSmallestRecordBytes));
    // For example, a count of 3 and index 7 give target 1: record 0 is skipped and record 1 is
    // read.
    const uint64_t target = index % count;
    std::vector<uint8_t> record;
    for (uint64_t k = 0;; ++k) {
        if (!source.Read(word, 4))
            return kNoLength;
        const uint32_t words = ReadU16(word);
        if (words < SpectrumRecord::kMinWords)
            return kTooSmall;
        if (words > SpectrumRecord::kMaxWords)
            return kTooLarge;
        // The first word is already consumed, so the body is the other L-1 words: L = 13 leaves 48
        // bytes.
        const uint64_t body = 4ull * (words - 1);
        if (k < target) {
            if (!source.Skip(body))
                return kReadError;
            continue;
        }
        // The length word is put back at the front so that Parse gets the record whole and can
        // check its length again.
        record.resize(4 * size_t(words));
        std::memcpy(record.data(), word, 4);
        if (!source.Read(record.data() + 4, size_t(body)))
            return kReadError;
        break;
    }
    if (!SpectrumRecord::Parse(record, out))
        return kReadError;
    return {};
}
} // namespace

uint32_t SpectrumRecord::SpanKhz() const
{
    // A code of 5 gives 5000 kHz, a code of -3 gives 300 kHz; negating through int32_t keeps -128
    // from overflowing and gives 12800.
    return spanCode >= 0 ? uint32_t(spanCode) * 1000u : uint32_t(-int32_t(spanCode)) * 100u;
}

double SpectrumRecord::Rbw() const
{
    return rbwDenominator == 0 ? 0.0 : double(rbwNumerator) / double(rbwDenominator);
}

int16_t SpectrumRecord::Level(size_t i) const
{
    if (i >= samples.size())
        return 0;
    // Sample 0 lies at top and 255 at bottom. With top -10, bottom -110 and sample 51: -10 - 20 =
    // -30 dB, times 100 minus 0.5 is -3000.5, truncated to -3000.
    const double v = (double(top) - (double(top) - double(bottom)) / 255.0 * samples[i]) * 100.0 - 0.5;
    // Top and bottom come raw from the file, so they may be NaN or infinite; such a level reads as
    // 0.
    if (!std::isfinite(v))
        return 0;
    return int16_t(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

bool SpectrumRecord::Parse(std::span<const uint8_t> b, SpectrumRecord& r)
{
    if (b.size() < 4)
        return false;
    const uint32_t words = ReadU16(b.data());
    if (words < kMinWords || words > kMaxWords || b.size() < 4 * size_t(words))
        return false;
    const uint8_t* p = b.data();
    r.lengthWords = words;
    r.timeOfDayMs = ReadU32(p + 4);
    r.latitudeE6 = int32_t(ReadU32(p + 8));
    r.longitudeE6 = int32_t(ReadU32(p + 12));
    r.elevationM = int16_t(ReadU16(p + 16));
    r.satellites = p[18] & 0x3F;
    r.hasTriggerLevel = (p[18] & 0x80) != 0;
    r.spanCode = int8_t(p[19]);
    r.channelKhz = ReadU32(p + 20);
    r.rbwNumerator = ReadU16(p + 24);
    r.yearSince2024 = p[26];
    r.triggerCode = p[27];
    r.rbwDenominator = ReadU16(p + 28);
    r.month = p[30];
    r.day = p[31];
    r.channelPower = int16_t(ReadU16(p + 32));
    r.peakPower = int16_t(ReadU16(p + 34));
    r.pointCount = ReadU16(p + 36);
    // The two floats are copied as raw bytes, not through ReadU32 like the other fields.
    std::memcpy(&r.top, p + 40, 4);
    std::memcpy(&r.bottom, p + 44, 4);
    // The point count is the record's word, the sample bytes are what its length holds.
    const size_t held = 4 * size_t(words) - kHeaderBytes;
    // With L = 13 only 4 bytes follow the header, so a point count of 100 keeps 4 samples.
    r.samples.assign(p + kHeaderBytes, p + kHeaderBytes + std::min<size_t>(r.pointCount, held));
    return true;
}

std::string SpectrumRecordFile::ReadRecord(std::FILE* file, uint32_t index, SpectrumRecord& out)
{
    FileSource source(file);
    return Read(source, index, out);
}

std::string SpectrumRecordFile::ReadRecord(std::span<const uint8_t> bytes, uint32_t index, SpectrumRecord& out)
{
    MemorySource source(bytes);
    return Read(source, index, out);
}

std::string SpectrumRecordFile::ReadRecord(const std::string& name, uint32_t index, SpectrumRecord& out)
{
    std::FILE* file = OpenFile(name, "rb");
    if (!file)
        return "File does not exist";
    std::string error = ReadRecord(file, index, out);
    // The file is closed whatever the read returned, and the error text is returned unchanged.
    std::fclose(file);
    return error;
}
