/*
 * Reads the fix's fields from fixed offsets of its 32-byte image, judges whether the fix is
 * plausible, and turns it into the status-line text; g_gnssFix is the copy shared between threads.
 */
#include "core/GnssFix.h"
#include "resources/StringTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/TextFormat.h"
#include "platform/ByteOrder.h"

SharedCopy<GnssFix> g_gnssFix;

namespace {
// Gives the float whose bit pattern is the 32-bit word at p; memcpy keeps the reinterpretation
// well defined.
float ReadF32(const uint8_t* p)
{
    uint32_t bits = ReadU32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
} // namespace

// Position and time sit at bytes 0, 4, 8 and 12; the attitude floats follow the fix-state byte at
// 20, 24 and 28.
int32_t GnssFix::LatitudeE6() const { return ReadI32(&bytes[0]); }
int32_t GnssFix::LongitudeE6() const { return ReadI32(&bytes[4]); }
int32_t GnssFix::ElevationCm() const { return ReadI32(&bytes[8]); }
uint32_t GnssFix::TimeOfDayMs() const { return ReadU32(&bytes[12]); }
namespace {
// Millionths of a degree: 90 and 180 degrees.
constexpr int32_t kMostLatitudeE6 = 90000000;
constexpr int32_t kMostLongitudeE6 = 180000000;
// From below the deepest dry land to far above any aircraft.
constexpr int32_t kLowestElevationCm = -1000000;
constexpr int32_t kHighestElevationCm = 10000000;
constexpr uint32_t kMsPerDay = 86400000;
} // namespace

bool GnssFix::HasFix() const
{
    if (FixState() == 0 || FixState() == 0xFF)
        return false;
    const int32_t latitude = LatitudeE6(), longitude = LongitudeE6(), elevation = ElevationCm();
    return latitude >= -kMostLatitudeE6 && latitude <= kMostLatitudeE6 && longitude >= -kMostLongitudeE6 &&
           longitude <= kMostLongitudeE6 && elevation >= kLowestElevationCm && elevation <= kHighestElevationCm &&
           TimeOfDayMs() < kMsPerDay;
}

float GnssFix::Pitch() const { return ReadF32(&bytes[20]); }
float GnssFix::Roll() const { return ReadF32(&bytes[24]); }
float GnssFix::Heading() const { return ReadF32(&bytes[28]); }

std::string GnssFixText(const GnssFix& fix)
{
    if (!fix.HasFix())
        return UiText("GNSS signal lost");
    // Rounded up to whole seconds; the day's last half second stays in the day.
    const uint32_t s = std::min<uint32_t>((fix.TimeOfDayMs() + 999) / 1000, kMsPerDay / 1000 - 1);
    char time[48];
    // Fields are not zero-padded: 3599001 ms rounds up to 3600 s and prints as 1:0:0.
    std::snprintf(time, sizeof time, "%u:%u:%u", s / 3600, (s / 60) % 60, s % 60);
    return "lat=" + FormatFixedPoint(fix.LatitudeE6(), 1000000) + ", " + "lon=" +
           FormatFixedPoint(fix.LongitudeE6(), 1000000) + "\n" + "elev=" + FormatFixedPoint(fix.ElevationCm(), 100) +
           " m, " + "time=" + time;
}
