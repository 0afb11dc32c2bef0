#include "app/IqRecordingFile.h"

#include <sys/stat.h>

#include <clocale>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <locale.h>
#include <memory>
#include <new>
#include <numeric>
#include <vector>

#include "platform/ByteOrder.h"
#include "platform/Paths.h"
#include "platform/WholeFile.h"

namespace {
float ReadF32(const uint8_t* p)
{
    const uint32_t bits = ReadU32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Divides both by their greatest common divisor; a pair with a zero member stays.
void Reduce(uint32_t& a, uint32_t& b)
{
    if (a == 0 || b == 0)
        return;
    const uint32_t g = std::gcd(a, b);
    a /= g;
    b /= g;
}

// The texts are the same whatever the operator's locale: a point before the decimals.
class ClassicNumbers {
public:
    ClassicNumbers() : locale_(newlocale(LC_NUMERIC_MASK, "C", nullptr)), previous_(locale_ ? uselocale(locale_) : nullptr) {}
    ~ClassicNumbers()
    {
        if (locale_) {
            uselocale(previous_);
            freelocale(locale_);
        }
    }

private:
    locale_t locale_;
    locale_t previous_;
};

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char text[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

int16_t SampleAt(const uint8_t* input, size_t index)
{
    int16_t v;
    std::memcpy(&v, input + 2 * index, sizeof v);
    return v;
}
} // namespace

std::optional<IqRecordingHeader> IqRecordingHeader::Parse(const uint8_t* b, size_t size)
{
    if (size < kNewerSize)
        return std::nullopt;
    IqRecordingHeader h;
    if (b[7] == kNewerMarker) {
        h.newer = true;
        h.size = kNewerSize;
        h.centre100Hz = ReadU32(b);
        h.timeNs = ReadU16(b + 4);
        h.bandwidthMhz = b[6];
        h.latitudeE6 = ReadI32(b + 8);
        h.longitudeE6 = ReadI32(b + 12);
        h.elevationCm = ReadI32(b + 16);
        h.timeMs = ReadU32(b + 20);
        h.pairs = ReadU32(b + 24);
        h.blockLength = ReadU32(b + 28);
        const float s = ReadF32(b + 32);
        h.iScale = std::fabs(s);
        h.qScale = s; // a negative scale mirrors Q
        h.sampleRateMhz = ReadF32(b + 36);
        return h;
    }
    h.size = kOlderSize;
    h.centreKhz = ReadU32(b);
    h.rateNumerator = ReadU16(b + 4);
    h.rateDenominator = ReadU16(b + 6);
    const uint32_t k1 = ReadU32(b + 8), k2 = ReadU32(b + 12), k3 = ReadU32(b + 16);
    const float x = ReadF32(b + 20);
    h.pairs = ReadU32(b + 24);
    const int8_t q = int8_t(b[28]);
    h.bandwidthMhz = b[29];
    h.iScale = x;
    h.qScale = float(q) * x;
    if (h.rateDenominator == 0)
        return std::nullopt; // no sample rate
    if (k2 != 0) {
        // N = R1 x 10000 x K2 / ((K1 + K2 x K3 x 10) x R2), reduced step by step so that
        // it fits 32 bits.
        uint32_t e = k1 + k2 * k3 * 10u, g = uint32_t(h.rateNumerator) * 10000u;
        uint32_t k = k2, r = h.rateDenominator;
        Reduce(k, e);
        Reduce(r, g);
        Reduce(g, e);
        Reduce(r, k);
        const uint32_t divisor = e * r;
        if (divisor == 0)
            return std::nullopt;
        h.blockLength = g * k / divisor;
    }
    return h;
}

std::string IqRecordingHeader::Description(uint32_t pairsRead) const
{
    ClassicNumbers classic;
    std::string text;
    if (newer) {
        text += "New IQR header version\n";
        text += Format("Fc=%.4f MHz\n", double(centre100Hz) * 1e-4);
        text += Format("Fs=%f MHz\n", double(sampleRateMhz));
        text += Format("Usable BW=%u MHz\n", unsigned(bandwidthMhz));
        if (GpsValid()) {
            text += Format("Lat=%f deg, Lon=%f deg, Elevation=%f m\n", latitudeE6 * 1e-6, longitudeE6 * 1e-6,
                           elevationCm * 0.01);
            text += Format("Time stamp: %u ms + %u ns\n", unsigned(timeMs), unsigned(timeNs));
        } else {
            text += "No valid GPS info\n";
            text += Format("Approximate time stamp: %u ms\n", unsigned(timeMs));
        }
    } else {
        text += Format("Fc=%.3f MHz\n", double(centreKhz) * 0.001);
        text += Format("Fs=%f MHz\n", double(rateNumerator) / double(rateDenominator));
        text += Format("Usable BW=%u MHz\n", unsigned(bandwidthMhz));
    }
    text += Format("Sample pairs=%u", unsigned(pairsRead));
    return text;
}

std::string IqDataFileName(const std::string& destination)
{
    std::filesystem::path path(destination);
    return path.replace_extension(".dat").string();
}

std::string IqTextFileName(const std::string& destination)
{
    // The folder part is kept as written (a drive letter, backslashes).
    const size_t cut = destination.find_last_of("\\/:");
    const std::string folder = cut == std::string::npos ? "" : destination.substr(0, cut + 1);
    std::string name = destination.substr(folder.size());
    const size_t dot = name.rfind('.');
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    if (stem.rfind("IQraw", 0) == 0)
        stem.replace(2, 3, "hdr");
    else
        stem += "_hdr";
    return folder + stem + ".txt";
}

size_t DecodeIqSamples(const IqRecordingHeader& header, uint8_t* buffer, size_t bufferPairs, size_t values)
{
    const size_t pairs = std::min(values / 2, bufferPairs);
    const uint8_t* input = buffer + 4 * bufferPairs; // the upper half
    auto store = [buffer](size_t k, float i, float q) {
        std::memcpy(buffer + 8 * k, &i, sizeof i);
        std::memcpy(buffer + 8 * k + 4, &q, sizeof q);
    };
    if (header.blockLength == 0 || pairs == 0) {
        for (size_t k = 0; k < pairs; ++k)
            store(k, float(SampleAt(input, 2 * k)) * header.iScale, float(SampleAt(input, 2 * k + 1)) * header.qScale);
        return 2 * pairs;
    }
    // The shift tables restart at each block of N pairs, so only as many entries as
    // there are pairs are ever used.
    const size_t n = header.blockLength;
    const size_t tableSize = std::min(n, pairs);
    std::vector<float> cosines(tableSize), sines(tableSize);
    const float step = 6.283185f / float(n);
    float angle = 0.0f;
    for (size_t j = 0; j < tableSize; ++j) {
        cosines[j] = std::cos(angle);
        sines[j] = std::sin(angle);
        angle += step;
    }
    // The running window of W pairs whose mean is removed, starting at the first pair.
    const size_t w = tableSize;
    int64_t sumI = 0, sumQ = 0;
    for (size_t k = 0; k < w; ++k) {
        sumI += SampleAt(input, 2 * k);
        sumQ += SampleAt(input, 2 * k + 1);
    }
    const float iFactor = header.iScale / float(w), qFactor = header.qScale / float(w);
    size_t start = 0;
    for (size_t k = 0; k < pairs; ++k) {
        // Read before the output overwrites the pair's bytes.
        const int64_t ik = SampleAt(input, 2 * k), qk = SampleAt(input, 2 * k + 1);
        const float i1 = float(int64_t(w) * ik - sumI) * iFactor;
        const float q1 = float(int64_t(w) * qk - sumQ) * qFactor;
        const size_t t = k % n;
        store(k, i1 * cosines[t] + q1 * sines[t], q1 * cosines[t] - i1 * sines[t]);
        if (start + w < pairs) {
            // The pair leaving the window lies ahead of every output written so far.
            sumI += SampleAt(input, 2 * (start + w)) - SampleAt(input, 2 * start);
            sumQ += SampleAt(input, 2 * (start + w) + 1) - SampleAt(input, 2 * start + 1);
            ++start;
        }
    }
    return 2 * pairs;
}

bool DecodeIqRecordingFile(const std::string& source, const std::string& destination)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(OpenFile(source, "rb"), std::fclose);
    if (!in)
        return false;
    uint8_t bytes[IqRecordingHeader::kNewerSize];
    if (std::fread(bytes, 1, sizeof bytes, in.get()) != sizeof bytes)
        return false;
    const std::optional<IqRecordingHeader> header = IqRecordingHeader::Parse(bytes, sizeof bytes);
    if (!header || std::fseek(in.get(), long(header->size), SEEK_SET) != 0)
        return false;
    // The header's count is a claim: never more pairs than the file holds.
    struct stat st{};
    if (fstat(fileno(in.get()), &st) != 0 || uint64_t(st.st_size) < header->size)
        return false;
    const uint64_t available = (uint64_t(st.st_size) - header->size) / 2; // whole i16 values
    // A recording whose header never got its count (its recorder ended before it counted a
    // block) holds its pairs all the same: then every whole pair is taken.
    const uint64_t claimed = header->newer && header->pairs == 0 ? available & ~uint64_t(1) : 2ull * header->pairs;
    const uint64_t values = std::min<uint64_t>(claimed, available);
    const size_t bufferPairs = size_t((values + 1) / 2);
    if (bufferPairs == 0 || bufferPairs > SIZE_MAX / 8)
        return false;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[bufferPairs * 8]);
    if (!buffer)
        return false;
    const size_t read = std::fread(buffer.get() + 4 * bufferPairs, 2, size_t(values), in.get());
    if (read == 0)
        return false;
    in.reset();

    // Both outputs are written under temporary names and take their own names only when
    // both are whole: a full or read-only drive leaves neither a short data file nor a
    // description of one. A writer dropped on the way removes what it wrote.
    const std::string description = header->Description(uint32_t(read / 2));
    const std::string textName = IqTextFileName(destination), dataName = IqDataFileName(destination);
    WholeFileWriter text(textName), data(dataName);
    if (!text.Open() || !text.Write(description.data(), description.size()) || !text.Finish())
        return false;
    const size_t floats = DecodeIqSamples(*header, buffer.get(), bufferPairs, read);
    if (!data.Open() || !data.Write(buffer.get(), 4 * floats) || !data.Finish())
        return false;
    if (!data.Commit())
        return false;
    if (!text.Commit()) {
        RemoveFile(dataName);
        return false;
    }
    return true;
}
