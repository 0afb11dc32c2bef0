#pragma once
// The modal "More" menu of key 113: the instrument-wide tasks (software upgrade, files,
// reference clock, battery, colours, temperature, trace colour, advanced configuration,
// language). Each item closes the menu and does its task; the opener reads the result
// word afterwards.
#include <cstdint>
#include <cstdio>

#include "app/ClockAndTime.h"
#include "core/CommonSettingsBlock.h"
#include "platform/Clock.h"
#include "platform/gui/Dialog.h"
#include "ui/ColorButton.h"

class CVKAHXTDlg;
class DspCommandPacket;

namespace MoreMenuItem {
inline constexpr int kSoftwareUpgrade = 206;
inline constexpr int kFileManager = 207;
inline constexpr int kClockAndTime = 208;
inline constexpr int kBatteryState = 209;
inline constexpr int kColorScheme = 211;
inline constexpr int kReadTemperature = 212;
inline constexpr int kTraceColor = 213;
inline constexpr int kAdvancedConfig = 214;
inline constexpr int kLanguage = 215;
} // namespace MoreMenuItem

class MoreBTN_MenuDlg : public CDialog {
public:
    static constexpr int kItems = 9;
    static constexpr int kItemIds[kItems] = {206, 207, 208, 209, 211, 212, 213, 214, 215};

    MoreBTN_MenuDlg(CVKAHXTDlg* mainWindow, DspCommandPacket* packet, const CommonSettingsBlock& echo);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(int controlId) override;

    // Whether the instrument and the build allow the item: battery only on the embedded
    // build; no advanced configuration in the RF analyser's wide-span, channel-scanner,
    // direction-finding and recording modes; no clock or temperature on the ultrasonic
    // variant.
    static bool ItemAllowed(int controlId, uint8_t variant, int guiType, uint8_t modeId);
    // Whether this program carries out the item's task.
    static bool ItemAvailable(int controlId);

    // "Software upgrade": the newest acceptable update file on any drive replaces the
    // program and its DSP image; the program then starts anew.
    void OnUpdateProgram();
    void UpdateVkaProgram(std::FILE* update);
    void UpdateHxtProgram(std::FILE* update);
    // "Export/Manage Files": copies, deletes or decodes stored files on a worker thread.
    void OnFileManager();

    // "Ref-clock or GNSS setup": the reference choice, and before GNSS the UTC time (which
    // may set the host's clock and zone) and the stored position.
    void OnClockAndTime();
    // Asks whether the host's UTC time is right; Yes fills the record as valid. True when
    // the question was answered (Yes or No); `shown` gets the time asked about.
    bool ConfirmUtcTime(GnssTimeRecord& record, SYSTEMTIME& shown);
    // The operator enters the UTC time and zone; changed values set the host's clock and
    // zone. The record is valid only when the date exists and everything changed was set.
    void EnterSystemTime(GnssTimeRecord& record, const SYSTEMTIME& shown);
    // Asks whether the receiver may start from its stored position; true when answered.
    bool CheckPriorGpsPosition(GnssTimeRecord& record);

    // The instrument-wide items, run once the menu has closed.
    void OnBatteryState();
    void OnToggleColorScheme();
    void OnReadTemperature();
    void OnTraceColor();
    void OnAdvancedConfig();
    void OnToggleLanguage();
    void OnFactoryMenu();
    void OnCalibrationMenu();
    // The RGB555 trace colour of the pixel-image modes for a trace-colour index.
    static uint16_t PixelTraceColour(int traceColourIndex, bool bright);
    // Runs the item picked before the menu closed, if any.
    void RunChosenItem();

private:
    void UpdateProgram(uint8_t variant, std::FILE* update);

public:
    int m_result = 0;
    int m_chosenItem = 0; // the item key pressed, 0 for none
    DspCommandPacket* m_packet;
    CVKAHXTDlg* m_mainWindow;
    CommonSettingsBlock m_echo;
    CColorButton m_keys[kItems];
    CColorButton m_cancel;
};

// Opens the menu for the window and returns its result word.
int RunMoreBTN_Menu(CVKAHXTDlg* mainWindow, DspCommandPacket& packet);
