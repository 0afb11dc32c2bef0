// The simulated instrument's answers to the operator's instrument-wide items: readings
// (battery registers, temperature) come back as status texts after the acknowledgement,
// settings change the settings echo or the device information, and the device
// information is sent again when it changed, so that the operator's lists show the new
// state. Values and timings are this simulator's choice (sim/README.md).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "sim/DspSimulator.h"
#include "sim/SimWire.h"

namespace sim {
namespace {
// Device-information bytes of these settings.
constexpr size_t kL3WordA = 0x78, kL3WordB = 0x7C;
constexpr size_t kPowerOffSeconds = 0xA0, kSpiClock = 0xA1, kCompassBoard = 0xA3, kReceiver40GHz = 0xA4,
                 kInterTraceInterval = 0xA5;
// Settings-echo bits: attenuation order (w0 bit 25), calibration state (w0 bits 27-30),
// compass on (w4 bit 17).
constexpr uint32_t kPostAttenuationFirst = 1u << 25;
constexpr int kCalibrationShift = 27;
constexpr uint32_t kCalibrationMask = 0xFu << kCalibrationShift;
constexpr uint32_t kCompassOn = 1u << 17;
// A calibration process that ends by itself takes this long.
constexpr int64_t kCalibrationMs = 1500;

constexpr uint8_t kStatusTextKind = 7;

std::vector<uint8_t> StatusTextPayload(const std::string& text)
{
    // Two spare bytes, the length of kind and text, the kind, the Latin-1 text.
    std::vector<uint8_t> payload(4 + 1 + text.size(), 0);
    WriteU16(&payload[2], uint16_t(1 + text.size()));
    payload[4] = kStatusTextKind;
    std::copy(text.begin(), text.end(), payload.begin() + 5);
    return payload;
}

std::string Format(const char* format, long value)
{
    char text[96];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// One register of the smart battery (address 0x0B) or its system manager (0x0A), as a
// healthy four-cell pack part-way through its charge reads it.
std::string BatteryReading(uint8_t address, uint8_t command)
{
    if (address == 0x0A && command == 1)
        return Format("BatterySystemState=0x%04lX", 0x1010);
    if (address == 0x0A && command == 2)
        return Format("SystemStateCont=0x%04lX", 0x0000);
    if (address == 0x0B)
        switch (command) {
        case 9: return Format("Battery Voltage=%ld mV", 15120);
        case 10: return Format("Battery Current=%ld mA", -850);
        case 15: return Format("Remaining Capacity=%ld mAh", 4200);
        case 16: return Format("Fully Charged Capacity=%ld mAh", 6400);
        case 17: return Format("Run Time to Empty=%ld min", 296);
        case 24: return Format("Designed Capacity=%ld mAh", 6600);
        case 25: return Format("Designed Voltage=%ld mV", 14400);
        default: break;
        }
    char text[64];
    std::snprintf(text, sizeof text, "SMBus 0x%02X/0x%02X: no answer", address, command);
    return text;
}
} // namespace

bool DspSimulator::ApplyInstrumentItem(uint8_t code, uint32_t argument, const uint8_t* request)
{
    if (options_.variant == 1)
        return false; // the ultrasonic instrument has none of these
    auto setCalibration = [&](uint32_t state, bool endsByItself) {
        const uint32_t shown = calibrationUnreported_ ? 0 : state;
        settings_[0] = (settings_[0] & ~kCalibrationMask) | (shown << kCalibrationShift);
        calibrationEndMs_ = endsByItself ? SteadyMilliseconds() + kCalibrationMs : -1;
    };
    switch (code) {
    case 6: // calibration or CW output: the menu entry in the argument
        switch (argument) {
        case 0: setCalibration(0, false); break;   // off
        case 1: setCalibration(1, false); break;   // manual IQ calibration, until switched off
        case 2: setCalibration(3, false); break;   // IQ tone generator on
        case 3: setCalibration(2, true); break;    // IQ calibration sweep
        case 4: setCalibration(4, false); break;   // CW on
        case 5: setCalibration(5, false); break;   // CW sweep
        case 6: setCalibration(6, true); break;    // amplitude calibration
        default: break;
        }
        return true;
    case 31: setCalibration(7, true); return true; // DC-offset calibration
    case 32: setCalibration(8, true); return true; // base-band filter calibration
    case 17: settings_[0] ^= kPostAttenuationFirst; return true;
    case 34: deviceInfo_[kPowerOffSeconds] = request[124]; return true;
    case 35:
        if (request[127] >= 1 && request[127] <= 5)
            deviceInfo_[kSpiClock] = request[127];
        return true;
    case 41:
        switch (argument) {
        case 0:
        case 1:
            if (deviceInfo_[kCompassBoard] & 1)
                settings_[4] = argument ? settings_[4] | kCompassOn : settings_[4] & ~kCompassOn;
            break;
        case 0xDFAF0000u: // unequip
            deviceInfo_[kCompassBoard] = 0;
            settings_[4] &= ~kCompassOn;
            break;
        case 0xCEFF5957u: deviceInfo_[kCompassBoard] = 1 | 4 << 1; break;
        case 0xDDAB3489u: deviceInfo_[kCompassBoard] = 1 | 6 << 1; break;
        case 0xCFEB9103u: deviceInfo_[kCompassBoard] = 1 | 8 << 1; break;
        case 0xEDBE3923u: deviceInfo_[kCompassBoard] = 1 | 16 << 1; break;
        default: break; // not a word the board knows
        }
        return true;
    case 60: deviceInfo_[kInterTraceInterval] = uint8_t(std::min<uint32_t>(argument, 100)); return true;
    case 61: deviceInfo_[kReceiver40GHz] ^= 1; return true;
    case 238: // L3 boot off: the pair's second word equals the first
        WriteU32(&deviceInfo_[kL3WordB], ReadU32(&deviceInfo_[kL3WordA]));
        return true;
    case 239:
        WriteU32(&deviceInfo_[kL3WordB], ReadU32(&deviceInfo_[kL3WordA]) ^ 0xAAAA5555u);
        return true;
    default: return false;
    }
}

void DspSimulator::QueueInstrumentItemReplies(uint8_t code, const uint8_t* request, uint8_t sequence)
{
    if (options_.variant == 1)
        return;
    switch (code) {
    case 12: Queue(BuildReply(sequence, kTypeText, StatusTextPayload("Temperature=41.5 C"))); break;
    case 38: Queue(BuildReply(sequence, kTypeText, StatusTextPayload(BatteryReading(request[125], request[126])))); break;
    case 34:
    case 35:
    case 41:
    case 60:
    case 61:
    case 238:
    case 239:
        Queue(BuildReply(sequence, kTypeDeviceInfo, std::vector<uint8_t>(deviceInfo_.begin(), deviceInfo_.end())));
        break;
    default: break;
    }
}

int DspSimulator::TickCalibration()
{
    if (calibrationEndMs_ < 0)
        return -1;
    const int64_t now = SteadyMilliseconds();
    if (now < calibrationEndMs_)
        return int(calibrationEndMs_ - now);
    settings_[0] &= ~kCalibrationMask; // done: the next echo shows it
    calibrationEndMs_ = -1;
    return -1;
}
} // namespace sim
