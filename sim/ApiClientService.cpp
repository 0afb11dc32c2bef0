/*
 * Serves the console client's commands on the simulated instrument. Handle filters datagrams,
 * records the peer and replays the stored replies when a sequence repeats. Command decodes a
 * request, changes the simulator's settings or this service's state, and queues replies on the API
 * channel, keeping them for replays. Push produces two timed streams: redirected results after
 * command 46, each paired with a spectrum record for the listener, and first fragments of
 * never-completing results under the simulator's switch. Command 1's mode and setup shape every
 * result made for the client.
 */
#include "sim/ApiClientService.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>

#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "sim/AnalyserGeometry.h"
#include "sim/DspSimulator.h"
#include "sim/SimWire.h"

namespace sim {
namespace {
void SetBits(uint32_t& word, int shift, int width, uint32_t value)
{
    uint32_t mask = ((1u << width) - 1u) << shift;
    word = (word & ~mask) | ((value << shift) & mask);
}
constexpr uint32_t kRedirectBit = 1u << 28; // w4
constexpr uint32_t kStopRequestEvent = 12;  // w2 bits 23-27
constexpr uint32_t kCompassBit = 1u << 17;  // w4
constexpr int kIncompleteStreamMs = 10;
} // namespace

void ApiClientService::Handle(DspSimulator& dsp, const uint8_t* data, size_t length, const void* peer,
                              unsigned peerLength)
{
    sockaddr_in from{};
    // Copies at most a sockaddr_in, so a shorter peer leaves the rest zeroed.
    std::memcpy(&from, peer, std::min<size_t>(peerLength, sizeof from));
    // A listener's keep-alive comes from its own port; it is not the client's command.
    if (ntohs(from.sin_port) == kListenPort)
        return;
    // Datagrams of another size or without the marker are dropped too.
    if (length != kRequestSize || data[0] != kRequestMarker || !dsp.booted_)
        return; // the API answers only a running DSP program
    // Stored even when the request then goes unanswered, so later pushes still go to this peer.
    std::memcpy(dsp.apiPeer_.data(), peer, std::min<size_t>(peerLength, dsp.apiPeer_.size()));
    dsp.apiPeerLength_ = peerLength;
    std::memcpy(peerAddress_.data(), &from.sin_addr.s_addr, 4);
    // With answerOnly_ nonzero only the request whose count equals it is answered, e.g. 3 answers
    // only the third.
    ++dsp.commandsSeen_;
    if (dsp.silent_ || (dsp.answerOnly_ != 0 && dsp.commandsSeen_ != dsp.answerOnly_))
        return;
    const uint8_t sequence = data[kReqSequence];
    if (dsp.options_.verbose)
        std::fprintf(stderr, "vka-dspsim: console command %u seq %u mode %u arg %u\n", data[kReqCode], sequence,
                     data[kReqMode], ReadU32(data + kReqArgument));
    // The client resends with the same sequence: answer again, never act twice.
    if (haveSequence_ && sequence == lastSequence_) {
        for (const auto& r : lastReplies_)
            dsp.Queue(r, DspSimulator::Channel::Api);
        return;
    }
    // Until the first request, no sequence counts as a repeat, not even 0.
    haveSequence_ = true;
    lastSequence_ = sequence;
    Command(dsp, data);
}

void ApiClientService::Command(DspSimulator& dsp, const uint8_t* request)
{
    const uint8_t code = request[kReqCode];
    // With oldSequence_ the replies carry the request's sequence minus one, 0 wrapping to 255.
    const uint8_t sequence = dsp.oldSequence_ ? uint8_t(request[kReqSequence] - 1) : request[kReqSequence];
    const uint32_t argument = ReadU32(request + kReqArgument);
    auto& w = dsp.settings_;
    std::vector<std::vector<uint8_t>> replies;
    // Queues a 4-byte reply holding v; most commands echo their own code this way.
    auto value = [&](uint32_t v) {
        std::vector<uint8_t> payload(4, 0);
        WriteU32(payload.data(), v);
        replies.push_back(dsp.BuildReply(sequence, kTypeValue, payload));
    };
    switch (code) {
    case 4: // probe, and the span query: the device information with the client's setup
        replies.push_back(dsp.BuildReply(sequence, kTypeDeviceInfoWithSetup, DeviceInfoWithSetup(dsp)));
        break;
    case 1: // start the mode in byte 2 with the client's settings and setup
        for (int i = 0; i < 5; ++i)
            w[size_t(i)] = ReadU32(request + kReqSettings + 4 * i);
        // Bit 28 of word 4 always reflects the redirection state, whatever the client sent.
        SetBits(w[4], 28, 1, redirected_);
        std::memcpy(setup_.data(), request + kReqSetup, setup_.size());
        mode_ = request[kReqMode];
        value(code);
        break;
    case 3: // one result of the client's mode, and nothing else meanwhile
        // No reply is queued; PushIncomplete then sends first fragments every 10 ms.
        if (dsp.incompleteResults_) {
            streaming_ = true;
            streamSequence_ = sequence;
            nextStreamMs_ = SteadyMilliseconds();
            break;
        }
        QueueResult(dsp, sequence);
        break;
    case 7:
    case 8:
    case 9:
    case 55:
        // 7 is held to 1..511, 9 to at most 127, 55 to its low four bits; 8 passes unchanged.
        dsp.ApplyCommand(code, code == 7 ? std::clamp<uint32_t>(argument, 1, 511)
                         : code == 9     ? std::min<uint32_t>(argument, 127)
                         : code == 55    ? (argument & 15)
                                         : argument,
                         request);
        value(code);
        break;
    case 16:
        // Toggles whatever the argument; GnssReply reports satellites only while on.
        gnssOn_ = !gnssOn_;
        value(code);
        break;
    case 41:
        compassOn_ = argument != 0;
        w[4] = compassOn_ ? (w[4] | kCompassBit) : (w[4] & ~kCompassBit);
        value(code);
        break;
    // The reply is stored before the IQ capture is queued, so a repeated 44 resends only the value
    // reply.
    case 44:
        value(code);
        lastReplies_ = replies;
        for (auto& r : replies)
            dsp.Queue(std::move(r), DspSimulator::Channel::Api);
        dsp.QueueCapture(2, dsp.MakeIqBlock(), DspSimulator::Channel::Api);
        return;
    case 46: { // results go to the client from now on; the GUI is told to stop
        redirected_ = true;
        // The first redirected push is due 20 ms later.
        nextPushMs_ = SteadyMilliseconds() + 20;
        w[4] |= kRedirectBit;
        // The 4-bit counter in bits 28-31 goes up by one, 15 wrapping to 0, as event 12 is set in
        // bits 23-27.
        const uint32_t counter = ((w[2] >> 28) + 1) & 15;
        SetBits(w[2], 23, 5, kStopRequestEvent);
        SetBits(w[2], 28, 4, counter);
        dsp.guiStopPending_ = true;
        value(code);
        break;
    }
    case 0xF0: replies.push_back(GnssReply(dsp, sequence)); break;
    case 0xF1: // the client leaves: redirection ends
        redirected_ = false;
        w[4] &= ~kRedirectBit;
        value(code);
        break;
    default: value(code); break; // acknowledged without a visible change
    }
    // Replaces the stored replies even when none were made, as after a stream start.
    lastReplies_ = replies;
    for (auto& r : replies)
        dsp.Queue(std::move(r), DspSimulator::Channel::Api);
}

std::vector<uint8_t> ApiClientService::DeviceInfoWithSetup(const DspSimulator& dsp) const
{
    // Offsets are packet offsets less the header: mode at 290, setup at 312..455, IQ pairs at 460,
    // ending at 464.
    std::vector<uint8_t> p(464 - kReplyHeaderSize, 0);
    std::copy(dsp.deviceInfo_.begin(), dsp.deviceInfo_.end(), p.begin());
    p[290 - kReplyHeaderSize] = mode_;
    std::copy(setup_.begin(), setup_.end(), p.begin() + (312 - kReplyHeaderSize));
    WriteU32(&p[460 - kReplyHeaderSize], DspSimulator::kIqPairsPerBlock);
    return p;
}

std::vector<uint8_t> ApiClientService::GnssReply(DspSimulator& dsp, uint8_t sequence) const
{
    std::vector<uint8_t> p(32, 0);
    SYSTEMTIME t{};
    GetSystemTime(&t);
    WriteU32(&p[0], uint32_t(fix_.latitudeE6));
    WriteU32(&p[4], uint32_t(fix_.longitudeE6));
    WriteU32(&p[8], uint32_t(fix_.elevationCm));
    // Milliseconds since midnight UTC.
    WriteU32(&p[12], ((t.wHour * 60u + t.wMinute) * 60u + t.wSecond) * 1000u + t.wMilliseconds);
    p[16] = gnssOn_ ? fix_.satellites : 0;
    // A heading of 400 lies outside 0..360 while the compass is off.
    const float pitch = 1.5f, roll = -0.5f, heading = compassOn_ ? 271.25f : 400.0f;
    uint32_t bits;
    // Floats go out as their bit patterns through WriteU32.
    std::memcpy(&bits, &pitch, 4);
    WriteU32(&p[20], bits);
    std::memcpy(&bits, &roll, 4);
    WriteU32(&p[24], bits);
    std::memcpy(&bits, &heading, 4);
    WriteU32(&p[28], bits);
    return dsp.BuildReply(sequence, 0xF3, p);
}

ModeResult ApiClientService::ClientResult(DspSimulator& dsp)
{
    if (mode_ != 0)
        return MakeModeResult(mode_, dsp.settings_, dsp.random_);
    // The analyser's trace has the span and resolution the client chose.
    const AnalyserGeometry geometry = PlanAnalyserGeometry(setup_.data(), dsp.deviceInfo_);
    return MakeAnalyserResult(dsp.settings_, geometry.spacingKhz, uint16_t(geometry.points), dsp.random_);
}

void ApiClientService::QueueResult(DspSimulator& dsp, uint8_t sequence)
{
    ModeResult result = ClientResult(dsp);
    for (auto& f : dsp.Fragments(mode_, sequence, result))
        dsp.Queue(std::move(f), DspSimulator::Channel::Api);
}

int ApiClientService::PushIncomplete(DspSimulator& dsp)
{
    // Turning the switch off ends the stream; only another command 3 restarts it.
    streaming_ = streaming_ && dsp.incompleteResults_;
    if (!streaming_ || dsp.apiPeerLength_ == 0)
        return -1;
    const int64_t now = SteadyMilliseconds();
    if (now < nextStreamMs_)
        return int(nextStreamMs_ - now);
    nextStreamMs_ = now + kIncompleteStreamMs;
    // Only the first fragment of a result of several; each one starts a new result.
    ModeResult result = ClientResult(dsp);
    // Pads to at least twice kMaxPayload, so only a piece of the result goes out below.
    result.payload.resize(std::max<size_t>(result.payload.size(), 2 * kMaxPayload));
    auto fragments = dsp.Fragments(mode_, streamSequence_, result);
    dsp.Queue(std::move(fragments.front()), DspSimulator::Channel::Api);
    return kIncompleteStreamMs;
}

int ApiClientService::Push(DspSimulator& dsp)
{
    const int streamWait = PushIncomplete(dsp);
    const int pushWait = PushRedirected(dsp);
    // The sooner of the two waits, or -1 when neither is active; e.g. 7 and 50 give 7.
    return streamWait < 0 ? pushWait : pushWait < 0 ? streamWait : std::min(streamWait, pushWait);
}

int ApiClientService::PushRedirected(DspSimulator& dsp)
{
    if (!redirected_ || dsp.apiPeerLength_ == 0)
        return -1;
    const int64_t now = SteadyMilliseconds();
    if (now < nextPushMs_)
        return int(nextPushMs_ - now);
    // Results per second from word 2 bits 0-13, at least 1; e.g. 20 gives 50 ms, and above 1000
    // the interval is 0.
    const uint32_t rate = std::max<uint32_t>(1, dsp.settings_[2] & 0x3FFF);
    nextPushMs_ = now + 1000 / rate;
    // A sequence no request of the client waits for, so that a push is never taken for an
    // answer.
    QueueResult(dsp, uint8_t(lastSequence_ - 1));
    // The same instant as a spectrum record for a listener on the client's host.
    ModeResult record;
    record.payload = MakeSpectrumRecord(dsp.settings_[1] & 0x0FFFFFFF, fix_, dsp.random_);
    // The record's point count is read back from its payload bytes 36-37.
    record.points = ReadU16(&record.payload[36]);
    // Sent as mode 15, sequence 0, on the listener channel.
    for (auto& f : dsp.Fragments(15, 0, record))
        dsp.Queue(std::move(f), DspSimulator::Channel::Listener);
    return int(1000 / rate);
}

} // namespace sim
