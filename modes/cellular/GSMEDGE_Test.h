#pragma once
// The GSM/EDGE burst measurement: the instrument demodulates the bursts of one TDMA frame
// on the centre frequency and returns, per result, a record of up to eight bursts (one per
// timeslot: type, BSIC, training sequence, frame number, power, frequency error, EVM and
// phase error) and the burst power against time across the frame. The mode shows the
// bursts in a 9 x 10 table in the upper part of the graph area and the power against time
// below it; of the LTE mode it keeps the table, graph and marker machinery, and most of its
// keys show "N/A".
#include <atomic>

#include "modes/cellular/LTE4G_Test.h"

// The burst record at the start of each result: eight bursts of 32 bytes, then the BSIC of
// the last synchronisation burst.
namespace BurstRecord {
inline constexpr size_t kBurstBytes = 32;
inline constexpr size_t kTsc = 0;           // i8, negative = none
inline constexpr size_t kSbc = 1;           // i8
inline constexpr size_t kBsic = 2;          // i8
inline constexpr size_t kType = 3;          // i8, negative = no burst
inline constexpr size_t kPower = 4;         // f32 dBm, 300 and more = not measured
inline constexpr size_t kFrameNumber = 8;   // i32, negative = none
inline constexpr size_t kFrequencyError = 12; // f32 Hz
inline constexpr size_t kEvm = 20;          // f32 fraction
inline constexpr size_t kPhaseError = 24;   // f32 degrees
inline constexpr size_t kLastBsic = 256;    // i8
inline constexpr size_t kBytes = 257;
inline constexpr size_t kWords = 65;
inline constexpr int kBursts = 8;
inline constexpr float kNotMeasured = 300.0f;
} // namespace BurstRecord

class GSMEDGE_Test : public LTE4G_Test {
public:
    static constexpr uint8_t kModeId = 11;
    static constexpr int kColumns = 10;
    static constexpr int kRows = 9;
    static constexpr int kSecondGraphShare = 61;
    static constexpr int kDivisions = 8; // one per timeslot
    // One GSM symbol period, 48/13 microseconds, in ms per trace point.
    static constexpr double kMsPerPoint = 0.0036923076923076922;

    GSMEDGE_Test(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);

    std::string GetMarkerText(int marker, int point) override;
    std::string GetDeltaMarkerText(int first, int second) override;
    std::string GetModeName() override;
    bool UsesBitmapDisplay() override { return false; }
    void UpdateControlStates() override;
    int GetSecondGraphShare() override;
    void OnKeepAlive() override {}
    ResultUse ProcessTrace(ResultWords result) override;
    void OnStopRestart() override;
    std::string GetResultText() override;
    void DrawFrequencyAxis(CDC* dc, int colourIndex) override;
    int OnSoftKey5(std::string& caption) override;
    int OnSoftKey9(std::string& caption) override;
    int OnSoftKey10(std::string& caption) override;
    int OnSoftKey11(std::string& caption) override;
    int OnSoftKey12(std::string& caption) override;
    int OnSoftKey13(std::string& caption) override;
    std::string GetSoftKey5Text() override;
    std::string GetSoftKey9Text() override;
    std::string GetSoftKey11Text() override;
    std::string GetSoftKey12Text() override;
    std::string GetSoftKey13Text() override;
    bool CheckResult(ResultWords result) override;
    std::string GetStatusText() override;

    // The name of a burst type ("Type %d" for codes the instrument may add later).
    static std::string BurstTypeName(int type);
    // The ten texts of burst i of a record (i < 8, the record at least kBytes long);
    // `lastFrameNumber` takes the burst's frame number when it has one.
    static std::array<std::string, kColumns> BurstTexts(const uint8_t* record, int burst, int32_t& lastFrameNumber);
    int32_t LastFrameNumber() const { return lastFrameNumber_.load(); }

protected:
    void ApplyDisplayModeSettings() override;
    void WriteTableHeader() override;

private:
    std::atomic<int32_t> lastFrameNumber_ = -1;
};

TestBase* CreateGsmEdgeTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);
