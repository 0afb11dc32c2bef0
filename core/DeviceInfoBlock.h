#pragma once
// The instrument's tables as the DSP reports them in device-information replies (0xF1,
// 0xF2): kept for the whole run, written by the thread that talks to the DSP and read by
// the GUI, so readers take a copy.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/SharedCopy.h"

class DspCommandPacket;

struct DeviceInfoBlock {
    static constexpr size_t kSize = 256;
    // Named offsets of the fields the GUI reads.
    static constexpr size_t kLowestFrequencyMhzOffset = 48;  // u16
    static constexpr size_t kHighestFrequencyMhzOffset = 50; // u16
    static constexpr size_t kSpanTableOffset = 53;           // 14 bytes
    static constexpr size_t kSpanTableEntries = 14;
    static constexpr size_t kLastMhzSpanEntry = 9;
    // The swept wide spans: byte 52 nonzero when the sweep step may be changed, six spans
    // in units of 100 MHz, and per RBW choice the divisor of 500 kHz per point.
    static constexpr size_t kSweepStepChangeableOffset = 52;
    static constexpr size_t kWideSpanTableOffset = 67;
    static constexpr size_t kWideRbwDivisorOffset = 78;
    static constexpr size_t kWideSpanEntries = 6;
    static constexpr size_t kRecordedTraceCountOffset = 0x64; // u32: a stored spectrum recording
    // Places chosen with the instrument for values the GUI needs beside the IQ pairs.
    static constexpr size_t kIqSampleRateMhzOffset = 0x70;     // u8
    static constexpr size_t kIqSampleRateDivisorOffset = 0x71; // u8
    static constexpr size_t kDirectionalAntennaOffset = 0x72;  // u8 flag
    static constexpr size_t kIqBlockRateOffset = 0x73;         // u8, IQ blocks per second
    static constexpr size_t kL3BootWordAOffset = 0x78;         // u32
    static constexpr size_t kL3BootWordBOffset = 0x7C;         // u32
    static constexpr size_t kGatewayAddressOffset = 0x80;      // u32, network byte order
    static constexpr size_t kServerAddressOffset = 0x84;       // u32, network byte order
    static constexpr size_t kAddressFlagOffset = 0x88;         // u8
    // The GNSS receiver's stored prior position.
    static constexpr size_t kPriorLatitudeOffset = 0x8C;       // i32, degrees x 1e6
    static constexpr size_t kPriorLongitudeOffset = 0x90;      // i32, degrees x 1e6
    static constexpr size_t kPriorElevationOffset = 0x94;      // i32, cm
    // What the instrument-wide settings of the More menu show and start from.
    static constexpr size_t kSbcPowerOffSecondsOffset = 0xA0;  // u8, 0 = no power control
    static constexpr size_t kSpiClockMhzOffset = 0xA1;         // u8, 1..5
    static constexpr size_t kSpiArgumentOffset = 0xA2;         // u8, sent back with a new clock
    static constexpr size_t kCompassBoardOffset = 0xA3;        // u8: bit 0 equipped, 1-5 antennas, 7 address
    static constexpr size_t kReceiver40GHzOffset = 0xA4;       // u8 flag
    static constexpr size_t kInterTraceIntervalOffset = 0xA5;  // u8, ms
    static constexpr size_t kCalibrationKindOffset = 0xA6;     // u8
    // The direction finder's antenna count in bits 1-5.
    static constexpr size_t kDirectionAntennasOffset = 0x86;   // u8

    std::array<uint8_t, kSize> bytes{};

    // The span of span-table entry `index` in kHz: entries 0..9 count MHz, the later ones
    // tens of kHz; 0 past the table.
    uint32_t SpanKhz(size_t index) const;
    uint16_t LowestFrequencyMhz() const;
    uint16_t HighestFrequencyMhz() const;
    uint32_t RecordedTraceCount() const;
};

extern SharedCopy<DeviceInfoBlock> g_deviceInfo;
// Bytes of one IQ capture block: 4 x (I/Q pairs per block) + 32.
extern std::atomic<uint32_t> g_iqBlockSize;

namespace DeviceInfoReply {
inline constexpr size_t kBlockOffset = 32;          // reply bytes 32..287
inline constexpr size_t kModeIdOffset = 290;        // 0xF2 only
inline constexpr size_t kSetupOffset = 312;         // 0xF2: 128 bytes for packet 24..151
inline constexpr size_t kIqPairsOffset = 460;       // 0xF2: u32
inline constexpr size_t kMinPayload = 256;          // 0xF1
inline constexpr size_t kMinPayloadWithSetup = 432; // 0xF2
} // namespace DeviceInfoReply

// Takes over a device-information reply (type 0xF1 or 0xF2) that arrived whole: the block,
// and for 0xF2 the IQ block size and, unless `takeModeSetup` is false, the mode id and
// setup into the packet. A reply whose payload is too short to hold these fields is not
// used. True when stored.
bool StoreDeviceInformation(const uint8_t* reply, int length, DspCommandPacket& packet, bool takeModeSetup = true);

// The mode id a whole 0xF2 reply carries, or -1 for any other reply.
int DeviceInfoModeId(const uint8_t* reply, int length);
