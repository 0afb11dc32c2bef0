// Requesting and receiving results, and turning trace results into levels.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "dsp_api_client/ApiClient.h"
#include "dsp_api_client/ResultFile.h"
#include "platform/Clock.h"

namespace api {
namespace {
constexpr int kResultAttempts = 5;

float ReadFloat(const uint8_t* p)
{
    uint32_t bits = ReadU32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
} // namespace

bool ApiClient::ReceiveResult(ApiLink& link, int waitMs)
{
    // The wait ends at a fixed time: a DSP that keeps sending pieces of results that
    // never complete must not hold the client for as long as it keeps sending.
    const int64_t deadline = SteadyMilliseconds() + waitMs;
    for (;;) {
        int got = ReceiveDatagram(link.socket, link.receive.data(), link.receive.size());
        if (got > 0 && link.results.Add(link.receive.data(), size_t(got))) {
            link.packet[kMode] = link.results.Info().type;
            return true;
        }
        const int64_t left = deadline - SteadyMilliseconds();
        if (left <= 0)
            return false;
        if (got <= 0)
            WaitReadable(link.socket, int(std::min<int64_t>(left, 10)));
    }
}

bool ApiClient::GetResults(ApiLink& link)
{
    uint8_t* p = link.packet;
    p[kCode] = 3;
    for (int attempt = 0; attempt < kResultAttempts; ++attempt) {
        while (ReceiveDatagram(link.socket, link.receive.data(), link.receive.size()) > 0) {
        }
        link.results.Reset();
        p[kSequence] = uint8_t(p[kSequence] + 1);
        p[0] = kRequestMarker;
        if (!SendDatagram(link.socket, p, kPacketSize))
            continue;
        if (ReceiveResult(link))
            return true;
    }
    return false;
}

std::vector<float> DecodeTraceValues(const uint8_t* result, const ResultInfo& info, uint8_t family)
{
    if (!((family == 1 && info.type <= 7) || (family == 2 && info.type <= 17)))
        return {};
    const size_t levelsAt = size_t(info.extraWords) * 4;
    if (info.bytes < levelsAt + 8)
        return {};
    const float top = ReadFloat(result + levelsAt);
    const float bottom = ReadFloat(result + levelsAt + 4);
    const bool wide = Bits(info.echo[0], 26, 1) != 0;
    const size_t sampleSize = wide ? 2 : 1;
    // Never more values than the bytes that arrived hold.
    const size_t count = std::min<size_t>(size_t(info.points) * info.traces, (info.bytes - levelsAt - 8) / sampleSize);
    float factor = 1.0f;
    if (family == 1 && info.type == 7 && info.extraWords >= 1)
        factor = float(std::pow(10.0, result[0] * 0.05) * (result[1] * 0.02));
    const float step = (top - bottom) / (wide ? 65535.0f : 255.0f);
    std::vector<float> values(count);
    const uint8_t* samples = result + levelsAt + 8;
    for (size_t i = 0; i < count; ++i) {
        uint32_t s = wide ? ReadU16(samples + 2 * i) : samples[i];
        values[i] = (top - step * float(s)) * factor;
    }
    return values;
}

std::vector<float> ApiClient::DecodeTrace() const
{
    return DecodeTraceValues(link_.results.Data(), link_.results.Info(), link_.deviceInfo[1]);
}

bool ApiClient::SaveTrace(const std::vector<float>& values)
{
    constexpr const char* kName = "results.txt";
    std::string text;
    char line[64]; // the widest float in %f is 47 characters
    for (float v : values) {
        std::snprintf(line, sizeof line, "%f\n", double(v));
        text += line;
    }
    if (!WriteResultFile(kName, text)) {
        std::printf("Save failed: %s could not be written\n", kName);
        return false;
    }
    std::printf("Results saved to %s\n", kName);
    return true;
}

bool ApiClient::PrintTabulated() const
{
    return PrintTabulatedResult(link_.results.Data(), link_.results.Info(), link_.deviceInfo[1]);
}

} // namespace api
