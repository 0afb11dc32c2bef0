#pragma once
// What the "Ref-clock or GNSS setup" item sends: the reference choice and, before GNSS is
// switched on, the UTC time and whether the receiver may start from its stored position.
#include <cstddef>
#include <cstdint>

class DspCommandPacket;

// The choices of the item's list, in list order.
namespace ReferenceChoice {
inline constexpr uint8_t kDisable = 0;
inline constexpr uint8_t kExternal10MHz = 1;
inline constexpr uint8_t kGnssWithPll = 2;
inline constexpr uint8_t kDisableKeepVco = 3;
inline constexpr uint8_t kGnssWithoutPll = 4;
inline constexpr int kCount = 5;
inline constexpr int kFirstTextId = 3020; // one text every four ids
// While a reference is active only the two disabling choices are offered, otherwise only
// the three enabling ones.
inline constexpr uint16_t kWhileActive = 0x09;
inline constexpr uint16_t kWhileInactive = 0x16;
} // namespace ReferenceChoice

// Packet bytes 88..95 of the reference command.
struct GnssTimeRecord {
    static constexpr size_t kPacketOffset = 88;
    static constexpr uint8_t kTimeValid = 0x01;
    static constexpr uint8_t kUsePriorPosition = 0x02;

    uint8_t yearFrom2020 = 0; // the year's low byte plus 28: year - 2020 modulo 256
    uint8_t month = 0;
    uint8_t day = 0;
    uint8_t hour = 0; // UTC
    uint8_t minute = 0;
    uint8_t second = 0;
    uint8_t flags = 0;
    uint8_t choice = 0;

    void WriteTo(DspCommandPacket& packet) const;
    static GnssTimeRecord ReadFrom(const DspCommandPacket& packet);
};
