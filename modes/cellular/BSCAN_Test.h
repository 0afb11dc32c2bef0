#pragma once
// The LTE blind scan: the instrument sweeps a frequency range, or a set of E-UTRA bands,
// in 100-kHz steps for LTE cells and reports, with each result, how many cells it has
// found so far and the newest one (identity, level, SINR, frequency). The mode keeps the
// cells found in a ring of 64, lists the latest twelve in a table above the graph, and
// saves them to a CSV file and into the frequency presets, from which the frequency keys
// of every mode offer them.
//
// ModeSetupArea (packet bytes 24..35): byte 0 display mode (always 0), byte 1 scan
// request (1 stop, 0 run), u16 at 4 F_start MHz, u16 at 6 F_end MHz, byte 9 the duplex
// of the band selection (0 FDD, 1 TDD). Band ranges: u16 entries from packet byte 88 on,
// relative to F_start (see EncodeBandRanges).
//
// Threads: the work thread takes cells into the ring and the table; the GUI thread runs
// the keys, which read the ring under the same lock.
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "modes/cellular/LTE4G_Test.h"

// The blind-scan result record at the start of each result.
namespace BlindScanRecord {
inline constexpr size_t kFoundCount = 0; // u8, cells found so far in this scan
inline constexpr size_t kIdle = 1;       // u8, nonzero while the scan is finished or stopped
inline constexpr size_t kLevel = 2;      // i8, dBm/RE
inline constexpr size_t kSinr = 3;       // i8, dB
inline constexpr size_t kPid = 4;        // u16
inline constexpr size_t kFrequency = 8;  // u32, 100-kHz units
inline constexpr size_t kBytes = 12;
inline constexpr size_t kWords = 3;
} // namespace BlindScanRecord

// One band range of a scan, kHz.
struct ScanRange {
    uint32_t lowKhz;
    uint32_t highKhz;
    bool operator==(const ScanRange&) const = default;
};

class BSCAN_Test : public LTE4G_Test {
public:
    static constexpr uint8_t kModeId = 13;
    static constexpr int kRows = 13;
    static constexpr int kColumns = 4;
    static constexpr int kShownCells = kRows - 1;
    static constexpr int kRingSize = 64;
    // Half the graph area (52 % of it, as the window gives a share of 50): thirteen rows
    // in a third of it were too low for a text an operator reads at arm's length.
    static constexpr int kSecondGraphShare = 50;
    // The ranges that fit the packet below the command argument (packet byte 152): one
    // width entry, then a gap and a width entry per further range.
    static constexpr size_t kMaxRanges = 16;
    static constexpr size_t kRangeListOffset = 88;
    static constexpr size_t kRangeEntries = 40;
    // Setup bytes of the scan.
    static constexpr size_t kScanRequestByte = 25;
    static constexpr size_t kStartMhzOffset = 28;
    static constexpr size_t kEndMhzOffset = 30;
    static constexpr size_t kBandDuplexByte = 33;
    // The frequency presets the scan fills: 20 entries per duplex.
    static constexpr size_t kFddPresetFirst = 100;
    static constexpr size_t kTddPresetFirst = 120;
    static constexpr size_t kPresetsPerDuplex = 20;
    static constexpr uint8_t kFddPresetTag = 0x0D;
    static constexpr uint8_t kTddPresetTag = 0x0E;
    // Cells closer than this above the previous one are the same cell (100-kHz units).
    static constexpr uint32_t kSameCellSteps = 5;

    struct FoundCell {
        uint16_t pid;
        int8_t level;
        int8_t sinr;
        uint32_t frequency; // 100-kHz units
    };

    BSCAN_Test(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);
    ~BSCAN_Test() override;

    void OnMeasurementStart() override;
    std::string GetModeName() override;
    bool UsesBitmapDisplay() override;
    void UpdateControlStates() override;
    int GetSecondGraphShare() override;
    // The table's face fills its rows: four columns leave room for the texts.
    void BuildGraticule() override;
    ResultUse ProcessTrace(ResultWords result) override;
    void OnStopRestart() override;
    std::string GetResultText() override;
    int OnSoftKey5(std::string& caption) override;
    std::string GetSoftKey5Text() override;
    int OnSoftKey8(std::string& caption) override;
    int OnSoftKey9(std::string& caption) override;
    int OnSoftKey10(std::string& caption) override;
    int OnSoftKey11(std::string& caption) override;
    int OnSoftKey13(std::string& caption) override;
    std::string GetSoftKey9Text() override;
    std::string GetSoftKey10Text() override;
    std::string GetSoftKey11Text() override;
    std::string GetSoftKey13Text() override;
    bool CheckResult(ResultWords result) override;
    std::string GetStatusText() override;
    void ResetDisplayState() override;

    // Adds a band's downlink [low, high] to ascending, disjoint ranges: overlapping ranges
    // and ranges closer than two 100-kHz steps become one, so every gap the packet carries
    // is at least one step. False when the range would need a range beyond kMaxRanges (the
    // list is unchanged then).
    static bool AddBandRange(std::vector<ScanRange>& ranges, ScanRange band);
    // The u16 entries of the ranges relative to startKhz (the first range reaches down to
    // it); empty when a width or a gap does not fit its entry.
    static std::vector<uint16_t> EncodeBandRanges(const std::vector<ScanRange>& ranges, uint32_t startKhz);

    // What tests and the picture read.
    std::vector<FoundCell> StoredCells() const; // ring order, oldest first, at most 64
    unsigned CellCount() const;
    bool ScanIdle() const;
    std::vector<ScanRange> Ranges() const;
    std::string LastSavedFile() const;
    uint16_t StartMhz() const;
    uint16_t EndMhz() const;

protected:
    void WriteTableHeader() override;

private:
    void ClearScan(); // counters, ring and table
    void WriteRangesToPacket();
    void SaveResults();

    mutable std::mutex scanMutex_;
    uint8_t cellCount_ = 0;
    uint8_t saveState_ = 0;
    uint8_t scanIdle_ = 0;
    uint16_t lastFoundCount_ = 0;
    std::array<FoundCell, kRingSize> ring_{};
    // Cells in the ring: cellCount_ wraps at 256, the ring holds the latest 64.
    unsigned stored_ = 0;
    std::vector<ScanRange> ranges_;
    std::string lastSavedFile_;
};

TestBase* CreateBscanTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);
