/*
 * Picks the banner and the status line from the settings echo, each by a fixed order of
 * precedence, and picks a font size by window width. The banner puts a file job, overdrive or low
 * battery first, then the narrow-band state, then a VKA gain offset, then pre-amp gain. The status
 * line puts recording, replay, logging and VKA calibration before the reference state, then
 * appends the battery minutes.
 */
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

// Both arguments are always passed: a format with one conversion ignores the second. The result is
// cut at 63 characters.
std::string Format(const char* format, unsigned a, unsigned b = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}
} // namespace

std::string BannerText(const CommonSettingsBlock& echo, uint8_t variant, uint8_t fileJobState)
{
    const uint32_t battery = echo.Get(Settings::kBatteryMinutes);
    if (echo.Get(kOverDriveBit) || battery < kLowBatteryMinutes || fileJobState != 0) {
        if (fileJobState == 2)
            return {}; // a job asked to stop: its worker shows how it ended
        if (fileJobState == 1)
            return LoadUiString(kFileLocked);
        // Low battery wins over overdrive when both hold: with 8 minutes left and overdrive set,
        // kLowBattery is chosen.
        return LoadUiString(battery >= kLowBatteryMinutes ? kOverDrive : kLowBattery);
    }
    if (echo.Get(kNarrowBandBit)) {
        switch (echo.Get(Settings::kAdcState)) {
        case 1: return LoadUiString(4776);
        case 2: return LoadUiString(4780);
        default: return LoadUiString(4784);
        }
    }
    const uint32_t offset = echo.Get(Settings::kGainOffsetCode);
    if (variant == InstrumentVariant::kVka && offset != kNoGainOffset) {
        char text[48];
        // Signed, so codes below kNoGainOffset print negative: a code of 61 gives -3.
        std::snprintf(text, sizeof text, LoadUiString(4788).c_str(), int(offset) - int(kNoGainOffset));
        return text;
    }
    if (echo.Get(Settings::kReceiverGainCode) >= kPreAmpGainCode)
        return LoadUiString(4792);
    return {};
}

std::string StatusLineText(const StatusLineInputs& in)
{
    std::string text;
    const uint32_t calibration = in.echo.Get(kCalibrationStatus);
    if (in.recordState == 1) {
        text = Format(LoadUiString(4700).c_str(), in.recordIndex);
    } else if (in.recordState == 2) {
        text = Format(LoadUiString(4704).c_str(), in.recordIndex);
    } else if (in.loggingCounter != 0) {
        text = Format(LoadUiString(4708).c_str(), in.loggingCounter);
    } else if (in.variant == InstrumentVariant::kVka && calibration != 0) {
        // Ids of the states' texts; 3 shows nothing.
        static const int kCalibration[] = {0, 4712, 4716, 0, 4720, 4724, 4728, 4732, 4736};
        // Codes above 8 share one text, and state 3 leaves the line empty, though the battery text
        // may still follow.
        text = calibration > 8 ? LoadUiString(4740) : kCalibration[calibration] ? LoadUiString(kCalibration[calibration]) : "";
    } else {
        static const int kReference[] = {0, 4744, 4748, 4752, 4756, 4760, 4764};
        const uint32_t r = in.echo.Get(Settings::kReferenceState);
        // With no reference state the line shows the requested redraw count and the trace rate,
        // for example "12, 50".
        if (r == 0)
            text = Format("%u, %u", in.redrawsRequested, in.echo.Get(Settings::kTraceRate));
        else
            text = LoadUiString(r <= 6 ? kReference[r] : 4768);
    }
    const uint32_t battery = in.echo.Get(Settings::kBatteryMinutes);
    // kNoBattery and above mean no battery reading. Below it, for example 45, the minutes are
    // appended.
    if (battery < kNoBattery)
        text += Format(LoadUiString(4772).c_str(), battery);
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
