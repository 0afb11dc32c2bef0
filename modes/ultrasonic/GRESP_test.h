#pragma once
// The response test of the ultrasonic instrument: what the transducer and the object under
// test give back, shown either as a spectrum from 0 Hz to twice the centre frequency or
// as amplitude against time, read with the depth each time stands for at the material's
// wave speed. It is an ultrasonic spectrum mode with a setup of its own (packet bytes
// 24..39), which the deconvolution test shares.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "modes/ultrasonic/US_spana.h"

// Packet offsets of the response setup.
namespace ResponseSetup {
inline constexpr size_t kCentreKhz = 24;     // u16; the span is twice this, from 0 Hz
inline constexpr size_t kRate = 28;          // u8 R
inline constexpr size_t kDivider = 29;       // u8 F
inline constexpr size_t kExponent = 30;      // u8 e: points lie R x 1000 / (F x 2^e) kHz apart
inline constexpr size_t kCompression = 31;   // u8, 0..2
inline constexpr size_t kDomain = 32;        // u8: 0 frequency, 1 time
inline constexpr size_t kTimeSpanTens = 33;  // u8: time span in units of 10 us, 1..10
inline constexpr size_t kFirstPoint = 35;    // u8: index of the first trace point
inline constexpr size_t kAction = 36;        // u8: one-shot request to the DSP
inline constexpr size_t kRelativeSpan = 37;  // u8: analysis window, percent of the trace
inline constexpr size_t kSize = 16;          // bytes 24..39
inline constexpr uint32_t kMaxCompression = 2;
inline constexpr uint32_t kMinTimeSpanUs = 10, kMaxTimeSpanUs = 100;
inline constexpr uint32_t kMinRelativeSpan = 10, kMaxRelativeSpan = 90;
// The centre frequency is kept in 16 bits of kHz.
inline constexpr uint32_t kMaxCentreKhz = 65535;
} // namespace ResponseSetup

class GRESP_test : public US_spana {
public:
    static constexpr uint8_t kModeId = 3;

    GRESP_test(MainWindowKeys* mainWindow, DspCommandPacket* packet, std::FILE* debugLog);

    std::string GetMarkerText(int marker, int point) override;
    std::string GetDeltaMarkerText(int first, int second) override;
    std::string GetModeName() override;
    void UpdateControlStates() override;
    int GetExtraPointCount() override;
    void DrawFrequencyAxis(CDC* dc, int colourIndex) override;
    std::string GetSoftKey1Text() override;
    std::string GetSoftKey10Text() override;
    std::string GetSoftKey12Text() override;
    std::string GetSoftKey13Text() override;
    bool CheckResult(ResultWords result) override;
    std::string GetStatusText() override;
    // Keys 114 centre frequency, 116 compression, 118 domain, 119 time span.
    int OnSoftKey8(std::string& caption) override;
    int OnSoftKey10(std::string& caption) override;
    int OnSoftKey12(std::string& caption) override;
    int OnSoftKey13(std::string& caption) override;
    uint32_t GetCenterFrequency() override;
    // Span twice the centre from 0 Hz, kHz per point R x 1000 / (F x 2^e), microseconds
    // per division of the time span.
    void UpdateSpanParameters() override;

    bool TimeDomain() const;
    int32_t UsPerDivision() const { return usPerDivision_.load(); }
    // The texts of the labels under the graph, left to right.
    std::vector<std::string> AxisLabelTexts() const;
    // A typed time span in whole tens of microseconds, rounded up (15 us gives 2).
    static uint8_t TimeSpanTensOf(uint32_t us);
    // The lowest centre whose span (twice the centre) holds a trace point for every
    // division of the graph at the spacing in force; a lower one leaves the instrument a
    // point or none to send.
    uint32_t LowestDrawableCentreKhz() const;

protected:
    // Brings a stored setup's fields back into what they may hold; a request the DSP was
    // to act on once never survives into a new run.
    void SanitiseSetup();
    // A one-shot request for the DSP: it travels with its own settings command and the
    // byte holds 0 again once that exchange is over.
    void RequestAction(uint8_t code);
    uint32_t Scale() const;
    uint32_t TimeSpanUs() const;
    // The level of trace point `point` of the shown trace in hundredths; false outside it.
    bool LevelAt(int point, int16_t& level) const;
    // Microseconds between trace points in the time domain; false without a rate.
    bool UsPerPoint(double& us) const;

private:
    std::atomic<int32_t> usPerDivision_ = 0;
};

TestBase* CreateGrespTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);
