#include "core/SettingsEchoCheck.h"

#include <algorithm>

#include "core/DeviceInfoBlock.h"
#include "core/GlobalSettings.h"
#include "core/InstrumentVariant.h"

namespace {
constexpr uint32_t kLowestAveraging = 1, kHighestAveraging = 511;
constexpr uint32_t kHighestDigitalGain = 30;
// Events: below 10 a settings restart, 11 the compression warning, 12 a stop request,
// 13..15 the low-band notices.
constexpr uint32_t kUnusedEventCode = 10, kHighestEventCode = 15;
constexpr uint32_t kHighest100HzDigit = 9;
constexpr uint32_t kDownConverterHighestKhz = 40000000;
} // namespace

bool SettingsEchoInRange(const CommonSettingsBlock& echo, uint8_t variant)
{
    const uint32_t averaging = echo.Get(Settings::kAveragingCount);
    if (averaging < kLowestAveraging || averaging > kHighestAveraging)
        return false;
    if (echo.Get(Settings::kDigitalGain) > kHighestDigitalGain)
        return false;
    const uint32_t event = echo.Get(Settings::kDspEventCode);
    if (event == kUnusedEventCode || event > kHighestEventCode)
        return false;
    if (variant == InstrumentVariant::kHxt)
        return true; // word 1 holds its transmitter's settings
    if (echo.Get(Settings::kCenterFrequency100Hz) > kHighest100HzDigit)
        return false;
    if (echo.Get(Settings::kEffectiveSpanCode) > Settings::kHighestEffectiveSpanCode)
        return false;
    // Until the instrument has reported its range, any centre it echoes is its own.
    uint32_t highestKhz = uint32_t(g_deviceInfo.Get().HighestFrequencyMhz()) * 1000;
    if (highestKhz == 0)
        return true;
    if (g_downConverter40GHz.load() != 0)
        highestKhz = std::max(highestKhz, kDownConverterHighestKhz);
    return echo.Get(Settings::kCenterFrequencyKhz) <= highestKhz;
}
