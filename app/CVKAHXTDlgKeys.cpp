// The main window's soft keys: keys 107..119 belong to the mode, key 120 opens the mode
// menu of the instrument variant; the ADC clock menu hangs off the RF analyser's menu.
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "app/ModeCatalog.h"
#include "core/CommandCode.h"
#include "core/DeviceInfoBlock.h"
#include "core/DisplayState.h"
#include "core/InstrumentVariant.h"
#include "core/TestBase.h"
#include "platform/ByteOrder.h"
#include "resources/StringTable.h"
#include "ui/Multi_SelectionDlg.h"

namespace {
constexpr int kModeKey = 120;
constexpr int kSelectAnAction = 3135;
constexpr int kCloseTheGui = 2590;
constexpr int kEmbeddedGuiType = 400;

// The RF analyser's menu: sixteen modes, then its own actions.
constexpr int kVkaModeItems = 16;
constexpr int kAdcClockItem = 16;
constexpr int kRelaunchItem = 17;
constexpr int kVkaCloseItem = 18;
constexpr int kAdcClockText = 2614;
constexpr int kRelaunchText = 2585;
// The enabled items as three words of the device information, item i at bit i % 16 of
// word i / 16.
constexpr size_t kVkaMenuMaskOffset = 0x1A;
constexpr int kVkaMenuMaskWords = 3;
// In narrow-band operation only these items stay: the analyser, the cellular analysers,
// the channel scanners and the ADC clock menu.
constexpr uint16_t kNarrowBandMask[kVkaMenuMaskWords] = {0x3701, 0x0001, 0};
constexpr uint16_t kAdcStateMask[kVkaMenuMaskWords] = {0, 0x0001, 0};
// While the DSP is looked for nothing can start or be sent: only the close is offered.
constexpr uint16_t kLookingForDspMask[kVkaMenuMaskWords] = {0, 1u << (kVkaCloseItem - 16), 0};

// The ultrasonic variant's menu: eight modes, item = ModeId.
constexpr int kHxtModeItems = 8;
constexpr size_t kHxtVersionOffset = 3;
constexpr uint8_t kFirstHxtVersionWithMask = 22;
constexpr uint16_t kAlwaysOfferedHxtMode = 1u << 5;

// The ADC clock menu: item m queues the ADC clock command with m + 28.
constexpr int kAdcClockTexts[] = {2595, 2605, 2610, 2600};
constexpr int kAdcMenuItems = 4;
constexpr uint32_t kAdcClockArgumentBase = 28;
constexpr int kLoweredClockItem = 3;

// Settings word 3: the ADC runs in a state other than normal high-speed operation, and
// which (1, 2 continuous IQ; 0 lowered clock).
constexpr SettingsField kAdcStateActive{3, 31, 1};

int RunSelection(const std::vector<std::string>& items, const uint16_t* enabled, int templateId, int current)
{
    int choice = -1;
    Multi_SelectionDlg dialog(int(items.size()), items.data(), &choice, LoadUiString(kSelectAnAction), nullptr,
                              enabled, templateId, 0, current >= 0 ? -(current + 1) : 0);
    if (dialog.DoModal() != IDOK || choice < 0 || choice >= int(items.size()))
        return -1;
    const bool allowed = enabled == nullptr || (enabled[choice / 16] >> (choice % 16)) & 1;
    return allowed ? choice : -1;
}
} // namespace

void CVKAHXTDlg::OnSoftKey(int keyId)
{
    if (keyId != kModeKey) {
        DispatchSoftKey(keyId);
        return;
    }
    if (variant_ == InstrumentVariant::kHxt)
        SelectHxtMode();
    else if (variant_ == InstrumentVariant::kVka)
        SelectVkaMode();
}

void CVKAHXTDlg::DispatchSoftKey(int keyId)
{
    if (mode_ == nullptr)
        return;
    std::string caption;
    int result = 0;
    switch (keyId) {
    case 107: result = mode_->OnSoftKey1(caption); break;
    case 108: result = mode_->OnSoftKey2(caption); break;
    case 109: result = mode_->OnSoftKey3(caption); break;
    case 110: result = mode_->OnSoftKey4(caption); break;
    case 111: result = mode_->OnSoftKey5(caption); break;
    case 112: result = mode_->OnSoftKey6(caption); break;
    case 113: result = mode_->OnSoftKey7(caption); break;
    case 114: result = mode_->OnSoftKey8(caption); break;
    case 115: result = mode_->OnSoftKey9(caption); break;
    case 116: result = mode_->OnSoftKey10(caption); break;
    case 117: result = mode_->OnSoftKey11(caption); break;
    case 118: result = mode_->OnSoftKey12(caption); break;
    case 119: result = mode_->OnSoftKey13(caption); break;
    default: return;
    }
    if (result == 3) {
        StopMeasurement(StopReason::kRestartSameMode);
    } else if (result == 2) {
        g_redrawRequest = kRedrawAfterSettings;
        InvalidateGraph(false);
    }
    if (!caption.empty())
        Key(keyId).SetWindowText(caption);
}

void CVKAHXTDlg::SelectVkaMode()
{
    const bool embedded = guiType_ >= kEmbeddedGuiType;
    std::vector<std::string> items;
    uint16_t enabled[kVkaMenuMaskWords];
    const DeviceInfoBlock info = g_deviceInfo.Get();
    for (int w = 0; w < kVkaMenuMaskWords; ++w)
        enabled[w] = ReadU16(&info.bytes[kVkaMenuMaskOffset + 2 * size_t(w)]);
    if (lookingForDsp_)
        std::copy(std::begin(kLookingForDspMask), std::end(kLookingForDspMask), enabled);
    else if (g_adcClockMode.load() != 0)
        std::copy(std::begin(kAdcStateMask), std::end(kAdcStateMask), enabled);
    else if (kAdcStateActive.Extract(Echo().w[3]) != 0)
        std::copy(std::begin(kNarrowBandMask), std::end(kNarrowBandMask), enabled);
    for (int id = 0; id < kVkaModeItems; ++id) {
        const ModeCatalogEntry entry = LookUpMode(variant_, uint8_t(id));
        items.push_back(LoadUiString(entry.menuTextId));
        // A mode this program does not hold cannot be chosen.
        if (!entry.available)
            enabled[0] = uint16_t(enabled[0] & ~(1u << id));
    }
    items.push_back(LoadUiString(kAdcClockText));
    items.push_back(LoadUiString(kRelaunchText));
    if (embedded)
        items.push_back(LoadUiString(kCloseTheGui));

    const int current = packet_.ModeId();
    const int choice = RunSelection(items, enabled, kSelection20Keys, current);
    if (choice < 0)
        return;
    if (choice == kVkaCloseItem) {
        OnCancel();
    } else if (choice == kAdcClockItem) {
        SelectAdcClockAction();
    } else if (choice == kRelaunchItem) {
        if (FileJobRefusesClose())
            return;
        CloseForRelaunch(RestartCode::kRelaunchVka);
    } else if (choice != current) {
        SwitchModeAsPicked(uint8_t(choice));
    }
}

void CVKAHXTDlg::SwitchModeAsPicked(uint8_t mode)
{
    modeNumber_ = mode;
    if (idle_)
        SwitchMode(false);
    else if (!bootUnderWay_)
        StopMeasurement(StopReason::kSwitchMode);
    // else: no run to stop yet; the boot's run starts the mode picked once the DSP answers.
}

void CVKAHXTDlg::SelectHxtMode()
{
    std::vector<std::string> items;
    for (int id = 0; id < kHxtModeItems; ++id)
        items.push_back(LoadUiString(LookUpMode(variant_, uint8_t(id)).menuTextId));
    if (guiType_ >= kEmbeddedGuiType)
        items.push_back(LoadUiString(kCloseTheGui));
    const DeviceInfoBlock info = g_deviceInfo.Get();
    uint16_t enabled = 0xFFFF;
    if (info.bytes[kHxtVersionOffset] >= kFirstHxtVersionWithMask)
        enabled = uint16_t(ReadU16(&info.bytes[kVkaMenuMaskOffset]) | kAlwaysOfferedHxtMode);
    for (int id = 0; id < kHxtModeItems; ++id)
        if (!LookUpMode(variant_, uint8_t(id)).available)
            enabled = uint16_t(enabled & ~(1u << id));
    if (lookingForDsp_)
        enabled = uint16_t(1u << kHxtModeItems); // only the close, as in the analyser's menu

    const int current = packet_.ModeId();
    const int choice = RunSelection(items, &enabled, kSelection10Keys, current);
    if (choice < 0)
        return;
    if (choice == kHxtModeItems) {
        OnCancel();
    } else if (choice != current) {
        SwitchModeAsPicked(uint8_t(choice));
    }
}

void CVKAHXTDlg::SelectAdcClockAction()
{
    // The current state cannot be chosen again.
    const uint32_t w3 = Echo().w[3];
    int current = 0;
    if (kAdcStateActive.Extract(w3) != 0) {
        const int state = int(Settings::kAdcState.Extract(w3));
        current = state != 0 ? state : kLoweredClockItem;
    }
    std::vector<std::string> items;
    for (int id : kAdcClockTexts)
        items.push_back(LoadUiString(id));
    const uint16_t enabled = uint16_t(((1u << kAdcMenuItems) - 1) & ~(1u << current));
    const int choice = RunSelection(items, &enabled, kSelection10Keys, -1);
    if (choice >= 0)
        packet_.QueueCommand(CommandCode::kAdcClock, kAdcClockArgumentBase + uint32_t(choice));
}
