#pragma once
// The base of every measurement mode. The main window creates one mode object at a time;
// the work thread hands it each complete result and each settings echo, the GUI thread
// asks it for key captions, key actions and drawing. Both threads reach it only through
// its virtual operations, in the order declared here; a mode overrides what it needs.
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "core/CommonSettingsBlock.h"
#include "core/FrequencyChannelTable.h"
#include "platform/gui/GuiTypes.h"

class CDC;
class CPen;
class DspCommandPacket;
class MainWindowKeys;

// The words of one complete result as the link's result buffer holds them.
using ResultWords = std::span<const uint32_t>;

// What a mode made of a result handed to it.
enum class ResultUse : uint8_t {
    kRefused, // damaged, shorter than the mode needs or not this run's: nothing of it was taken
    kTaken,   // taken (a density image or a list builds up over several results), nothing new to draw yet
    kDrawn,   // taken, with something new to draw
};

inline constexpr const char* kSavedTraceFileName = "results\\svtrace.str";

class TestBase {
public:
    // How the traces of a result are shown.
    enum TraceMode : uint8_t {
        kSingleTrace = 0,
        kMaxMinHold = 1, // live, maximum and minimum
        kMaxHold = 4,
        kThreeTraces = 5,
        kTwoTraces = 6,
    };
    static constexpr int kMaxTraces = 3;
    static constexpr int kMaxPoints = 65535;

    TestBase(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog);
    virtual ~TestBase();
    TestBase(const TestBase&) = delete;
    TestBase& operator=(const TestBase&) = delete;

    // 0: ends the mode and frees the object.
    virtual void Destroy();
    // 1..9
    virtual void OnMeasurementStart();
    // The settings echo of the latest reply: 0 nothing changed, 1 the frequency changed
    // (redraw the axis labels too), 2 something else changed.
    virtual int ApplySettingsEcho(const CommonSettingsBlock& echo);
    virtual std::string GetMarkerText(int marker, int point);
    virtual std::string GetDeltaMarkerText(int first, int second);
    virtual std::string GetModeName() = 0;
    virtual bool UsesBitmapDisplay();
    virtual void DrawBitmap(CDC* dc);
    virtual void UpdateControlStates();
    // Percent of the graph height taken by a second graph; 0 for none.
    virtual int GetSecondGraphShare();
    // 10..21
    virtual void SetGraphArea(const CRect& main, const CRect& second, int divisionPixelsX, int divisionPixelsY,
                              int levelOffset1, int levelOffset2, int levelDivisor);
    virtual void OnGraphClick(int x, int y);
    virtual void InitMarkerSet(std::array<int32_t, 6>& record);
    virtual int GetExtraPointCount();
    virtual void OnKeepAlive();
    virtual void BuildGraticule();
    // Decodes a result into the trace polylines with their holds. Refused when there is
    // no trace (the previous traces stay).
    virtual ResultUse ProcessTrace(ResultWords result);
    virtual void OnStopRestart();
    virtual bool OnHorizontalDrag(int distance);
    virtual bool OnVerticalDrag(int distance);
    virtual int FindPeak(int from, int count);
    // Sizes the trace buffers for a run; returns the x extent of the traces (the last
    // point's x minus x0), or -1 when the geometry cannot be shown (nothing is kept then).
    virtual int AllocTraceBuffers(int points, int traces, int x0, int offset);
    // 22..32
    virtual void DrawGraticule(CDC* dc, CPen* pen, CPen* secondPen);
    virtual void DrawGridTexts(CDC* dc);
    virtual void DrawAxisLabels(CDC* dc, int colourIndex);
    virtual void DrawTitleText(CDC* dc, int colourIndex);
    // Draws trace k with pens[(colourIndex + k) % 3].
    virtual void DrawTraces(CDC* dc, CPen* const* pens, int colourIndex);
    virtual void DrawOverlay(CDC* dc);
    virtual std::string GetResultText();
    // The most lines GetResultText holds in the present setup: the window leaves room for
    // that many below the graph.
    virtual int ResultTextLines() const { return 1; }
    virtual bool CanSwitchMarkerTrace();
    virtual int SwitchMarkerTrace();
    virtual void DrawFrequencyAxis(CDC* dc, int colourIndex);
    // The text under vertical grid line `line` (0 at the left) of the frequency axis.
    std::string FrequencyAxisLabel(int line) const;
    virtual void DrawLevelAxis(CDC* dc, bool secondGraph, int colourIndex);
    // 33..38: soft keys 107-111 and 117. A click returns 0 nothing, 1 new caption, 2 the
    // display changed, 3 restart the measurement; `caption` gets the key's new text.
    virtual int OnSoftKey1(std::string& caption);
    virtual int OnSoftKey2(std::string& caption);
    virtual int OnSoftKey3(std::string& caption);
    virtual int OnSoftKey4(std::string& caption);
    virtual int OnSoftKey5(std::string& caption);
    virtual int OnSoftKey11(std::string& caption);
    // 39..45
    virtual std::string GetSoftKey3Text();
    virtual std::string GetSoftKey4Text();
    virtual std::string GetSoftKey5Text();
    virtual std::string GetSoftKey8Text();
    virtual std::string GetSoftKey11Text();
    virtual std::string GetSoftKey12Text();
    virtual std::string GetSoftKey13Text();
    // 46..49
    virtual bool CheckResult(ResultWords result);
    virtual bool UpdateStartFrequency(uint32_t centreKhz);
    // The values of all traces in hundredths of a dB, or null when the result is refused.
    virtual const int16_t* DecodeTrace(ResultWords result);
    virtual std::string GetStatusText() = 0;
    // 50..57: soft keys 112-116 and 118-120
    virtual int OnSoftKey6(std::string& caption);
    virtual int OnSoftKey7(std::string& caption);
    virtual int OnSoftKey8(std::string& caption);
    virtual int OnSoftKey9(std::string& caption);
    virtual int OnSoftKey10(std::string& caption);
    virtual int OnSoftKey12(std::string& caption);
    virtual int OnSoftKey13(std::string& caption);
    virtual int OnSoftKey14(std::string& caption);
    // 58..64
    virtual std::string GetSoftKey1Text();
    virtual std::string GetSoftKey2Text();
    virtual std::string GetSoftKey6Text();
    virtual std::string GetSoftKey7Text();
    virtual std::string GetSoftKey9Text();
    virtual std::string GetSoftKey10Text();
    virtual std::string GetSoftKey14Text();
    // 65..72
    virtual uint32_t GetCenterFrequency();
    // The grid polylines, grid texts and the second graph's grid.
    virtual void AllocGraticuleBuffers();
    virtual void ResetDisplayState();
    virtual void OnLevelScaleChanged();
    virtual void OnGraphWidth(int width);
    virtual void LogTrace(const int16_t* values, int count);
    virtual void OnTraceDecoded(int16_t* values);
    virtual void FillTraceX(int traces, int points, int x0, int offset);
    // The folder that captures the instrument sends of itself while this mode runs go to,
    // as the operator chose it; empty leaves the link's own. Read on the work thread.
    virtual std::string CaptureFolder() { return {}; }
    // The instrument was lost and has been found again; the run that starts now goes on
    // with this mode and its setup. A log that was running continues in a fresh file
    // beside the old one. False when logging had to stop instead (the mode's keys show
    // it off). GUI thread, while no run is under way.
    virtual bool ContinueLogInFreshFile() { return true; }
    // How many more IQ captures the instrument may send of itself while this mode runs (an
    // automatic capture run the operator started); 0 lets none in. Read on the work thread.
    virtual uint32_t AutomaticIqCaptures() { return 0; }

    // The caption of key 107..120 through its caption operation; empty for other ids.
    std::string GetSoftKeyText(int keyId);

    // The settings echo of the ultrasonic variant.
    int ApplyHxtSettingsEcho(const CommonSettingsBlock& echo);

    // Keeps the first bytes of a mode's setup in its slot of the settings image, so that
    // the next start of that mode resumes with it.
    static void SaveModeSettings(uint8_t variant, uint8_t modeId, std::span<const uint8_t> setup);
    // The bytes of a mode's slot as the next start of that mode reads them (the channel
    // scan: the latest list of the image's technology); empty for a ModeId without a slot.
    static std::vector<uint8_t> StoredModeSettings(uint8_t variant, uint8_t modeId);

    // Units per division 1..20: stores the process-wide scale and recomputes the level
    // coordinates.
    void SetLevelScale(int unitsPerDivision);
    // Level range, coordinate bounds and top level from the scale, the reference level
    // and the display mode.
    void RecomputeLevelScale();

    // Writes the next decoded trace to the saved-trace file.
    void RequestTraceSave() { saveNextTrace_ = 1; }
    void SaveTrace();
    // Lays the saved trace over trace 1 when it was saved under the current settings.
    bool RecallTrace();

    // The work thread gives the extra-word count of the run's results (reply byte 25).
    void SetExtraWords(uint8_t count) { extraWords_ = count; }

    // What the painting needs.
    uint8_t TraceMode() const { return traceMode_; }
    // The trace that markers and peak searches read.
    int ShownTrace() const { return shownTrace_; }
    int PointCount() const { return points_; }
    int TraceCount() const { return traces_; }
    int TraceExtentX() const { return traceExtentX_; }
    const std::vector<POINT>& TracePoints() const { return tracePoints_; }
    const std::vector<int16_t>& DecodedValues() const { return decoded_; }
    int LevelRange() const { return levelRange_; }
    int LevelLow() const { return levelLow_; }
    int LevelHigh() const { return levelHigh_; }
    int TopLevel() const { return topLevel_; }
    int LevelSpan() const { return levelSpan_; }
    const CRect& MainGraph() const { return mainGraph_; }
    const CRect& SecondGraph() const { return secondGraph_; }
    uint8_t Variant() const { return variant_; }
    FrequencyChannelTable& ChannelTable() { return channelTable_; }
    void MarkChannelTableDirty() { channelTableDirty_ = 1; }
    // How often the operator changed the level scale in this mode.
    int ScaleChangeCount() const { return scaleChangeCount_; }

    // The centre-frequency entry: a typed value, a channel of an E-UTRA band, a GSCN, an
    // NR-ARFCN or a user frequency. Returns kHz inside the instrument's limits, or 0 or 1
    // when nothing is to change; digit100Hz is the 100-Hz digit in and out.
    uint32_t ShowFrequencyMenu(uint32_t currentKhz, uint32_t& digit100Hz, const std::string& title);
    // The operator's user frequencies: type 0 saves the centre frequency into an entry the
    // operator picks, 1 recalls one (returns its kHz), 2 resets the table; 0 otherwise.
    uint32_t SelectFrequencyPreset(int type);

protected:
    CommonSettingsBlock OwnSettings() const;
    // The echo steps after the silent take-over: redraw and stop requests, the fields
    // with captions (the display mode's on displayModeKey). True when w1 changed.
    bool ApplyEchoChanges(const CommonSettingsBlock& own, const CommonSettingsBlock& echo, int displayModeKey);
    // Sets the caption of a key from its caption operation.
    void RefreshKey(int keyId);
    // A key the mode's state offered or took away comes back by the window's key rules
    // (the mode's own among them, the window's rests after them), never by itself.
    void ApplyKeyRulesAgain();
    bool HasSecondGraph() const { return !secondGraph_.IsRectEmpty() && secondDivisionPixelsY_ > 0; }
    // Level coordinate of a decoded value, inside the graph's coordinate bounds.
    int LevelCoordinate(int value) const;
    // Level coordinate of a power the instrument reports in 0.01 dBm whatever the display
    // (a channel's or a band's power): on a linear display it stands where the dB display,
    // topped by the reference level, puts it, so that it stays on the graph.
    int PowerCoordinate(int power) const;

    // The dialogs behind the level, gain and pause keys; each returns a click result.
    int EnterReferenceLevel(std::string& caption);
    int EnterDigitalGain();
    int ChangeScale(std::string& caption);
    int ToggleLevelUnit(std::string& caption);
    int SelectHxtRxGain();
    int SelectRxGain();
    int SelectTxGain();
    void StartContinuousIqCapture(unsigned blocksPerSecond);
    // Queues a command with its argument; while another is on its way it waits its turn.
    void QueueSettingCommand(uint8_t code, uint32_t argument = 0);
    // An on/off toggle without an argument: a second press while the first still waits
    // takes the first back, so the instrument ends as the operator left it.
    void QueueToggleCommand(uint8_t code);
    // A setting as the operator last chose it: the argument of a command of this code that
    // waits or is on its way (it carries the field's value), else the packet's own. Keys
    // that step from the present value start from it, so presses made while the answer is
    // late add up instead of repeating the first.
    uint32_t SettingOnItsWay(SettingsField field, uint8_t code) const;
    // The centre frequency in kHz, counting a frequency command still on its way.
    uint32_t CentreOnItsWay();
    // The display mode key 108 (key 109 on the ultrasonic variant) switches to.
    uint32_t NextDisplayMode() const;

    int32_t levelSpan_ = 0;
    MainWindowKeys* mainWindow_;
    int32_t traceCounters_[4] = {};
    uint8_t traceMode_ = kSingleTrace;
    uint8_t saveNextTrace_ = 0;
    uint8_t extraWords_ = 0;
    DspCommandPacket* packet_;
    // The trace's point x positions and level coordinates, three traces of points each.
    std::vector<POINT> tracePoints_;
    std::vector<int16_t> decoded_;
    std::vector<int16_t> holdMaximum_, holdMinimum_;

    // Graph geometry.
    CRect mainGraph_, secondGraph_;
    int divisionPixelsX_ = 0, divisionPixelsY_ = 0, secondDivisionPixelsY_ = 0;
    int graphWidth_ = 0;
    int levelOffset1_ = 0, levelOffset2_ = 0, levelDivisor_ = 0;
    int points_ = 0, traces_ = 0, x0_ = 0, pointOffset_ = 0, traceExtentX_ = 0;
    int decimationStep_ = 1;
    int shownTrace_ = 0;
    // Level scale: range in units, coordinate bounds, top level of the graph.
    int levelRange_ = 100, levelLow_ = 0, levelHigh_ = 9999, topLevel_ = 0;
    // Level unit: 0 no choice, 1 dBm, 2 dBuV/m (labels shifted by the antenna factor).
    uint8_t levelUnitState_ = 0;
    int8_t antennaFactor_ = 0;
    int levelOffset_ = 0;
    int scaleChangeCount_ = 0;

    int32_t spanKhz_ = 50000;
    int32_t startFrequencyKhz_ = 0;
    uint8_t variant_;
    std::FILE* debugLog_;
    bool horizontalDragEnabled_ = false;
    bool verticalDragEnabled_ = false;

    // Graticule buffers.
    std::vector<POINT> grid_, secondGrid_;
    int gridPointCount_ = 0, secondGridPointCount_ = 0;
    std::vector<POINT> gridTextPositions_;
    std::vector<std::string> gridTexts_;

    int32_t displayState_ = 0;
    uint8_t channelTableDirty_ = 0;
    // The tag under which this mode saves user frequencies (0 "NN" unless a mode sets it).
    uint8_t presetCategory_ = 0;
    FrequencyChannelTable channelTable_;
};
