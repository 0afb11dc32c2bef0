/*
 * Lets the operator edit the instrument, gateway and server addresses. The dialog starts from the
 * caller's instrument address and from the device info's gateway, server and flag. Only OK writes
 * the three addresses into the packet, queues the change command and rewrites the address file.
 */
#include "app/DspAddressEditor.h"

#include "app/DspIpConfigFile.h"
#include "core/CommandCode.h"
#include "core/DeviceInfoBlock.h"
#include "core/DspCommandPacket.h"
#include "platform/ByteOrder.h"
#include "ui/IP_Addr_Dlg.h"

namespace {
constexpr size_t kInstrumentAddressOffset = 156;
constexpr size_t kGatewayAddressOffset = 160;
constexpr size_t kServerAddressOffset = 164;
} // namespace

void EditDspIpAddress(uint32_t& dspAddress, int fileGuiType, DspCommandPacket& packet)
{
    const DeviceInfoBlock info = g_deviceInfo.Get();
    uint32_t addresses[3] = {dspAddress, ReadU32(&info.bytes[DeviceInfoBlock::kGatewayAddressOffset]),
                             ReadU32(&info.bytes[DeviceInfoBlock::kServerAddressOffset])};
    uint8_t flag = info.bytes[DeviceInfoBlock::kAddressFlagOffset];
    IP_Addr_Dlg dialog(addresses, &flag, nullptr);
    // Cancel leaves the caller's address, the packet and the file untouched.
    if (dialog.DoModal() != IDOK)
        return;
    dspAddress = addresses[0];
    packet.SetU32(kInstrumentAddressOffset, addresses[0]);
    packet.SetU32(kGatewayAddressOffset, addresses[1]);
    packet.SetU32(kServerAddressOffset, addresses[2]);
    packet.QueueCommand(CommandCode::kNewDspAddress, flag);
    SaveDspIpFile(fileGuiType, dspAddress);
}
