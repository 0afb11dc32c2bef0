#pragma once
// Three IPv4 addresses (instrument, gateway, server) edited byte by byte on the touch
// screen, with the server-contact switch.
#include <cstdint>

#include "platform/gui/Dialog.h"
#include "ui/ColorButton.h"

constexpr int kIpDesktopTemplate = 320;
constexpr int kIpFirstKeyId = 206;     // label keys 206, 211, 216; byte keys between
constexpr int kIpServerContactId = 221;
constexpr uint8_t kServerContactEnabled = 0x9A;

class IP_Addr_Dlg : public CDialog {
public:
    // addresses: instrument, gateway, server, each with the first octet in the lowest
    // byte. The addresses and the server-contact byte are shown at the start and
    // written back on OK only.
    IP_Addr_Dlg(uint32_t* addresses, uint8_t* serverContact, CWnd* parent);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(int controlId) override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT ctlColor) override;

    CColorButton m_keys[18]; // 206-221, OK, Cancel
    uint32_t* m_result;
    int32_t m_cells[15] = {}; // one per key 206-220; the label keys' cells hold nothing
    uint8_t* m_serverContact;
    uint8_t m_serverContactShown; // the switch as the operator set it

private:
    void ShowByte(int cell);
    void ShowServerContact();
    uint32_t PackRow(int row) const;
};
