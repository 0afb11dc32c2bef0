/*
 * Implements the reference command and the simulated GNSS receiver's once-a-second fixes.
 * ReferenceClock::Apply maps the command's choice to a reference state and, when the receiver is
 * switched on, resets the fix schedule and the cold-start count. NextFix then builds each 32-byte
 * fix payload when one is due. DspSimulator::ApplyReference mirrors the state into settings word
 * 4. StreamGnssFixes polls NextFix under the simulator's mutex and sends the reply to the last
 * peer.
 */
#include "sim/ReferenceClock.h"

#include <algorithm>
#include <cstring>
#include <sys/socket.h>

#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "sim/DspSimulator.h"
#include "sim/SimWire.h"

namespace sim {

namespace {
constexpr size_t kTimeRecord = 88;
constexpr int64_t kDayMs = 24 * 3600 * 1000LL;
} // namespace

uint8_t ReferenceClock::StateOf(uint8_t choice)
{
    switch (choice) {
    case 1: return 1;
    case 2: return 2;
    case 4: return 4;
    default: return 0; // 0 and 3 switch the reference off
    }
}

bool ReferenceClock::Apply(const uint8_t* request, int64_t nowMs)
{
    const uint8_t* r = request + kTimeRecord;
    // The record starts at packet byte 88, so r[6] is packet byte 94 (flags) and r[7] is packet
    // byte 95 (choice).
    const uint8_t flags = r[6], choice = r[7];
    if (choice > 4)
        return false;
    const bool wasOn = ReceiverOn();
    state_ = StateOf(choice);
    // The schedule is reset only when the receiver goes from off to on. Switching between states 2
    // and 4 keeps the running fix sequence.
    if (!ReceiverOn() || wasOn)
        return true;
    nextFixMs_ = nowMs + kFixIntervalMs;
    reportsSent_ = 0;
    reportsWithoutPosition_ = (flags & 2) ? 0 : kColdStartReports;
    return true;
}

std::vector<uint8_t> ReferenceClock::NextFix(int64_t nowMs, int& waitMs)
{
    if (!ReceiverOn()) {
        waitMs = -1;
        return {};
    }
    if (nowMs < nextFixMs_) {
        waitMs = int(nextFixMs_ - nowMs);
        return {};
    }
    nextFixMs_ = nowMs + kFixIntervalMs;
    waitMs = kFixIntervalMs;
    std::vector<uint8_t> p(32, 0);
    // Example, cold start: reports 0, 1 and 2 give -3, -2 and -1, so they carry no position.
    // Reports 3, 4 and 5 give the stored position. Report 6 is the first moved one, 10 and 13
    // millionths of a degree on.
    const int positioned = reportsSent_++ - reportsWithoutPosition_;
    const bool position = positioned >= 0;
    if (position) {
        // The receiver moves at walking pace from its third report with a position on:
        // about 1.1 m north and 1.1 m east a second.
        const int32_t moved = std::max(0, positioned - kStillReports);
        WriteU32(&p[0], uint32_t(fix_.latitudeE6 + moved * kLatitudeStepE6));
        WriteU32(&p[4], uint32_t(fix_.longitudeE6 + moved * kLongitudeStepE6));
        WriteU32(&p[8], uint32_t(fix_.elevationCm));
    }
    // The receiver's time comes from the satellites, not from the time record it was
    // started with (which is as old as the operator's answers before it): the host's UTC.
    SYSTEMTIME t{};
    GetSystemTime(&t);
    // Example: 12:00:01.500 UTC gives 43,201,500 ms into the day.
    const int64_t utcDayMs = ((int64_t(t.wHour) * 60 + t.wMinute) * 60 + t.wSecond) * 1000 + t.wMilliseconds;
    WriteU32(&p[12], uint32_t(utcDayMs % kDayMs));
    p[16] = position ? fix_.satellites : 0;
    // Bytes 28-31 carry 400.0 as an f32 to mark no compass heading. Without a position, bytes 0-11
    // and the satellite count stay 0.
    const float noCompass = 400.0f;
    uint32_t bits;
    std::memcpy(&bits, &noCompass, 4);
    WriteU32(&p[28], bits);
    return p;
}

void DspSimulator::ApplyReference(const uint8_t* request)
{
    if (reference_.Apply(request, SteadyMilliseconds()))
        settings_[4] = (settings_[4] & ~0xFu) | reference_.State();
}

int DspSimulator::StreamGnssFixes()
{
    std::vector<uint8_t> reply;
    std::array<uint8_t, 16> peer;
    unsigned peerLength;
    int wait;
    {
        std::lock_guard lock(mutex_);
        // Returns -1 (no fixes to schedule) before boot or while silent.
        if (!booted_ || silent_)
            return -1;
        std::vector<uint8_t> fix = reference_.NextFix(SteadyMilliseconds(), wait);
        // When no peer is known, the fix is still taken, so the schedule moves on and that report
        // is lost.
        if (fix.empty() || peerLength_ == 0)
            return wait;
        reply = BuildReply(lastSequence_, kTypeGnssFix, fix);
        peer = peer_;
        peerLength = peerLength_;
    }
    ::sendto(socket_, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(peer.data()), peerLength);
    return wait;
}

std::array<uint8_t, 256> WithPriorPosition(std::array<uint8_t, 256> info)
{
    // This writes the position of a default-constructed SimulatedFix, the value that
    // ReferenceClock's fix_ begins with, into the info block at 0x8C, 0x90 and 0x94.
    const SimulatedFix stored;
    WriteU32(&info[0x8C], uint32_t(stored.latitudeE6));
    WriteU32(&info[0x90], uint32_t(stored.longitudeE6));
    WriteU32(&info[0x94], uint32_t(stored.elevationCm));
    return info;
}

} // namespace sim
