#include "core/GnssFix.h"
#include "resources/StringTable.h"

#include <cstdio>
#include <cstring>

#include "core/TextFormat.h"
#include "platform/ByteOrder.h"

SharedCopy<GnssFix> g_gnssFix;

namespace {
float ReadF32(const uint8_t* p)
{
    uint32_t bits = ReadU32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
} // namespace

int32_t GnssFix::LatitudeE6() const { return ReadI32(&bytes[0]); }
int32_t GnssFix::LongitudeE6() const { return ReadI32(&bytes[4]); }
int32_t GnssFix::ElevationCm() const { return ReadI32(&bytes[8]); }
uint32_t GnssFix::TimeOfDayMs() const { return ReadU32(&bytes[12]); }
float GnssFix::Pitch() const { return ReadF32(&bytes[20]); }
float GnssFix::Roll() const { return ReadF32(&bytes[24]); }
float GnssFix::Heading() const { return ReadF32(&bytes[28]); }

std::string GnssFixText(const GnssFix& fix)
{
    if (!fix.HasFix())
        return UiText("GNSS signal lost");
    const uint32_t t = fix.TimeOfDayMs() + 999;
    char time[48];
    std::snprintf(time, sizeof time, "%u:%u:%u", t / 3600000, (t / 60000) % 60, (t / 1000) % 60);
    return "lat=" + FormatFixedPoint(fix.LatitudeE6(), 1000000) + ", " + "lon=" +
           FormatFixedPoint(fix.LongitudeE6(), 1000000) + "\n" + "elev=" + FormatFixedPoint(fix.ElevationCm(), 100) +
           " m, " + "time=" + time;
}
