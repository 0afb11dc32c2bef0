/*
 * Checks the dialog that edits three IPv4 addresses, each packed into a uint32_t with its first
 * octet in the lowest byte, together with a server-contact switch byte. The dialog shows each
 * octet on its own key. A key press asks the integer keypad runner for a new value, the shown
 * bytes are packed back into the caller's array only on OK, and the switch is written back on OK
 * only. Server contact is on when the byte is 0x9A. While it is off, only one byte key stays
 * enabled.
 */
#include "tests/ui/UiTestSupport.h"

#include <string>

#include "ui/IP_Addr_Dlg.h"

namespace {

class IpAddrTest : public UiTest {};

// 192.168.1.20, 192.168.1.1, 10.0.0.5 with the first octet in the lowest byte.
constexpr uint32_t Address(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a | b << 8 | c << 16 | d << 24; }

TEST_F(IpAddrTest, ShowsTheAddressesAndEnablesBytesByServerContact)
{
    // Runs once with server contact on (0x9A) and once with it off (0).
    for (uint8_t contact : {uint8_t(0x9A), uint8_t(0)}) {
        uint32_t addresses[3] = {Address(192, 168, 1, 20), Address(192, 168, 1, 1), Address(10, 0, 0, 5)};
        IP_Addr_Dlg dialog(addresses, &contact, nullptr);
        ScopedModalResponder responder([&](CDialog& d) {
            EXPECT_EQ(d.GetWindowText(), "Enter IP addresses");
            EXPECT_EQ(d.GetDlgItem(206)->GetWindowText(), "VKA IP addr:");
            EXPECT_EQ(d.GetDlgItem(211)->GetWindowText(), "Gatewap IP addr:");
            EXPECT_EQ(d.GetDlgItem(216)->GetWindowText(), "Server IP addr:");
            // Keys 207–210, 212–215 and 217–220 hold the octets of the three addresses in dotted
            // order. The label keys 206, 211 and 216 sit before each group.
            const char* bytes[] = {"192", "168", "1", "20", "192", "168", "1", "1", "10", "0", "0", "5"};
            const int byteKeys[] = {207, 208, 209, 210, 212, 213, 214, 215, 217, 218, 219, 220};
            for (int i = 0; i < 12; ++i) {
                EXPECT_EQ(d.GetDlgItem(byteKeys[i])->GetWindowText(), bytes[i]);
                // Every byte key is enabled when contact is 0x9A. Otherwise only key 210, the last
                // octet of the first address, is.
                const bool editable = contact == 0x9A || byteKeys[i] == 210;
                EXPECT_EQ(bool(d.GetDlgItem(byteKeys[i])->IsWindowEnabled()), editable) << byteKeys[i];
            }
            // The three label keys are always disabled.
            for (int id : {206, 211, 216})
                EXPECT_FALSE(d.GetDlgItem(id)->IsWindowEnabled());
            // The switch key's caption names the current state on its first line and the action on
            // its second.
            EXPECT_EQ(d.GetDlgItem(kIpServerContactId)->GetWindowText(),
                      contact == 0x9A ? "Server contact enabled\n( Disable it )"
                                      : "Server contact disabled\n( Enable it )");
            for (int id = 206; id <= 221; ++id)
                EXPECT_TRUE(IsYellow(d, id)) << id;
            EXPECT_TRUE(IsYellow(d, IDOK));
            EXPECT_TRUE(IsYellow(d, IDCANCEL));
            SavePicture(GrabImage(d.Widget()), contact ? "ip_enabled" : "ip_disabled");
            return 0;
        });
        dialog.DoModal();
    }
}

TEST_F(IpAddrTest, ByteKeysUseTheKeypadAndOkPacksFirstOctetLowest)
{
    uint8_t contact = 0;
    uint32_t addresses[3] = {Address(192, 168, 1, 20), Address(192, 168, 1, 1), Address(10, 0, 0, 5)};
    IntegerKeypadRequest seen;
    // The stub records the latest request and answers 255 with IDOK, so every byte pressed becomes
    // 255.
    SetIntegerKeypadRunner([&](const IntegerKeypadRequest& r, int64_t* v) {
        seen = r;
        *v = 255;
        return IDOK;
    });
    IP_Addr_Dlg dialog(addresses, &contact, nullptr);
    ScopedModalResponder responder([](CDialog& d) {
        // ClickDlgItem returns false for a disabled key, so this byte stays 168.
        EXPECT_FALSE(d.ClickDlgItem(207)) << "disabled while server contact is off";
        EXPECT_TRUE(d.ClickDlgItem(210));
        EXPECT_EQ(d.GetDlgItem(210)->GetWindowText(), "255");
        // Turning server contact on enables the other byte keys at once, so key 217 can be pressed
        // next.
        EXPECT_TRUE(d.ClickDlgItem(kIpServerContactId));
        EXPECT_TRUE(d.GetDlgItem(217)->IsWindowEnabled());
        EXPECT_TRUE(d.ClickDlgItem(217));
        d.ClickDlgItem(IDOK);
        return d.ModalResult();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // The request seen is the one for key 217, the last press, so the start value is its shown
    // octet, 10.
    EXPECT_EQ(seen.kind, 1);
    EXPECT_EQ(seen.title, "IP byte");
    EXPECT_EQ(seen.minimum, 0);
    EXPECT_EQ(seen.maximum, 255);
    EXPECT_EQ(seen.start, 10);
    // The last octet of the first address became 255 and is packed into the top byte: 192 | 168<<8
    // | 1<<16 | 255<<24.
    EXPECT_EQ(addresses[0], Address(192, 168, 1, 255));
    EXPECT_EQ(addresses[1], Address(192, 168, 1, 1)) << "shown bytes are packed unchanged";
    // Key 217 holds the first octet of the server address, so 255 lands in its lowest byte.
    EXPECT_EQ(addresses[2], Address(255, 0, 0, 5));
    // The switch moved from 0 to 0x9A and was written because the dialog ended with OK.
    EXPECT_EQ(contact, 0x9A);
}

TEST_F(IpAddrTest, CancelWritesNothing)
{
    uint8_t contact = 0x9A;
    uint32_t addresses[3] = {Address(1, 2, 3, 4), Address(5, 6, 7, 8), Address(9, 10, 11, 12)};
    SetIntegerKeypadRunner([](const IntegerKeypadRequest&, int64_t* v) {
        *v = 99;
        return IDOK;
    });
    IP_Addr_Dlg dialog(addresses, &contact, nullptr);
    // Key 207 is enabled because contact starts at 0x9A, so its shown byte becomes 99 before
    // Cancel discards it.
    ScopedModalResponder responder([](CDialog& d) {
        d.ClickDlgItem(207);
        d.ClickDlgItem(kIpServerContactId);
        d.ClickDlgItem(IDCANCEL);
        return d.ModalResult();
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(addresses[0], Address(1, 2, 3, 4));
    EXPECT_EQ(contact, 0x9A) << "the switch is written on OK only";
}

} // namespace
