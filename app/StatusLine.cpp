#include "app/StatusLine.h"

#include <cstdio>

#include "core/InstrumentVariant.h"
#include "resources/StringTable.h"

namespace {
constexpr int kOverDrive = 900;
constexpr int kLowBattery = 905;
constexpr int kFileLocked = 913;
constexpr uint32_t kNoBattery = 511;
constexpr uint32_t kLowBatteryMinutes = 10;
constexpr uint32_t kNoGainOffset = 64;
constexpr uint32_t kPreAmpGainCode = 61;

constexpr SettingsField kOverDriveBit{3, 29, 1};
constexpr SettingsField kNarrowBandBit{3, 31, 1};
constexpr SettingsField kCalibrationStatus{0, 27, 4};

std::string Format(const char* format, unsigned a, unsigned b = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}
} // namespace

std::string BannerText(const CommonSettingsBlock& echo, uint8_t variant, uint8_t fileJobState, bool& fileJobDone)
{
    fileJobDone = false;
    const uint32_t battery = echo.Get(Settings::kBatteryMinutes);
    if (echo.Get(kOverDriveBit) || battery < kLowBatteryMinutes || fileJobState != 0) {
        if (fileJobState == 2) {
            fileJobDone = true;
            return {};
        }
        if (fileJobState == 1)
            return LoadUiString(kFileLocked);
        return LoadUiString(battery >= kLowBatteryMinutes ? kOverDrive : kLowBattery);
    }
    if (echo.Get(kNarrowBandBit)) {
        switch (echo.Get(Settings::kAdcState)) {
        case 1: return "Continuous IQ mode, Fs=5 MHz";
        case 2: return "Continuous IQ mode, Fs=10 MHz";
        default: return "Narrow Band mode";
        }
    }
    const uint32_t offset = echo.Get(Settings::kGainOffsetCode);
    if (variant == InstrumentVariant::kVka && offset != kNoGainOffset) {
        char text[48];
        std::snprintf(text, sizeof text, "Gain offset %d dB applied", int(offset) - int(kNoGainOffset));
        return text;
    }
    if (echo.Get(Settings::kReceiverGainCode) >= kPreAmpGainCode)
        return "Pre-amp ON";
    return {};
}

std::string StatusLineText(const StatusLineInputs& in)
{
    std::string text;
    const uint32_t calibration = in.echo.Get(kCalibrationStatus);
    if (in.recordState == 1) {
        text = Format("Recording: %u", in.recordIndex);
    } else if (in.recordState == 2) {
        text = Format("Replaying: %u", in.recordIndex);
    } else if (in.loggingCounter != 0) {
        text = Format("Logging: %u", in.loggingCounter);
    } else if (in.variant == InstrumentVariant::kVka && calibration != 0) {
        static const char* const kCalibration[] = {"",      "Manual IQcal",  "IQcal sweeping", "",
                                                   "CW ON", "CW sweeping ON", "Amplitude cal", "DC-offset cal",
                                                   "Base-band filter cal"};
        text = calibration <= 8 ? kCalibration[calibration] : "Invalid status";
    } else {
        static const char* const kReference[] = {"",
                                                 "Ext Ref enabled",
                                                 "GNSS enabled",
                                                 "No Sync Signal",
                                                 "Trying to lock to Ref",
                                                 "Ref Locked",
                                                 "No Satellites"};
        const uint32_t r = in.echo.Get(Settings::kReferenceState);
        if (r == 0)
            text = Format("%u, %u", in.redrawsRequested, in.echo.Get(Settings::kTraceRate));
        else
            text = r <= 6 ? kReference[r] : "Ref-GPS unknown st";
    }
    const uint32_t battery = in.echo.Get(Settings::kBatteryMinutes);
    if (battery < kNoBattery)
        text += Format("\nBAT=%u min", battery);
    return text;
}

FontPair FontPairForWidth(int clientWidth)
{
    if (clientWidth < 1200)
        return {17, 7};
    if (clientWidth < 1600)
        return {25, 8};
    return {28, 11};
}
