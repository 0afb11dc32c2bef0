#pragma once
// The instrument's side of the console client: the API port (53125, answering the
// client's 53126), redirection of results to the client after command 46, and pushes to a
// listener on port 53127 of the client's host.
#include <array>
#include <cstdint>
#include <vector>

#include "sim/ApiResults.h"

namespace sim {

class DspSimulator;

class ApiClientService {
public:
    static constexpr uint16_t kListenPort = 53127;

    // One datagram that arrived on the API port from `peer` (a sockaddr_in). Called with
    // the simulator's lock held.
    void Handle(DspSimulator& dsp, const uint8_t* data, size_t length, const void* peer, unsigned peerLength);
    // Pushes the next redirected result, or the next piece of a stream of results that
    // never complete, when one is due; ms until the next, or -1.
    // Called with the lock held; the datagrams go out through the simulator's queue.
    int Push(DspSimulator& dsp);

    bool Redirected() const { return redirected_; }
    // A GUI mode start takes the instrument back.
    void EndRedirection() { redirected_ = false; }
    uint8_t Mode() const { return mode_; }
    const std::array<uint8_t, 4>& PeerAddress() const { return peerAddress_; }

private:
    void Command(DspSimulator& dsp, const uint8_t* request);
    std::vector<uint8_t> DeviceInfoWithSetup(const DspSimulator& dsp) const;
    std::vector<uint8_t> GnssReply(DspSimulator& dsp, uint8_t sequence) const;
    // One result of the client's mode, with the geometry of the client's setup.
    ModeResult ClientResult(DspSimulator& dsp);
    void QueueResult(DspSimulator& dsp, uint8_t sequence);
    int PushRedirected(DspSimulator& dsp);
    int PushIncomplete(DspSimulator& dsp);

    bool haveSequence_ = false;
    uint8_t lastSequence_ = 0;
    std::vector<std::vector<uint8_t>> lastReplies_; // answered again for a repeated request
    uint8_t mode_ = 0;
    std::array<uint8_t, 144> setup_{}; // packet bytes 24..167
    bool redirected_ = false;
    int64_t nextPushMs_ = 0;
    // The endless stream of results that never complete (a test switch of the simulator).
    bool streaming_ = false;
    uint8_t streamSequence_ = 0;
    int64_t nextStreamMs_ = 0;
    bool gnssOn_ = false;
    bool compassOn_ = false;
    std::array<uint8_t, 4> peerAddress_{};
    SimulatedFix fix_;
};

} // namespace sim
