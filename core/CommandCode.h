#pragma once
// Values of command packet byte 1. The argument travels in packet bytes 152..155; the
// handler that queues a code says what its argument is.
#include <cstdint>

namespace CommandCode {
enum : uint8_t {
    kNone = 0,                 // nothing queued
    kStart = 1,                // start the mode in byte 2
    kStop = 2,                 // stop the measurement
    kRequestResults = 3,       // channel scan; console client
    kTimeSync = 4,             // time synchronisation and handshake
    kApplySetup = 5,           // apply the changed setup / new search
    kCalibrationEntry = 6,     // calibration or CW output: the menu entry 0..6 in the argument
    kAveraging = 7,            // averaging count or averaging reset
    kCenterFrequency = 8,      // centre frequency or channel
    kReceiverGain = 9,         // receiver gain code / pre-amplifier
    kTxGain = 10,              // ultrasonic TX gain, 27 - 3 x choice
    kDigitalGain = 11,         // digital gain 0..30
    kTemperatureOrPort = 12,   // read the temperature; pulse-echo single/dual port
    kModeParameter = 13,       // SNR threshold + 32; pulse-echo delay offset + 63
    kTxPause = 15,             // extra TX pause in cycles 0..250
    kGnssReference = 16,       // GNSS / reference clock with UTC time
    kAdvancedAction = 17,      // advanced-menu action
    kEngineerUse = 19,
    kDisplayScaleToggle = 20,  // (w0 bits 21-22) xor 1; pulsed test: next amplitude scale
    kNewDspAddress = 21,
    kSyncTriggerPeriod = 22,   // period in ms, packet byte 109
    kSyncTriggerMove = 23,     // sync-trigger move / sync skip
    kCalibration = 31,
    kCalibrationStep = 32,
    kPowerOff = 34,            // turn the single-board computer off
    kSpiClock = 35,
    kReplay = 36,              // replay pause / seek
    kAudio = 37,               // audio on/off
    kBatteryQuery = 38,
    kTraceMode = 40,           // packet bytes 140..143
    kCompass = 41,
    kEffectiveSpan = 43,       // (MHz - 80) / 2
    kIqCapture = 44,
    kClose = 45,               // close the link: three sends, not acknowledged
    kRedirectResults = 46,     // results to the console client
    kRetrieveRecording = 47,
    kCaptureTransfer = 48,     // capture into the instrument's memory, then transfer
    kHxtResultsCapture = 52,
    kGainOffset = 53,          // value + 64
    kDuplexSwitch = 54,        // FDD/TDD
    kAntennaAddress = 55,      // directional antenna 0..15
    kAcpModeSwitch = 56,
    kAdcClock = 57,            // 28 + menu index
    kContinuousIq = 58,        // minutes x 60, -1 for ever, 0 stops
    kAgc = 59,                 // automatic gain control on/off
    kInterTraceInterval = 60,
    kReceiver40GHz = 61,
    kBurnIn = 237,             // burn-in software and configuration
    kL3BootOff = 238,
    kL3BootOn = 239,
};

// The work thread sends a queued code only from this value on; lower codes are the
// link's own (start, stop, time sync).
inline constexpr uint8_t kFirstQueuedCode = 5;
} // namespace CommandCode
