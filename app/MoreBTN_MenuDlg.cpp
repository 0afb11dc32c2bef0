/*
 * Builds the More menu's nine keys from kItemIds, enabling each only where ItemAllowed and
 * ItemAvailable both pass, and hides the template's unused keys. Pressing an item only records its
 * id and closes the dialog. RunMoreBTN_Menu then calls RunChosenItem after DoModal returns; it
 * clears the id and dispatches to that item's handler, and m_result is returned last.
 */
#include "app/MoreBTN_MenuDlg.h"

#include <utility>

#include "app/CVKAHXTDlg.h"
#include "core/DspCommandPacket.h"
#include "core/InstrumentVariant.h"
#include "resources/DialogTemplates.h"
#include "resources/StringTable.h"
#include "resources/UiGlobals.h"
#include "ui/DialogFit.h"
#include "ui/UiFonts.h"

namespace {
// The ten-key list layout that the selection lists use; its paging keys and its sixth
// key have no task here.
constexpr int kMenuTemplate = 205;
// Each is hidden in OnInitDialog; an id the template lacks gives a null GetDlgItem and is skipped.
constexpr int kUnusedKeys[] = {210, 2620, 2624};
constexpr int kSelectAnAction = 3135;
// A guiType at or above this counts as embedded; below it the battery item is disabled.
constexpr int kEmbeddedGuiType = 400;

// Maps an item's control id to its caption's string id; any other id gives 0.
int TextIdOf(int controlId)
{
    switch (controlId) {
    case MoreMenuItem::kSoftwareUpgrade: return 2628;
    case MoreMenuItem::kFileManager: return 2632;
    case MoreMenuItem::kClockAndTime: return 2636;
    case MoreMenuItem::kBatteryState: return 2640;
    case MoreMenuItem::kColorScheme: return 2648;
    case MoreMenuItem::kReadTemperature: return 2908;
    case MoreMenuItem::kTraceColor: return 2656;
    case MoreMenuItem::kAdvancedConfig: return 2660;
    case MoreMenuItem::kLanguage: return 2664;
    default: return 0;
    }
}
} // namespace

MoreBTN_MenuDlg::MoreBTN_MenuDlg(CVKAHXTDlg* mainWindow, DspCommandPacket* packet, const CommonSettingsBlock& echo)
    : CDialog(LayoutTemplate(kMenuTemplate), mainWindow), m_packet(packet), m_mainWindow(mainWindow), m_echo(echo)
{
}

void MoreBTN_MenuDlg::DoDataExchange(CDataExchange* dx)
{
    // Binds the keys in kItemIds order, so m_keys[i] always belongs to kItemIds[i].
    for (int i = 0; i < kItems; ++i)
        DDX_Control(dx, kItemIds[i], m_keys[i]);
    DDX_Control(dx, IDCANCEL, m_cancel);
}

bool MoreBTN_MenuDlg::ItemAllowed(int controlId, uint8_t variant, int guiType, uint8_t modeId)
{
    // Example: the fallback guiType 300, used without a main window, is below 400, so the battery
    // key is disabled.
    if (controlId == MoreMenuItem::kBatteryState && guiType < kEmbeddedGuiType)
        return false;
    if (variant == InstrumentVariant::kVka && controlId == MoreMenuItem::kAdvancedConfig &&
        (modeId == 1 || modeId == 12 || modeId == 14 || modeId == 15))
        return false;
    if (variant == InstrumentVariant::kHxt &&
        (controlId == MoreMenuItem::kClockAndTime || controlId == MoreMenuItem::kReadTemperature))
        return false;
    return true;
}

bool MoreBTN_MenuDlg::ItemAvailable(int controlId)
{
    switch (controlId) {
    case MoreMenuItem::kSoftwareUpgrade:
    case MoreMenuItem::kFileManager:
    case MoreMenuItem::kClockAndTime:
    case MoreMenuItem::kBatteryState:
    case MoreMenuItem::kColorScheme:
    case MoreMenuItem::kReadTemperature:
    case MoreMenuItem::kTraceColor:
    case MoreMenuItem::kAdvancedConfig:
    case MoreMenuItem::kLanguage: return true;
    default: return false;
    }
}

BOOL MoreBTN_MenuDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(LoadUiString(kSelectAnAction));
    // Only the low bit is used, giving font index 0 or 1.
    const int language = g_uiLanguage & 1;
    // Without a main window the defaults are the VKA variant, guiType 300 and mode 0; without a
    // packet the mode is 0.
    const uint8_t variant = m_mainWindow ? m_mainWindow->Variant() : uint8_t(InstrumentVariant::kVka);
    const int guiType = m_mainWindow ? m_mainWindow->GuiType() : 300;
    const uint8_t modeId = m_packet ? m_packet->ModeId() : 0;
    for (int i = 0; i < kItems; ++i) {
        const int id = kItemIds[i];
        ApplyStandardKeyColours(m_keys[i], kKeyFaceYellow);
        // The language key names the other language in that language, so it takes the
        // other language's font.
        m_keys[i].SetFont(&g_uiFonts[id == MoreMenuItem::kLanguage ? language ^ 1 : language]);
        m_keys[i].SetWindowText(LoadUiString(TextIdOf(id)));
        // A key is enabled only when both checks pass; ItemAvailable returns true for each of the
        // nine ids.
        m_keys[i].EnableWindow(ItemAllowed(id, variant, guiType, modeId) && ItemAvailable(id));
    }
    ApplyStandardKeyColours(m_cancel, kKeyFaceCyan);
    // Cancel uses font 0 whatever the language.
    m_cancel.SetFont(&g_uiFonts[0]);
    m_cancel.SetWindowText(LoadUiString(StringId::Cancel));
    for (int id : kUnusedKeys)
        if (CWnd* key = GetDlgItem(id))
            key->ShowWindow(SW_HIDE);
    FitDialogToScreen(*this);
    return true;
}

BOOL MoreBTN_MenuDlg::OnCommand(int controlId)
{
    // An item closes the menu first; its task runs when the menu has gone (the main
    // window has the keys again), so that its own dialogs stand alone.
    switch (controlId) {
    case MoreMenuItem::kSoftwareUpgrade:
    case MoreMenuItem::kFileManager:
    case MoreMenuItem::kClockAndTime:
    case MoreMenuItem::kBatteryState:
    case MoreMenuItem::kColorScheme:
    case MoreMenuItem::kReadTemperature:
    case MoreMenuItem::kTraceColor:
    case MoreMenuItem::kAdvancedConfig:
    case MoreMenuItem::kLanguage:
        // The id is read by RunChosenItem after DoModal returns; EndDialog itself runs no task.
        m_chosenItem = controlId;
        EndDialog(IDOK);
        return true;
    // Any other id, IDCANCEL included, goes to the base class, and m_chosenItem stays 0, so
    // nothing runs afterwards.
    default: return CDialog::OnCommand(controlId);
    }
}

void MoreBTN_MenuDlg::RunChosenItem()
{
    // The id is reset to 0 before dispatch, so a second call runs nothing.
    switch (std::exchange(m_chosenItem, 0)) {
    case MoreMenuItem::kSoftwareUpgrade: OnUpdateProgram(); break;
    case MoreMenuItem::kFileManager: OnFileManager(); break;
    case MoreMenuItem::kClockAndTime: OnClockAndTime(); break;
    case MoreMenuItem::kBatteryState: OnBatteryState(); break;
    case MoreMenuItem::kColorScheme: OnToggleColorScheme(); break;
    case MoreMenuItem::kReadTemperature: OnReadTemperature(); break;
    case MoreMenuItem::kTraceColor: OnTraceColor(); break;
    case MoreMenuItem::kAdvancedConfig: OnAdvancedConfig(); break;
    case MoreMenuItem::kLanguage: OnToggleLanguage(); break;
    default: break;
    }
}

int RunMoreBTN_Menu(CVKAHXTDlg* mainWindow, DspCommandPacket& packet)
{
    // With no main window the menu gets a default-constructed settings block.
    MoreBTN_MenuDlg menu(mainWindow, &packet, mainWindow ? mainWindow->Echo() : CommonSettingsBlock{});
    menu.DoModal();
    menu.RunChosenItem();
    // The value stays 0 unless a handler sets it.
    return menu.m_result;
}
