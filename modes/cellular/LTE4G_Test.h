#pragma once
// The LTE cell measurement, and the base of every cellular mode. The instrument searches
// cells on the centre frequency and returns, per result, a cell record of up to eight
// cells (reference powers, qualities, identity, delay, frequency offset, MIB) and a lower
// graph. The mode shows the cells in a table in the upper part of the graph area (a
// header row, then one row per cell), the lower graph in one of four display modes
// (SSS correlation per cell identity, time-domain power per slot, the constellations of
// the synchronisation and broadcast signals, a 3D time-domain view), and can log the
// table to a CSV file at a fixed interval and lay a pass/fail mask over the time-domain
// power graph.
//
// ModeSetupArea (packet bytes 24..35): byte 0 display mode, byte 1 new-search request,
// byte 8 search bandwidth in MHz, byte 9 bit 0 TDD.
//
// Threads: the work thread decodes results into the table and the MIB copy; the GUI
// thread draws them and runs the keys. The table, the MIB copy and the RSSI are held
// under one lock; the log state belongs to the work thread once logging runs, and the
// keys hand it over through atomics.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/LoggingSource.h"
#include "core/TestBase.h"
#include "platform/gui/GdiObjects.h"
#include "ui/DensityBitmap.h"

// The cell record at the start of each result of the cell measurement modes.
namespace CellRecord {
inline constexpr size_t kCellCount = 0;     // u8
inline constexpr size_t kSearchState = 1;   // u8, nonzero while the instrument searches
inline constexpr size_t kPsPower = 2;       // i16[8], 0.01 dBm/RE
inline constexpr size_t kSsPower = 18;
inline constexpr size_t kRsPower = 34;
inline constexpr size_t kPbchPower = 50;
inline constexpr size_t kPsQuality = 66;    // u16[8], q x 65535
inline constexpr size_t kSsQuality = 82;
inline constexpr size_t kRsQuality = 98;
inline constexpr size_t kPbchQuality = 114;
inline constexpr size_t kIdentity = 130;    // u16[8]
inline constexpr size_t kDelayHigh = 146;   // i16[8]
inline constexpr size_t kFrequencyOffset = 162; // i16[8], Hz
inline constexpr size_t kDelayLow = 178;    // u8[8]
inline constexpr size_t kRsrq = 186;        // i8[8], 127 = not measured
inline constexpr size_t kMib = 196;         // u32[8], 0xFFFFFFFF = not decoded
inline constexpr size_t kDurationMs = 228;  // u16
inline constexpr size_t kDisplayMode = 230; // u8
inline constexpr size_t kChannelList = 231; // u8: bit 4 a list, bits 0-3 technology
inline constexpr size_t kRssi6Rb = 232;     // i16, 0.01 dBm
inline constexpr size_t kBytes = 234;
inline constexpr size_t kWords = 59;        // the record in whole words
inline constexpr int kMaxCells = 8;
inline constexpr uint32_t kNoMib = 0xFFFFFFFFu;
} // namespace CellRecord

class LTE4G_Test : public TestBase, public LoggingSource {
public:
    static constexpr uint8_t kModeId = 8;
    static constexpr int kTableColumns = 13;
    static constexpr int kTableRows = 9;
    static constexpr int kMaxTableTexts = 117;
    static constexpr int kCellTextSlots = 118;
    static constexpr int kCellTextLength = 32;
    static constexpr int kSecondGraphShare = 62;
    static constexpr uint8_t kMaskTraceMode = kTwoTraces; // 6: the mask is the second trace
    static constexpr uint8_t kMaxLoggingInterval = 10;

    // Packet bytes of the ModeSetupArea.
    static constexpr size_t kDisplayModeByte = 24;
    static constexpr size_t kNewSearchByte = 25;
    static constexpr size_t kSearchBandwidthByte = 32;
    static constexpr size_t kDuplexByte = 33;
    // The mode's store in the settings image: area bytes 0..11.
    static constexpr size_t kSetupStoreOffset = 348;
    static constexpr size_t kSetupStoreSize = 12;

    // Settings fields of the family.
    static constexpr SettingsField kHoldover{0, 0, 9};
    static constexpr SettingsField kScale{0, 16, 5};
    static constexpr SettingsField kTdd{0, 31, 1};
    static constexpr SettingsField kSnrThreshold{4, 4, 6}; // threshold + 32

    enum DisplayModes : uint8_t { kSssCorr = 0, kTdPower = 1, kConstellation = 2, kTdSa3d = 3 };

    LTE4G_Test(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);
    ~LTE4G_Test() override;

    void Destroy() override;
    void OnMeasurementStart() override;
    int ApplySettingsEcho(const CommonSettingsBlock& echo) override;
    std::string GetMarkerText(int marker, int point) override;
    std::string GetDeltaMarkerText(int first, int second) override;
    std::string GetModeName() override;
    bool UsesBitmapDisplay() override;
    void DrawBitmap(CDC* dc) override;
    void UpdateControlStates() override;
    int GetSecondGraphShare() override;
    void SetGraphArea(const CRect& main, const CRect& second, int divisionPixelsX, int divisionPixelsY,
                      int levelOffset1, int levelOffset2, int levelDivisor) override;
    void OnKeepAlive() override;
    ResultUse ProcessTrace(ResultWords result) override;
    void OnStopRestart() override;
    void AllocGraticuleBuffers() override;
    void BuildGraticule() override;
    void DrawGraticule(CDC* dc, CPen* pen, CPen* secondPen) override;
    // The table: every text centred in its cell on one line.
    void DrawGridTexts(CDC* dc) override;
    std::string GetResultText() override;
    void DrawFrequencyAxis(CDC* dc, int colourIndex) override;
    void DrawLevelAxis(CDC* dc, bool secondGraph, int colourIndex) override;
    int OnSoftKey5(std::string& caption) override;
    int OnSoftKey11(std::string& caption) override;
    std::string GetSoftKey5Text() override;
    std::string GetSoftKey11Text() override;
    std::string GetSoftKey12Text() override;
    std::string GetSoftKey13Text() override;
    bool CheckResult(ResultWords result) override;
    bool UpdateStartFrequency(uint32_t centreKhz) override;
    std::string GetStatusText() override;
    int OnSoftKey9(std::string& caption) override;
    int OnSoftKey10(std::string& caption) override;
    int OnSoftKey12(std::string& caption) override;
    int OnSoftKey13(std::string& caption) override;
    std::string GetSoftKey9Text() override;
    std::string GetSoftKey10Text() override;
    uint32_t GetCenterFrequency() override;
    void ResetDisplayState() override;

    // Picks a *.tdm mask and lays it into the second trace; true when one was loaded.
    virtual bool LoadMaskFile();
    // Opens (creates) the CSV log with its header; false on success, true on failure
    // (the operator was told why).
    virtual bool OpenLogFile();
    // A running log goes on in a fresh file in the same folder after the instrument was
    // lost and found again; when none can be made, logging stops (key 116 reads off).
    bool ContinueLogInFreshFile() override;

    // The log counter shown on the status line (the records written so far).
    uint32_t LoggingCounter() const override { return recordCounter_.load(); }

    // An entered search bandwidth as the instrument takes it: 1, 3, 5, 10, 15 or 20 MHz.
    static uint8_t QuantiseSearchBandwidth(uint32_t mhz);
    // The 13 texts of cell i of a record (i < 8, the record at least kBytes long), as the
    // table shows them for this mode number and display mode.
    static std::array<std::string, kTableColumns> CellTexts(const uint8_t* record, int cell, uint8_t modeNumber,
                                                            uint8_t displayMode);
    // A quality word as the table shows it: EVM in display mode 2, SNR otherwise.
    static std::string QualityText(uint16_t quality, bool evm);
    // The MIB text of an LTE master information block word.
    static std::string LteMibText(uint32_t mib);
    // 10 x log10(N_RB / 6) of the downlink bandwidth code (0 for codes beyond 5).
    static float RssiOffsetForBandwidth(uint32_t code);

    // What tests and the picture read.
    uint8_t DisplayMode() const { return displayMode_; }
    uint8_t TdGridOdd() const { return tdGridOdd_; }
    uint8_t SearchState() const { return searchState_.load(); }
    std::vector<std::string> TableTexts() const;
    std::optional<uint32_t> FirstCellMib() const;
    float Rssi6RbDbm() const;
    uint8_t LoggingInterval() const { return loggingInterval_.load(); }
    std::string LogFileName() const;
    int TableRows() const { return tableRows_; }
    int TableColumns() const { return tableColumns_; }
    const std::vector<CRect>& CellRects() const { return cellRects_; }
    // Runs f(bitmap) under the bitmap lock; f gets null outside display mode 2.
    template <class F>
    void WithConstellation(F f)
    {
        std::lock_guard lock(bitmapMutex_);
        f(constellation_.get());
    }

protected:
    // The record's first byte as bytes, or null when the result is shorter than it.
    static const uint8_t* RecordBytes(ResultWords result);
    // The display-mode settings of construction step 4 and the scale of step 5.
    virtual void ApplyDisplayModeSettings();
    // The header row for this mode (row 0 of the table).
    virtual void WriteTableHeader();
    // The technology byte of a channel scan (0 in the modes that measure one frequency).
    virtual uint8_t ChannelScanTechnology() const { return 0; }
    // How many cell identities the cell display's axis holds (its points repeat with it).
    virtual int CellIdentityCount() const { return 504; }
    // The first part of the log's file name ("LTE") and its header line (without the line
    // end); the modes that log their own columns change them.
    virtual std::string LogFilePrefix() const { return "LTE"; }
    virtual std::string LogHeader() const;
    // The name of a new log in this folder ("results\\" or a drive's root), stamped now.
    virtual std::string NewLogFileName(const std::string& folder);
    // Creates the log with its header line and makes it the one rows go to; false when it
    // could not be written.
    virtual bool CreateLogFile(const std::string& name);
    // A channel list the instrument found: stored as the latest list of its kind, and the
    // channel scan started with it.
    virtual void OnChannelListReported(const uint8_t* record);
    // Writes the rows of one logged result when the interval has elapsed. Work thread.
    void LogResult(const std::vector<std::string>& texts, size_t cells, uint16_t durationMs);
    // Appends whole rows to the log; on a write failure logging stops (its key reads off)
    // and the status key says why. False then.
    bool AppendLogRows(const std::string& rows);
    // Logging off: no interval, no records counted, the logging key free and captioned off.
    void StopLogging();
    // Sets a table text (index row x columns + column); out-of-range indexes are ignored.
    void SetTableText(int index, std::string text);
    // Sizes the table (rows x columns, the header row included) and clears it.
    void SetTableSize(int rows, int columns);
    void RefreshCaptions(std::initializer_list<int> keys);
    // Queues a command; the packet keeps the latest of a code waiting.
    void Command(uint8_t code, uint32_t argument = 0) { QueueSettingCommand(code, argument); }
    // Creates the constellation bitmap for the graph when the display mode shows one.
    void RebuildConstellation();
    // A result of the constellation display: its marks drawn into the bitmap.
    ResultUse DrawConstellation(ResultWords result);

    uint8_t rowCountSeed_ = 8;
    uint8_t tdGridOdd_ = 1;
    std::atomic<uint8_t> searchState_ = 0;
    // Work thread: the result being taken reported a channel list (kept, nothing drawn).
    bool channelListTaken_ = false;
    uint8_t displayMode_ = 0;
    float rssiOffsetDb_ = 0;
    float rssi6RbDbm_ = 0;
    // The first cell's MIB word of the last result (a copy: the result buffer it came in
    // is freed when the run ends), absent when none was decoded.
    std::optional<uint32_t> mibOfFirstCell_;
    std::string signalTypeText_;
    // The texts of the last result's cells, 13 per cell, before they enter the table.
    std::array<std::array<char, kCellTextLength>, kCellTextSlots> cellTexts_{};
    // 1 FDD, 2 TDD (LTE); the other cellular modes keep their own codes here.
    uint8_t duplexState_ = 1;

    // The table, row after row, header row first.
    int tableRows_ = kTableRows;
    int tableColumns_ = kTableColumns;
    int firstDataIndex_ = kTableColumns;
    mutable std::mutex tableMutex_;
    std::vector<std::string> table_;
    std::vector<CRect> cellRects_;
    // The table's texts fit their cells: a face sized to the cell, made when the table is
    // first drawn after a new geometry (GUI thread).
    CFont tableFont_;
    // The table's face in the height that BuildGraticule chose, made again when that
    // height changes; null before the first layout. Called with tableMutex_ held.
    CFont* TableFont();
    int tableFontHeight_ = 0;
    int tableFontMade_ = 0;

    // Logging: the interval (s, 0 off), the elapsed and last-log times (ms) of the run,
    // the record counter and the file's name.
    std::atomic<uint8_t> loggingInterval_ = 0;
    std::atomic<uint8_t> intervalFlag_ = 0;
    uint32_t elapsedMs_ = 0;
    uint32_t lastLogMs_ = 0;
    std::atomic<uint32_t> recordCounter_ = 0;
    mutable std::mutex logMutex_;
    std::string logFileName_;

    DensityDisplayInputs constellationInputs_;
    std::unique_ptr<DensityBitmap> constellation_;
    mutable std::mutex bitmapMutex_;
};

TestBase* CreateLte4gTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);
