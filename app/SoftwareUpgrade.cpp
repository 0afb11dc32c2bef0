// The "Software upgrade" item of the More menu: the newest acceptable update file on any
// drive replaces the program and its DSP image, and the program starts anew.
#include <string>

#include "app/CVKAHXTDlg.h"
#include "app/MoreBTN_MenuDlg.h"
#include "app/UpdateFile.h"
#include "core/InstrumentVariant.h"
#include "resources/StringTable.h"
#include "ui/ShowMessage.h"

void MoreBTN_MenuDlg::OnUpdateProgram()
{
    const uint8_t variant = m_mainWindow ? m_mainWindow->Variant() : uint8_t(InstrumentVariant::kVka);
    const std::optional<UpgradeFiles> files = UpgradeFilesFor(variant);
    if (!files)
        return; // this instrument has no upgrade
    std::string message;
    std::FILE* update = FindUpdateImage(*files, message);
    if (update == nullptr) {
        ShowMessage(message);
        return;
    }
    if (variant == InstrumentVariant::kVka)
        UpdateVkaProgram(update);
    else
        UpdateHxtProgram(update);
}

void MoreBTN_MenuDlg::UpdateVkaProgram(std::FILE* update) { UpdateProgram(InstrumentVariant::kVka, update); }

void MoreBTN_MenuDlg::UpdateHxtProgram(std::FILE* update) { UpdateProgram(InstrumentVariant::kHxt, update); }

void MoreBTN_MenuDlg::UpdateProgram(uint8_t variant, std::FILE* update)
{
    const UpgradeFiles files = *UpgradeFilesFor(variant);
    std::string message;
    // The new files are written beside the installed ones first and only then take
    // their names, so that a failure at any point leaves the installed ones as they were.
    if (WriteProgramFile(files, update, message) != 0 || !InstallStagedFiles(files, message)) {
        ShowMessage(message);
        return;
    }
    if (m_mainWindow)
        m_mainWindow->CloseForRelaunch(files.restartCode);
}
