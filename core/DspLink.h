#pragma once
// The UDP link to the DSP: the socket, the acknowledged command exchange, the time
// synchronisation that doubles as the start-up handshake, and closing a link.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/DspCommandPacket.h"
#include "core/DspLinkWindow.h"
#include "core/DspReplyHeader.h"
#include "core/CaptureFiles.h"
#include "platform/Sockets.h"
#include "platform/Thread.h"

inline constexpr uint16_t kDspPort = 53124;
// The GUI's version, sent with every time synchronisation (20260427).
inline constexpr uint32_t kGuiVersion = 0x0135264B;
inline constexpr int kDefaultReceiveBufferBytes = 0x40000;

// A non-blocking UDP socket connected to the DSP (address in network byte order) at
// remotePort, bound at localPort to the local address that the route to the DSP uses,
// without address reuse; INVALID_SOCKET on any failure, among them a port already taken
// on that address (another program is using the DSP).
SOCKET OpenDspSocket(uint32_t address, uint16_t remotePort, uint16_t localPort);

// Reads and drops the waiting datagrams (at most a few thousand, so that a stream cannot
// hold the caller); returns the last read's result (0 or less when nothing more waited).
int DrainSocket(SOCKET s);

// Time synchronisation and handshake: returns the instrument's answer code (1..255) or 0
// when nothing answered. `sequence` is advanced once per send and holds the last one sent.
// Once `cancel` (when given) is set, it ends within a few tens of ms with 0: a closing
// window does not wait for the handshake's nine attempts.
int SendTimeSync(uint8_t& sequence, int guiType, SOCKET s, const std::atomic<bool>* cancel = nullptr);
// The answer code of a datagram when it answers the time synchronisation sent with
// `sequence` (a whole reply of type 0xF0, or of type 0 with a four-byte payload); else -1.
int TimeSyncAnswerCode(const uint8_t* datagram, int length, uint8_t sequence);

class DspLink {
public:
    static constexpr int kMaxSends = 6;
    static constexpr int kResendIntervalMs = 3000;
    // How long a closing link waits for the writer of its last capture.
    static constexpr int kClosingWriterWaitMs = 500;

    static constexpr size_t kFragmentBytes = Reply::kMaxPayload;
    static constexpr size_t kMaxTextLength = 1435;

    DspLink(SOCKET socket, DspCommandPacket& packet, std::FILE* debugLog = nullptr, DspLinkWindow* window = nullptr);
    ~DspLink();
    DspLink(const DspLink&) = delete;
    DspLink& operator=(const DspLink&) = delete;

    // Sends the command in packet byte 1 (argument in bytes 152..155) and waits for the
    // acknowledgement: 0 acknowledged, 1 failed. The packet is sent from a copy taken at
    // the start, so edits made meanwhile do not change what is resent; each send takes the
    // next sequence number and only an answer to the latest send counts. `unanswered`, when
    // given, runs once when the first send has gone without an answer for its whole wait. A
    // window that begins to close ends the wait (and the resends) at once: failed.
    int SendCommandWaitAck(const std::function<void()>& unanswered = {});
    // True when the window is closing: what the link waits for is given up.
    bool Closing() const { return window_ != nullptr && window_->Closing(); }
    // True when the last exchange failed because the DSP answered a new address or ADC
    // clock with its device information: it was heard, and the link must be built anew.
    bool LinkToBeRebuilt() const { return linkToBeRebuilt_; }
    // Takes a datagram that arrived during an exchange: -1 when it does not answer the
    // packet `sent` (left aside), else the exchange's result (0 or 1) with the reply
    // kept as the last accepted one and its device information handled.
    int TakeAcknowledgement(const uint8_t* datagram, int length, const DspCommandPacket::Bytes& sent);

    // Sends a last command and frees the link. Close (45) goes out three times without
    // waiting; any other code is one acknowledged exchange (`unanswered` as above; followed
    // by the close when the window's close made it give up), whose result is returned (0 for
    // the close, which waits for nothing). An unfinished capture file is closed and deleted.
    static int Close(std::unique_ptr<DspLink> link, uint8_t code, const std::function<void()>& unanswered = {});

    // Sizes the result buffer from the geometry of the start acknowledgement: the whole
    // fragments that 4 x max(2, points x traces + extra) bytes take.
    void AllocateResultBuffer(uint16_t points, uint8_t traces, uint8_t extraWords);
    size_t ResultCapacity() const { return resultBuffer_.size() * 4; }
    const std::vector<uint32_t>& ResultBuffer() const { return resultBuffer_; }
    // The words the last complete result filled (its last word completed with zeros): a
    // decoder reads these, and refuses a result shorter than its mode needs.
    std::span<const uint32_t> ResultWords() const
    {
        return std::span<const uint32_t>(resultBuffer_).first(std::min(resultBuffer_.size(), (resultBytes_ + 3) / 4));
    }
    // Results whose every fragment arrived but that could not be taken whole (larger than
    // the buffer, or with a gap): refused as damaged.
    uint32_t DamagedResults() const { return damagedResults_; }

    // Reads the waiting fragments of the current mode's result: 1 when a whole result is in
    // the result buffer, else 0. It returns 0 as soon as it has read a datagram that is not
    // such a fragment (a reply of another sequence, a foreign or short datagram, a capture
    // packet, or a reply that was dispatched here) or when nothing more waits; `outText`
    // receives a text for the status line (empty when none). While `paused`, fragments are
    // counted but not copied.
    int ReceiveResult(bool paused, std::string& outText);

    // Dispatches the reply in the receive buffer by its type: 0 a fragment of the current
    // mode's result, 1 a reply consumed here, 2 a reply that is neither.
    int HandleReply(std::string& outText);

    // Capture files go behind this folder prefix (the output folder, "results\\" or a drive).
    void SetCaptureFolder(std::string folder) { captureFolder_ = std::move(folder); }

    // Capture data is filed only while a capture the operator started is under way: an
    // acknowledged capture command lets in the one capture it brings (within a while), a
    // continuous capture its blocks, and a mode's automatic IQ capture run as many as it
    // had room for when it began. Any other capture datagram is dropped.
    // `remaining` is the run's own count of captures still to come (0: no run). Once a run
    // has ended, only the capture of the block that ended it may still come, for a while.
    void FollowAutomaticIqCaptures(uint32_t remaining);
    // Run when the instrument acknowledged `code`: a capture command's capture is awaited
    // (kinds by command; other codes change nothing).
    void ExpectCaptureFor(uint8_t code);
    static constexpr int kExpectedCaptureWaitMs = 15000;

    // A continuous IQ capture: IQ blocks go into numbered files "<base>_<n>.iqr".
    struct ContinuousCapture {
        std::string baseName;       // folder and name stem
        uint32_t blocksPerFile = 1;
        uint32_t fileLimit = 0;     // files before the capture is done; 0 for no limit

        // A recording of `seconds` (or until stopped) at the instrument's block rate: one
        // file holds one second of blocks, so the file limit is the recording's seconds.
        static ContinuousCapture ForRecording(std::string baseName, uint32_t seconds, bool untilStopped,
                                              uint32_t blocksPerSecond);
    };
    // Started once the instrument has acknowledged the start command (58).
    void StartContinuousCapture(ContinuousCapture settings);
    // Once the stop (58 with 0) is acknowledged: blocks that arrived before the
    // acknowledgement still go into the sequence, then its open file is closed.
    void StopContinuousCapture();
    bool ContinuousCaptureActive() const { return continuous_.has_value(); }

    // The thread writing the last in-memory capture, if any. The link waits for it before
    // it is freed, so the writer never outlives the link or the window it reports to;
    // when the window is closing, only for a while (a writer hung on a drive is left to
    // the program's end, which does not wait for it).
    std::shared_ptr<CWinThread> CaptureWriter() const { return captureWriter_; }

    // The last accepted reply (its settings echo at bytes 4..23).
    const std::array<uint8_t, Reply::kMaxDatagram>& ReceiveBuffer() const { return receiveBuffer_; }
    int ReceivedLength() const { return receivedLength_; }
    CommonSettingsBlock SettingsEcho() const;
    // Set when the acknowledgement carried device information (a redraw is due).
    bool AcknowledgementFlag() const { return acknowledgementFlag_; }

    SOCKET Socket() const { return socket_; }
    DspCommandPacket& Packet() { return packet_; }

    // Tests shorten the wait after each send; the instrument's timing is the default.
    void SetResendIntervalForTesting(int ms) { resendIntervalMs_ = ms; }
    // Tests lower the size at which a streamed capture is cut off as an error (the cut
    // file is removed).
    void SetLargestStreamedCaptureForTesting(uint64_t bytes) { largestStreamedCapture_ = bytes; }
    // Tests shorten the silence after which a streamed (2 s) or gathered (3 s) capture ends.
    void SetCaptureTimeoutsForTesting(int streamMs, int memoryMs)
    {
        streamTimeoutMs_ = streamMs;
        memoryTimeoutMs_ = memoryMs;
    }

private:
    // Sends `out` with the next sequence number, kept in the shared packet as the latest.
    bool SendWithNextSequence(DspCommandPacket::Bytes& out);
    // Runs the device-information handling of the acknowledgement of command `code`; true
    // for reply types 0xF0..0xF2.
    bool HandleAcknowledgement(uint8_t code);

    // Takes the fragment in the receive buffer into the result being assembled; true when
    // it completed a result whose every fragment was stored.
    bool AssembleFragment(bool paused);
    int HandleText(std::string& outText);
    int HandleModeChange();

    // Captures (the datagram in the scratch buffer starts one).
    void HandleRawPacket(int length);
    // Whether a capture of `kind` that starts now was asked for (taking up what let it in).
    bool CaptureWanted(uint8_t kind);
    void ReceiveStreamedCapture(const RawCapturePacket& first, const std::string& givenName);
    void ReceiveCaptureToMemory(const RawCapturePacket& first, uint8_t kind, uint64_t expected, const std::string& name);
    void CaptureFileSequence(const RawCapturePacket& first);
    int ReceiveIqBlock(const RawCapturePacket& first);
    // Writes the open sequence file's pair count into its header; false on a write error.
    bool RecordPairCount();
    // Closes the open sequence file with its sample count; a file without samples is
    // deleted. False when the file could not be completed.
    bool CloseSequenceFile();
    void EndContinuousCapture(int error);
    // The next datagram into the scratch buffer: capture datagrams held back while a
    // command waited for its acknowledgement first, then the socket. 0 when none waits.
    int ReadDatagram();
    // Keeps the capture datagram in the scratch buffer for ReadDatagram.
    void HoldCaptureDatagram(int length);
    // Reads the waiting datagrams (at most a few thousand), holding capture datagrams and
    // dropping the rest.
    void DrainKeepingCaptures();
    // Waits up to timeoutMs for the next whole capture packet (left in the scratch buffer);
    // false at once when the window is closing.
    bool NextCapturePacket(int timeoutMs, RawCapturePacket& out);
    // Waits up to timeoutMs for a datagram on the socket, or less when the window begins
    // to close.
    void WaitForDatagram(int timeoutMs);
    void ShowPacketCount(uint32_t count);
    // A command of the link's own (48 after a capture, 58 to stop one), queued as soon as
    // the packet is free.
    void QueueLinkCommand(uint8_t code, uint32_t argument);
    void FlushLinkCommand();
    // The link's texts on the status key, from the string table: a note, how far a
    // capture has come, and how it ended (which stays until the operator's next action).
    void Show(const std::string& text);
    void ShowProgress(const std::string& text);
    void ShowOutcome(const std::string& text, Outcome outcome);

    SOCKET socket_;
    DspCommandPacket& packet_;
    std::FILE* debugLog_;
    DspLinkWindow* window_;

    std::array<uint8_t, Reply::kMaxDatagram> receiveBuffer_{};
    std::array<uint8_t, Reply::kMaxDatagram> scratch_{};
    int receivedLength_ = 0;
    bool acknowledgementFlag_ = false;
    bool linkToBeRebuilt_ = false;
    int resendIntervalMs_ = kResendIntervalMs;
    int streamTimeoutMs_ = 2000;
    int memoryTimeoutMs_ = 3000;
    uint64_t largestStreamedCapture_ = 1ull << 30; // more than any instrument streams

    // Result assembly.
    uint32_t fragmentCounter_ = 0;
    uint8_t currentResultId_ = 255;
    bool collecting_ = false;
    bool resultDamaged_ = false; // a fragment of the result could not be stored
    size_t resultBytes_ = 0;     // bytes of the last complete result
    uint32_t damagedResults_ = 0;
    std::vector<uint32_t> resultBuffer_;
    std::vector<uint8_t> iqBlockBuffer_;

    // Streamed capture in progress, if any.
    std::FILE* captureFile_ = nullptr;
    std::string captureFileName_;
    std::string captureFolder_ = "results\\";
    std::shared_ptr<CWinThread> captureWriter_;
    uint8_t pendingLinkCode_ = 0;
    uint32_t pendingLinkArgument_ = 0;

    // Captures asked for: kinds (a bit each) awaited until the deadline, and the count of
    // automatic IQ captures still allowed.
    uint8_t expectedCaptureKinds_ = 0;
    int64_t expectedCaptureUntilMs_ = 0;
    uint32_t automaticIqCaptures_ = 0;
    bool automaticRunOn_ = false;
    int64_t automaticTailUntilMs_ = 0;
    // Held capture datagrams that arrived before the latest command went out, and whether
    // the datagram being handled is one of them.
    size_t heldBeforeCommand_ = 0;
    bool handlingEarlierCapture_ = false;

    // Capture datagrams that arrived while a command waited for its acknowledgement.
    std::deque<std::vector<uint8_t>> heldCaptures_;
    size_t heldBytes_ = 0;

    // Continuous IQ capture.
    std::optional<ContinuousCapture> continuous_;
    std::FILE* sequenceFile_ = nullptr;
    std::string sequenceFileName_;
    uint32_t blocksInFile_ = 0;
    uint32_t runningCount_ = 0;
    uint32_t pairsInFile_ = 0;
};
