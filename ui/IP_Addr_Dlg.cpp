/*
 * Edits three addresses packed in 32-bit words, plus a server-contact setting, through a grid of
 * keys. The constructor unpacks each word into byte cells, and OnInitDialog labels the keys and
 * fits the dialog. OnCommand edits a byte through the integer keypad or toggles the contact
 * setting. Only OK writes the cells and the setting back through the caller's pointers, when those
 * pointers are non-null.
 */
#include "ui/IP_Addr_Dlg.h"

#include <algorithm>
#include <string>

#include "resources/DialogTemplates.h"
#include "resources/StringTable.h"
#include "ui/DialogFit.h"
#include "ui/Display_Dlg.h"
#include "ui/IntegerKeypad.h"
#include "ui/UiFonts.h"

namespace {

// The 15 cells form three rows of five. Cells 0, 5 and 10 hold the row labels, and the four after
// each hold that address's bytes.
bool IsLabelCell(int cell) { return cell % 5 == 0; }

} // namespace

IP_Addr_Dlg::IP_Addr_Dlg(uint32_t* addresses, uint8_t* serverContact, CWnd* parent)
    : CDialog(LayoutTemplate(kIpDesktopTemplate), parent),
      m_result(addresses),
      m_serverContact(serverContact),
      m_serverContactShown(serverContact ? *serverContact : 0)
{
    if (!addresses)
        return;
    // Byte b of a word goes to cell row*5+1+b, lowest byte first: 0x04030201 in row 1 fills cells
    // 6 to 9 with 1, 2, 3, 4. With null addresses the cells keep their initial values.
    for (int row = 0; row < 3; ++row)
        for (int b = 0; b < 4; ++b)
            m_cells[row * 5 + 1 + b] = int32_t((addresses[row] >> (8 * b)) & 0xFF);
}

void IP_Addr_Dlg::DoDataExchange(CDataExchange* dx)
{
    // Keys 0 to 15 follow the control ids from kIpFirstKeyId in order, so a key's index is its
    // cell number. Keys 16 and 17 are OK and Cancel.
    for (int i = 0; i < 16; ++i)
        DDX_Control(dx, kIpFirstKeyId + i, m_keys[i]);
    DDX_Control(dx, IDOK, m_keys[16]);
    DDX_Control(dx, IDCANCEL, m_keys[17]);
    for (CColorButton& key : m_keys)
        ApplyStandardKeyColours(key, kKeyFaceYellow);
}

BOOL IP_Addr_Dlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    for (CColorButton& key : m_keys)
        key.SetFont(&g_uiFonts[0]);
    const int labels[] = {StringId::InstrumentIpAddress, StringId::GatewayIpAddress, StringId::ServerIpAddress};
    for (int row = 0; row < 3; ++row) {
        m_keys[row * 5].SetWindowText(LoadUiString(labels[row]));
        m_keys[row * 5].EnableWindow(false);
    }
    for (int cell = 0; cell < 15; ++cell)
        if (!IsLabelCell(cell))
            ShowByte(cell);
    m_keys[16].SetWindowText(LoadUiString(StringId::Ok));
    m_keys[17].SetWindowText(LoadUiString(StringId::Cancel));
    SetWindowText(LoadUiString(StringId::EnterIpAddresses));
    ShowServerContact();
    FitDialogToScreen(*this);
    return true;
}

void IP_Addr_Dlg::ShowByte(int cell) { m_keys[cell].SetWindowText(std::to_string(uint32_t(m_cells[cell]))); }

void IP_Addr_Dlg::ShowServerContact()
{
    const bool enabled = m_serverContactShown == kServerContactEnabled;
    m_keys[kIpServerContactId - kIpFirstKeyId].SetWindowText(
        LoadUiString(enabled ? StringId::ServerContactEnabled : StringId::ServerContactDisabled));
    // The instrument's last byte stays editable either way.
    for (int cell = 1; cell < 15; ++cell)
        if (!IsLabelCell(cell) && cell != 4)
            m_keys[cell].EnableWindow(enabled);
}

uint32_t IP_Addr_Dlg::PackRow(int row) const
{
    uint32_t address = 0;
    for (int b = 0; b < 4; ++b)
        address |= (uint32_t(m_cells[row * 5 + 1 + b]) & 0xFF) << (8 * b);
    return address;
}

BOOL IP_Addr_Dlg::OnCommand(int controlId)
{
    const int cell = controlId - kIpFirstKeyId;
    if (cell >= 0 && cell < 15 && !IsLabelCell(cell)) {
        IntegerKeypadRequest request;
        request.kind = 1;
        request.title = LoadUiString(StringId::IpByte);
        request.minimum = 0;
        request.maximum = 255;
        request.start = m_cells[cell];
        request.parent = this;
        int64_t value = m_cells[cell];
        if (RunIntegerKeypad(request, &value) == IDOK) {
            // The keypad is given the 0 to 255 range, and the value is clamped again before it is
            // stored. If the keypad does not return IDOK, the cell keeps its old value.
            m_cells[cell] = int32_t(std::clamp<int64_t>(value, 0, 255));
            ShowByte(cell);
        }
        return true;
    }
    if (controlId == kIpServerContactId) {
        // The toggle changes only the shown setting; it reaches the caller only on OK.
        m_serverContactShown = m_serverContactShown == kServerContactEnabled ? 0 : kServerContactEnabled;
        ShowServerContact();
        return true;
    }
    if (controlId == IDOK) {
        if (m_result)
            for (int row = 0; row < 3; ++row)
                m_result[row] = PackRow(row);
        if (m_serverContact)
            *m_serverContact = m_serverContactShown;
        EndDialog(IDOK);
        return true;
    }
    return CDialog::OnCommand(controlId);
}

HBRUSH IP_Addr_Dlg::OnCtlColor(CDC* dc, CWnd* window, UINT ctlColor) { return WhiteTextOnCtlColor(dc, window, ctlColor); }
