// The More menu's instrument-wide items: battery and temperature queries, the colour
// scheme, the trace colour, the language switch and the advanced configuration with its
// factory and calibration lists. The menu has closed when these run; each queries or
// sets one thing on the instrument with one command, or changes the display.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/CVKAHXTDlg.h"
#include "app/DspAddressEditor.h"
#include "app/L3BootStatus.h"
#include "app/MoreBTN_MenuDlg.h"
#include "app/TimeTexts.h"
#include "core/CommandCode.h"
#include "core/DeviceInfoBlock.h"
#include "core/DisplayState.h"
#include "core/DspCommandPacket.h"
#include "core/GlobalSettings.h"
#include "core/InstrumentVariant.h"
#include "core/KeyEntryDialogs.h"
#include "core/TextFormat.h"
#include "core/WindowMessages.h"
#include "platform/ByteOrder.h"
#include "resources/StringTable.h"
#include "resources/UiGlobals.h"
#include "ui/Multi_Entry_Dlg.h"
#include "ui/ShowMessage.h"

namespace {
using Field = DspCommandPacket::ByteField;

// Text id of the title shared by the battery, advanced and calibration lists.
constexpr int kSelectAnAction = 3135;
// GUI types from this value up change the first advanced item's text and disable the DSP address
// item.
constexpr int kEmbeddedGuiType = 400;

// Packet bytes the items fill beside the argument.
constexpr size_t kPowerOffSecondsByte = 124;
constexpr size_t kBatteryAddressByte = 125;
constexpr size_t kBatteryCommandByte = 126;
constexpr size_t kSpiClockByte = 127;
// The calibration command writes the packed date as 4 bytes here. The sweep fields below it take 2
// bytes each for start, stop and dwell, and 4 bytes for the step.
constexpr size_t kPackedDateWord = 104;
constexpr size_t kSpanChoiceByte = 108;
constexpr size_t kSweepStartMhz = 112;
constexpr size_t kSweepStopMhz = 114;
constexpr size_t kSweepDwellMs = 116;
constexpr size_t kSweepStepKhz = 120;
// This one is only read: it is checked before amplitude and DC-offset calibration.
constexpr size_t kSpectrumSetupWord0 = 24;

// Fields read from the settings echo through m_echo.Get. kCompassOn also supplies the argument of
// the compass toggle.
constexpr SettingsField kPostAttenuationFirst{0, 25, 1};
constexpr SettingsField kCalibrationState{0, 27, 4};
constexpr SettingsField kCompassOn{4, 17, 1};

// Compass board commands: the unequip word, then equipping with 4, 6, 8 and 16 antennas.
constexpr uint32_t kUnequipCompass = 0xDFAF0000u;
// Indexed by the factory list's choice minus 2, so the order must match the four equip texts added
// there.
constexpr uint32_t kEquipCompass[4] = {0xCEFF5957u, 0xDDAB3489u, 0xCFEB9103u, 0xEDBE3923u};

std::string Text(int id) { return LoadUiString(id); }

// The string-table text is the printf format. b is passed even when the format uses only one
// value. Output longer than 159 characters is cut off.
std::string FormatUnsigned(const std::string& format, unsigned a, unsigned b = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, format.c_str(), a, b);
    return text;
}

uint8_t InfoByte(const DeviceInfoBlock& info, size_t offset) { return info.bytes[offset]; }
} // namespace

// Turns a trace colour choice into the value kept in g_pixelTrace. Choice 1 gives 0 in the bright
// scheme and 32736 otherwise; any index above 1 gives 31.
uint16_t MoreBTN_MenuDlg::PixelTraceColour(int traceColourIndex, bool bright)
{
    switch (traceColourIndex) {
    case 0: return 992;                 // green
    case 1: return bright ? 0 : 32736;  // black or yellow
    default: return 31;                 // blue
    }
}

// Offers nine readings. The chosen one goes out as a single battery query, with the packet's
// current argument and the register's device and command in bytes 125 and 126. For example, the
// third item sends device 11, command 9.
void MoreBTN_MenuDlg::OnBatteryState()
{
    // SMBus device and command of each reading: 0x0A the battery system manager, 0x0B
    // the battery.
    struct Register {
        int textId;
        uint8_t address, command;
    };
    static constexpr Register kRegisters[] = {
        {4508, 10, 1},  {4512, 10, 2},  {4516, 11, 9},  {4520, 11, 10}, {4524, 11, 15},
        {4528, 11, 16}, {4532, 11, 17}, {4536, 11, 24}, {4540, 11, 25},
    };
    std::vector<std::string> items;
    for (const Register& r : kRegisters)
        items.push_back(Text(r.textId));
    const auto choice = KeyEntry::Choose(Text(kSelectAnAction), items);
    if (!choice)
        return;
    // Items were built from kRegisters in the same order, so the choice indexes it directly.
    const Register& r = kRegisters[*choice];
    m_packet->QueueCommandWithFields(CommandCode::kBatteryQuery, m_packet->Argument(),
                                     {{kBatteryAddressByte, r.address}, {kBatteryCommandByte, r.command}});
}

void MoreBTN_MenuDlg::OnReadTemperature()
{
    m_packet->QueueCommand(CommandCode::kTemperatureOrPort, m_packet->Argument());
}

// Needs the main window. It toggles the scheme, clears g_colorSchemeSwapped, and repaints the
// graph so the new colours show.
void MoreBTN_MenuDlg::OnToggleColorScheme()
{
    if (!m_mainWindow)
        return;
    m_mainWindow->ToggleColorScheme(); // the pixel colours with it
    g_colorSchemeSwapped = 0;
    m_mainWindow->InvalidateGraph(true);
}

void MoreBTN_MenuDlg::OnTraceColor()
{
    if (!m_mainWindow)
        return;
    // The scheme is read first because the texts of items 1 and 2 and the pixel value all depend
    // on it; bright means scheme 1.
    const bool bright = m_mainWindow->ColorScheme() == 1;
    const std::vector<std::string> items = {Text(4548), Text(bright ? 4552 : 4560), Text(bright ? 4556 : 4564)};
    const auto choice = KeyEntry::Choose(Text(4544), items, nullptr, m_mainWindow->TraceColorIndex());
    if (!choice)
        return;
    m_mainWindow->SetTraceColorIndex(*choice);
    // The same bright value picks both the texts and the pixel, so the name shown and the colour
    // drawn agree.
    g_pixelTrace = PixelTraceColour(*choice, bright);
    m_mainWindow->InvalidateGraph(true);
}

void MoreBTN_MenuDlg::OnToggleLanguage()
{
    // The run's own word on the status key changes with the language; a text that came
    // from the instrument stays as it came.
    const std::string running = Text(4800), paused = Text(4796);
    // XOR flips 0 and 1. The language changes even when there is no main window.
    g_uiLanguage ^= 1;
    if (!m_mainWindow)
        return;
    const std::string shown = m_mainWindow->StatusText();
    if (shown == running || shown == paused)
        m_mainWindow->SetStatusText(Text(shown == running ? 4800 : 4796));
    m_mainWindow->PostWindowMessage(WindowMessage::MSG_RELAYOUT);
}

void MoreBTN_MenuDlg::OnAdvancedConfig()
{
    // Entry values are positions in items, so the two lists must stay in the same order.
    enum Entry { kGuiType, kIpAddress, kSpiClock, kPowerOff, kL3Boot, kHostPause, kAttenuation, kCompass,
                 kFactory, kCalibration };
    const DeviceInfoBlock info = g_deviceInfo.Get();
    // Without a main window the defaults are the VKA variant and GUI type 300, which is below
    // kEmbeddedGuiType.
    const uint8_t variant = m_mainWindow ? m_mainWindow->Variant() : uint8_t(InstrumentVariant::kVka);
    const int guiType = m_mainWindow ? m_mainWindow->GuiType() : 300;
    const bool factory = g_factoryMode != 0;
    std::string l3Text;
    // The returned state both enables the item and picks the on or off command.
    const int l3State = GetL3BootStatusText(l3Text);

    std::vector<std::string> items = {
        Text(guiType >= kEmbeddedGuiType ? 4568 : 4572),
        Text(4576),
        Text(4580),
        Text(4584),
        l3Text,
        FormatUnsigned(Text(4588), m_mainWindow ? m_mainWindow->HostPause() : 0),
        Text(m_echo.Get(kPostAttenuationFirst) ? 4592 : 4596),
        Text(m_echo.Get(kCompassOn) ? 4600 : 4604),
        Text(4608),
        Text(4612),
    };
    // HXT keeps entries 0 to 5 only. The later enabling steps check the size for this reason.
    if (variant == InstrumentVariant::kHxt)
        items.resize(6);
    KeyEntry::EnabledItems enabled = KeyEntry::EnableAll(int(items.size()));
    KeyEntry::SetEnabled(enabled, kGuiType, false); // the build's type is fixed at start-up
    KeyEntry::SetEnabled(enabled, kIpAddress, guiType < kEmbeddedGuiType);
    for (int e : {kSpiClock, kPowerOff, kHostPause, kAttenuation, kFactory, kCalibration})
        if (e < int(items.size()))
            KeyEntry::SetEnabled(enabled, e, factory);
    KeyEntry::SetEnabled(enabled, kL3Boot, l3State != L3BootState::kUnavailable);
    if (items.size() > kCompass)
        KeyEntry::SetEnabled(enabled, kCompass, InfoByte(info, DeviceInfoBlock::kCompassBoardOffset) != 0);

    const auto choice = KeyEntry::Choose(Text(kSelectAnAction), items, &enabled);
    if (!choice)
        return;
    switch (*choice) {
    case kIpAddress:
        if (m_mainWindow)
            m_mainWindow->EditDspAddress();
        break;
    case kSpiClock:
        // Limited to 1 to 5 MHz and seeded from the device info. The argument also comes from the
        // device info, not from the packet.
        if (const auto mhz = KeyEntry::EnterUnsigned(Text(4616), 1, 5, InfoByte(info, DeviceInfoBlock::kSpiClockMhzOffset)))
            m_packet->QueueCommandWithFields(CommandCode::kSpiClock, InfoByte(info, DeviceInfoBlock::kSpiArgumentOffset),
                                             {{kSpiClockByte, uint8_t(*mhz)}});
        break;
    case kPowerOff:
        // The range 0 to 255 matches the single packet byte it is written into.
        if (const auto seconds =
                KeyEntry::EnterUnsigned(Text(4620), 0, 255, InfoByte(info, DeviceInfoBlock::kSbcPowerOffSecondsOffset)))
            m_packet->QueueCommandWithFields(CommandCode::kPowerOff, m_packet->Argument(),
                                             {{kPowerOffSecondsByte, uint8_t(*seconds)}});
        break;
    case kL3Boot:
        // When the state is enabled, this sends off; any other state that can be selected sends
        // on.
        m_packet->QueueCommand(l3State == L3BootState::kEnabled ? CommandCode::kL3BootOff : CommandCode::kL3BootOn,
                               m_packet->Argument());
        break;
    case kHostPause:
        // Host pause only changes the main window's value, 0 to 10000; no command is sent.
        if (m_mainWindow)
            if (const auto ms = KeyEntry::EnterUnsigned(Text(4624), 0, 10000, m_mainWindow->HostPause()))
                m_mainWindow->SetHostPause(*ms);
        break;
    case kAttenuation: m_packet->QueueCommand(CommandCode::kAdvancedAction, m_packet->Argument()); break;
    // Flips the echoed value's lowest bit: 1 sends 0, and 0 sends 1.
    case kCompass: m_packet->QueueCommand(CommandCode::kCompass, m_echo.Get(kCompassOn) ^ 1u); break;
    case kFactory: OnFactoryMenu(); break;
    case kCalibration: OnCalibrationMenu(); break;
    // kGuiType is always disabled, so it ends up here.
    default: break;
    }
}

void MoreBTN_MenuDlg::OnFactoryMenu()
{
    const DeviceInfoBlock info = g_deviceInfo.Get();
    const uint8_t compass = InfoByte(info, DeviceInfoBlock::kCompassBoardOffset);
    const uint8_t interval = InfoByte(info, DeviceInfoBlock::kInterTraceIntervalOffset);
    std::vector<std::string> items = {
        Text(4628) + Text(InfoByte(info, DeviceInfoBlock::kReceiver40GHzOffset) ? 4632 : 4636),
        Text(4640) + FormatUnsigned(Text(4644), interval),
    };
    // Bit 0 of the compass byte tells whether a board is fitted. That picks between one unequip
    // item and four equip items.
    const bool equipped = (compass & 1) != 0;
    if (equipped)
        items.push_back(Text(4652) + FormatUnsigned(Text(4656), (compass >> 1) & 0x1F, compass >> 7));
    else
        for (int id : {4660, 4664, 4668, 4672})
            items.push_back(Text(id));
    const auto choice = KeyEntry::Choose(KeyEntry::MakeASelectionTitle(), items);
    if (!choice)
        return;
    if (*choice == 0) {
        m_packet->QueueCommand(CommandCode::kReceiver40GHz, m_packet->Argument());
    } else if (*choice == 1) {
        // The interval, 0 to 100, is sent as the command's argument.
        if (const auto ms = KeyEntry::EnterUnsigned(Text(4648), 0, 100, interval))
            m_packet->QueueCommand(CommandCode::kInterTraceInterval, *ms);
    } else {
        // Choices from 2 on: with a compass fitted there is only item 2, which unequips; otherwise
        // items 2 to 5 send kEquipCompass[0] to kEquipCompass[3].
        m_packet->QueueCommand(CommandCode::kCompass, equipped ? kUnequipCompass : kEquipCompass[*choice - 2]);
    }
}

void MoreBTN_MenuDlg::OnCalibrationMenu()
{
    if (m_packet->ModeId() != 0)
        return; // calibration and CW output belong to the real-time analyser
    // These positions match items. kFilter exists only when kind is non-zero.
    enum Entry { kOff, kManual, kToneGenerator, kIqProcess, kCwOn, kCwSweep, kAmplitude, kDcOffset, kFilter };
    const DeviceInfoBlock info = g_deviceInfo.Get();
    const uint8_t kind = InfoByte(info, DeviceInfoBlock::kCalibrationKindOffset);
    // Capped at 6 so the value passed with the list stays within its 8 or 9 items. For example, an
    // echo of 9 gives 6.
    const int state = int(std::min<uint32_t>(m_echo.Get(kCalibrationState), 6));
    std::vector<std::string> items = {Text(2750), Text(2755), Text(2760), Text(2765), Text(2770),
                                      Text(2775), Text(2810), Text(4500)};
    if (kind != 0)
        items.push_back(Text(4504));
    KeyEntry::EnabledItems enabled = KeyEntry::EnableAll(int(items.size()));
    // Item 0, off, stays enabled. The others are enabled only while state is 0, and with kind 3
    // the tone generator and CW-on stay disabled.
    for (int e = 1; e < int(items.size()); ++e)
        KeyEntry::SetEnabled(enabled, e, state == 0 && !(kind == 3 && (e == kToneGenerator || e == kCwOn)));
    const auto choice = KeyEntry::Choose(Text(kSelectAnAction), items, &enabled, state);
    if (!choice)
        return;
    const int entry = *choice;

    if (entry == kAmplitude || entry == kDcOffset) {
        // These calibrations need the analyser in its 50 MHz zero-IF set-up.
        const uint32_t setup = m_packet->U32(kSpectrumSetupWord0);
        // The low 4 bits must be 1 and the top 4 bits must be 4. For example, 0x40000001 passes,
        // while 0x40000002 posts the warning and sends nothing.
        if ((setup & 0xF) != 1 || (setup >> 28) != 4) {
            if (m_mainWindow)
                m_mainWindow->PostWindowMessage(WindowMessage::MSG_CAL_PRESET_WARNING);
            return;
        }
    }
    std::vector<Field> fields;
    // Added first, so every calibration command below carries the date.
    DspCommandPacket::AddField(fields, kPackedDateWord, GetPackedDate(), 4);
    if (entry == kDcOffset || entry == kFilter) {
        if (!AskYesNo(Text(entry == kDcOffset ? 4676 : 4680), m_mainWindow))
            return;
        // After confirmation, DC offset sends kCalibration and filter sends kCalibrationStep, both
        // with the packet's own argument rather than the entry.
        m_packet->QueueCommandWithFields(entry == kDcOffset ? CommandCode::kCalibration : CommandCode::kCalibrationStep,
                                         m_packet->Argument(), std::move(fields));
        if (entry == kDcOffset && m_mainWindow)
            m_mainWindow->RestKeysForCalibration();
        return;
    }
    if (entry == kCwSweep) {
        int32_t values[4] = {800, 1000, 1000, 500};
        int32_t minima[4] = {info.LowestFrequencyMhz(), info.LowestFrequencyMhz(), 1, 1};
        int32_t maxima[4] = {info.HighestFrequencyMhz(), info.HighestFrequencyMhz(), 10000, 1000};
        for (int i : {0, 1})
            values[i] = std::clamp(values[i], minima[i], std::max(minima[i], maxima[i]));
        const std::string labels[4] = {"F0", "F1", "dF", "dT"};
        const std::string units[4] = {"MHz", "MHz", "kHz", "ms"};
        Multi_Entry_Dlg dialog(m_mainWindow);
        dialog.m_count = 4;
        // The dialog gets pointers to these local arrays, which must outlive DoModal. values is
        // read back after OK.
        dialog.m_values = values;
        dialog.m_minima = minima;
        dialog.m_maxima = maxima;
        dialog.m_labels = labels;
        dialog.m_units = units;
        if (dialog.DoModal() != IDOK)
            return;
        // Written in field order, not offset order. The offsets and widths keep them apart.
        DspCommandPacket::AddField(fields, kSweepStartMhz, uint32_t(values[0]), 2);
        DspCommandPacket::AddField(fields, kSweepStopMhz, uint32_t(values[1]), 2);
        DspCommandPacket::AddField(fields, kSweepStepKhz, uint32_t(values[2]), 4);
        DspCommandPacket::AddField(fields, kSweepDwellMs, uint32_t(values[3]), 2);
    }
    if (entry == kIqProcess) {
        std::vector<std::string> spans;
        // Each item names the span of the index sent, kHz entries included.
        for (size_t i = 0; i < DeviceInfoBlock::kSpanTableEntries; ++i) {
            const uint32_t kHz = info.SpanKhz(i);
            // The span table ends at its first zero entry, so the index sent in byte 108 is a
            // position in the table.
            if (kHz == 0)
                break;
            spans.push_back(FormatSpanKhz(kHz));
        }
        // An empty table sends nothing.
        if (spans.empty())
            return;
        const auto span = KeyEntry::Choose(Text(kSelectAnAction), spans);
        if (!span)
            return;
        fields.push_back({kSpanChoiceByte, uint8_t(*span)});
    }
    // The entry travels in the argument: the lowest codes are the link's own and would
    // never be sent.
    m_packet->QueueCommandWithFields(CommandCode::kCalibrationEntry, uint32_t(entry), std::move(fields));
    // Only off and CW-on change the main window's CW flag. The other entries leave it as it was.
    if (m_mainWindow && (entry == kOff || entry == kCwOn))
        m_mainWindow->SetCwOutputOn(entry == kCwOn);
}
