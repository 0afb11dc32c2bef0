#pragma once
// The simulated DSP: a UDP peer on a loopback address that answers as the instrument's
// firmware does, with switches that let tests make it misbehave.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Sockets.h"
#include "sim/AcpModel.h"
#include "sim/BlockDensityModel.h"
#include "sim/CapacitorModel.h"
#include "sim/DensityModel.h"
#include "sim/DirectionFindingModel.h"
#include "sim/IntermodulationModel.h"
#include "sim/ChannelScanModel.h"
#include "sim/MultiChannelPowerModel.h"
#include "sim/BlindScanModel.h"
#include "sim/LteCellModel.h"
#include "sim/NrCellModel.h"
#include "sim/NbIotCellModel.h"
#include "sim/GsmBurstModel.h"
#include "sim/PhaseNoiseModel.h"
#include "sim/PulsedHarmonicModel.h"
#include "sim/ResponseModel.h"
#include "sim/ScopeModel.h"
#include "sim/SpectrogramModel.h"
#include "sim/TdsaModel.h"
#include "sim/TraceRecorder.h"
#include "sim/UltrasonicSpectrumModel.h"
#include "sim/WideSpanModel.h"
#include "sim/ApiClientService.h"
#include "sim/ReferenceClock.h"

namespace sim {

// The device information with the GNSS receiver's stored prior position.
std::array<uint8_t, 256> WithPriorPosition(std::array<uint8_t, 256> info);

struct SimOptions {
    std::string address = "127.0.0.5";
    uint16_t port = 53124; // 0: any free port (tests)
    uint8_t variant = 2;   // 1 HXT, 2 VKA, 3 PEB
    bool booted = true;    // false: answers "not loaded" at the handshake
    uint32_t seed = 1;
    bool verbose = false;  // log every request on stderr
    bool streamResults = true; // results flow while a mode runs
    uint16_t apiPort = 53125;  // the console client's port on the DSP; 0: none
    // Storage of the instrument, reported in echo w3 bits 24-25: nonzero when it has a
    // hard drive of its own for results (0: none).
    uint8_t storageOptions = 0;
    // The size of the debug dump it sends when asked (command 19).
    size_t debugDumpBytes = 3000;
};

// Ways a capture stream can go wrong.
struct CaptureFaults {
    int pauseAfterPacket = -1; // stall after this packet (0-based) ...
    int pauseMs = 0;           // ... for this long
    size_t extraBytes = 0;     // send this much more than the capture holds
    int dropPacket = -1;       // never send this packet
    int packetGapMs = 0;       // send the packets this far apart (a long capture)
};

struct ReceivedDatagram {
    int64_t atMs; // steady clock
    std::vector<uint8_t> bytes;
    uint16_t port = 0; // the simulator's port it arrived on
    int resultsSent = 0; // results the simulator had sent when it arrived
};

class DspSimulator {
public:
    explicit DspSimulator(SimOptions options);
    ~DspSimulator();
    DspSimulator(const DspSimulator&) = delete;
    DspSimulator& operator=(const DspSimulator&) = delete;

    // Binds the socket and starts answering; false when the address cannot be bound.
    bool Start();
    void Stop();

    uint16_t Port() const { return boundPort_; }
    // The console API port (0 when there is none).
    uint16_t ApiPort() const { return apiBoundPort_; }
    // True while results are redirected to the console client.
    bool Redirected() const;
    uint32_t Address() const; // network byte order

    // What arrived, in order.
    std::vector<ReceivedDatagram> Received() const;
    void ClearReceived();
    // True once the DSP program is running (from the start, or after a whole image).
    bool Booted() const;
    // Results sent since the start.
    int ResultsSent() const;
    // The deconvolution test's calibration state, and how often it was saved to flash.
    uint8_t CalibrationState() const;
    int CalibrationSaves() const;
    // The instrument's settings words w0..w4 as it would echo them now.
    std::array<uint32_t, 5> SettingsWords() const;
    // The 256-byte device-information block it reports.
    std::array<uint8_t, 256> DeviceInfo() const;

    // Misbehaviour. Each switch holds until changed.
    // Silent, it neither answers nor takes commands nor sends results; switched off in the
    // middle of a run, the results start again at once.
    void SetSilent(bool silent);
    // Silence from `atMs` from now on for `forMs` (0: until switched off).
    void ScheduleSilence(int64_t atMs, int64_t forMs);
    // Silence from the moment a command with this code arrives (that one goes unanswered)
    // for `forMs` (0: until switched off); once. -1 for none.
    void SilenceAtCommand(int code, int64_t forMs);
    // A restart of the instrument: the DSP program has to be loaded again, no mode runs,
    // the settings are those of power-on and the next request's sequence is taken as new.
    void Reboot();
    // The same, `atMs` from now.
    void ScheduleReboot(int64_t atMs);
    // Every answer is sent twice.
    void SetDuplicateAnswers(bool duplicate);
    // Of the command datagrams that arrive from now on, answer only the n-th (1-based);
    // 0 answers all.
    void AnswerOnlySend(int n);
    // Every answer leaves this many ms after its request (still with its sequence).
    void SetAnswerDelay(int ms);
    // A busy instrument: settings commands (code 5 and up, the close excepted) are taken in,
    // and answered, only this many ms after they arrived; until then results still carry
    // the sequence of the request before. 0 takes them at once.
    void SetCommandDelay(int ms);
    // Answers carry the sequence of the request before the one they answer.
    void SetAnswerWithOldSequence(bool old);
    // Commands answered with device information (0xF1) instead of a plain acknowledgement;
    // by default a new address (21) and an ADC clock change (57), after which the GUI
    // must reconnect.
    void SetDeviceInfoAnswers(std::set<uint8_t> codes);
    // From this many threads, as fast as they can send, replies of the running mode that
    // answer the request before the latest one (stale); 0 stops them.
    void SetStaleFlood(int threads);
    // Answers the handshake with "version mismatch" whatever version the GUI sends.
    void SetVersionMismatch(bool mismatch);
    // Results asked for on the console client's port are answered by an endless stream:
    // every 10 ms the first fragment of a new result whose other fragments never come.
    void SetIncompleteResultStream(bool on);
    // Replaces each outgoing reply by the datagrams the filter returns (tests send
    // truncated, malformed or extra datagrams this way).
    void SetReplyFilter(std::function<std::vector<std::vector<uint8_t>>(std::vector<uint8_t>)> filter);
    // A reply of the given type carrying the sequence of the latest request and the
    // current settings echo.
    std::vector<uint8_t> MakeReply(uint8_t type, const std::vector<uint8_t>& payload);
    // The fragments of one result of the given type (a new result id), 1440 payload bytes
    // each, as the instrument sends them.
    std::vector<std::vector<uint8_t>> MakeResultFragments(uint8_t type, const std::vector<uint8_t>& result,
                                                          uint8_t traces, uint8_t extraWords, uint16_t points);
    // The capture datagrams of one capture of the given kind: 0x6C, kind, a nonzero packet
    // number in bits 11-19 after the first packet, the last flag and the payload length.
    static std::vector<std::vector<uint8_t>> MakeCapturePackets(uint8_t kind, const std::vector<uint8_t>& data,
                                                                size_t payloadPerPacket = 1024);
    // The data of every capture sent so far (continuous IQ blocks one by one), in order.
    std::vector<std::vector<uint8_t>> CapturesSent() const;
    // Faults applied to the captures that commands start from now on.
    void SetCaptureFaults(CaptureFaults faults);
    // The number of traces of the stored spectrum recording it reports (0: none).
    void SetRecordedTraces(uint32_t count);
    // The records of the multi-channel power mode's autonomous recording kept so far.
    size_t StoredSpectrumRecords() const;
    // One byte of the device information it reports (tests: 0x13 freezes the GUI on a
    // stop request instead of closing it, byte 3 the version).
    void SetDeviceInfoByte(size_t offset, uint8_t value);
    // Sends the blocks of a continuous IQ capture this many ms apart instead of at the
    // block rate it reports (a capture of minutes then takes seconds); 0 returns to the
    // reported rate. A timed capture still sends seconds x rate blocks.
    void SetIqBlockInterval(int ms);
    // How long a second of the block density display's automatic capture interval lasts
    // (1000 by default; a test shortens it). Takes effect at the next start.
    void SetAutoCaptureSecond(int ms);
    // Calibrations and CW outputs run without being reported: the echo's state for them
    // (w0 bits 27-30) stays 0.
    void SetCalibrationUnreported(bool unreported);
    // The traces a result of the continuous and the block density displays carries (1 up
    // to kDensityMaxTracesPerResult; kDensityTracesPerResult by default). Takes effect at
    // the next start.
    void SetDensityTracesPerResult(uint8_t traces);
    // The traces per second it reports in echo word 2 (bits 0-13) and sends results at.
    void SetTraceRate(uint32_t tracesPerSecond);
    // The reference state it reports in echo word 4 (bits 0-3), as if its reference had
    // reached that state by itself (5: locked, which offers the pulse-per-second alignment
    // of the time-domain mode); the reference command sets it anew.
    void SetReferenceState(uint8_t state);
    // The trace memory's state, index and count, as results report them.
    TraceRecorder Recorder() const;
    CapacitorInstrument Capacitor() const;
    // I/Q sample pairs per IQ block, announced with the start acknowledgement.
    static constexpr uint32_t kIqPairsPerBlock = 4096;
    // Sends one datagram as it stands to the last peer.
    void SendRaw(const std::vector<uint8_t>& datagram);
    // Takes one datagram as if it had arrived from a loopback peer, on the GUI's port or
    // (with `apiPort`) on the console client's; the answers are queued as usual and leave
    // only from a started simulator (the fuzz target of the request parser).
    void TakeDatagram(const uint8_t* data, size_t length, bool apiPort = false);

private:
    friend class ApiClientService;
    // Where a queued datagram goes: the GUI's peer, the console client, or a listener on
    // the console client's host.
    enum class Channel { Gui, Api, Listener };
    struct PendingReply {
        int64_t dueMs;
        std::vector<uint8_t> bytes;
        Channel channel = Channel::Gui;
    };

    void Run();
    bool StartApiSocket();
    // The instrument-wide items (sim/InstrumentItems.cpp): battery and temperature
    // readings, attenuation order, compass, 40 GHz receiver, inter-trace interval,
    // power-off time, SPI clock, L3 boot, calibration and CW output.
    bool ApplyInstrumentItem(uint8_t code, uint32_t argument, const uint8_t* request);
    // What follows the acknowledgement: a reading as a status text, or the changed
    // device information.
    void QueueInstrumentItemReplies(uint8_t code, const uint8_t* request, uint8_t sequence);
    // Ends a calibration that has run its time; ms until the running one ends, or -1.
    int TickCalibration();
    void HandleDatagram(const uint8_t* data, size_t length, const void* peer, unsigned peerLength);
    void HandleCommand(const uint8_t* request);
    // Takes in the delayed commands that are due; returns ms until the next one, or -1.
    int TakeDelayedCommands();
    std::vector<uint8_t> BuildReply(uint8_t sequence, uint8_t type, const std::vector<uint8_t>& payload) const;
    std::vector<uint8_t> Acknowledgement(const uint8_t* request, uint8_t sequence);
    void ApplyCommand(uint8_t code, uint32_t argument, const uint8_t* request);
    void Queue(std::vector<uint8_t> reply, Channel channel = Channel::Gui);
    // The fragments of one result (a new result id) with the given type and sequence.
    std::vector<std::vector<uint8_t>> Fragments(uint8_t type, uint8_t sequence, const ModeResult& result);
    void SendDue();
    void HandleBootRecord(const uint8_t* data, size_t length);
    // Sends the next result when one is due; returns ms until the next one, or -1.
    int StreamResults();
    // Sends the next continuous IQ block when one is due; ms until the next, or -1.
    int StreamIqBlocks();
    void QueueCapture(uint8_t kind, std::vector<uint8_t> data, Channel channel = Channel::Gui);
    std::vector<uint8_t> MakeIqBlock();
    std::vector<uint8_t> DeviceInfoWithSetupPayload() const;
    // The result geometry of a mode start: the analyser's from its setup (completing the
    // setup as the instrument does), one trace of 1001 points for every other mode.
    void PlanResults();
    // The wide-span analyser's start: its sweep, the completed setup, the centre it
    // sweeps around and the low-band notice (sim/DspSimulatorWideSpan.cpp).
    void PlanWideSpanRun();
    // A new centre frequency during a wide-span run: never so low that the sweep would
    // start below 0 Hz.
    void KeepWideSpanCentre();
    bool IsStale(uint8_t code, uint8_t sequence);
    // A DSP event in echo word 2: the code, and the counter moved on.
    void RaiseEvent(uint32_t code);
    static constexpr uint32_t kCompressionEvent = 11;
    static constexpr uint32_t kStopRequestEvent = 12; // the GUI stops (closes or freezes)
    // Applies the scheduled faults that are due; ms until the next one, or -1.
    int ApplyScheduledFaults();
    void RebootLocked();
    // Makes the loop look at its state again (a switch changed).
    void Wake();
    void Flood();
    // The reference command (16) and the GNSS receiver's fixes (sim/ReferenceClock.cpp):
    // sends the next fix when one is due; ms until the next one, or -1.
    void ApplyReference(const uint8_t* request);
    int StreamGnssFixes();

    SimOptions options_;
    SOCKET socket_ = INVALID_SOCKET;
    uint16_t boundPort_ = 0;
    SOCKET apiSocket_ = INVALID_SOCKET;
    uint16_t apiBoundPort_ = 0;
    std::array<uint8_t, 16> apiPeer_{};
    unsigned apiPeerLength_ = 0;
    ApiClientService api_;
    bool guiStopPending_ = false; // the GUI still has to see the stop request
    std::thread thread_;
    int wakePipe_[2] = {-1, -1};

    mutable std::mutex mutex_;
    bool stopping_ = false;
    std::vector<ReceivedDatagram> received_;
    std::vector<PendingReply> pending_;
    std::array<uint8_t, 16> peer_{};
    unsigned peerLength_ = 0;
    std::mt19937 random_;

    // Instrument state.
    std::array<uint32_t, 5> settings_{};
    std::array<uint8_t, 128> setup_{};
    uint8_t mode_ = 0;
    bool running_ = false;
    bool booted_ = false;
    uint16_t nextBootRecord_ = 0;
    int64_t nextResultMs_ = 0;
    TraceRecorder recorder_;
    int resultsSent_ = 0;
    // Result geometry announced with the start acknowledgement.
    uint8_t traces_ = 1;
    uint8_t extraWords_ = 0;
    uint16_t points_ = 1001;
    // The spectrum analyser's run and its kHz per point.
    bool analyserRun_ = false;
    uint32_t timeScale_ = 0; // network analyser: the analyser's time scale, 0 for frequency
    double analyserSpacingKhz_ = 50.0;
    // The ultrasonic instrument's pulse-echo test runs.
    bool echoRun_ = false;
    // The ultrasonic instrument's spectrum analyser runs, over this span and spacing.
    std::optional<UltrasonicSpectrumRun> ultrasonicRun_;
    std::optional<CapacitorRun> capacitorRun_;
    CapacitorInstrument capacitor_;
    std::optional<ResponseRun> responseRun_;
    DeconvolutionCalibration calibration_;
    // The ultrasonic instrument's pulsed test runs.
    std::optional<PulsedRun> pulsedRun_;
    // The ultrasonic instrument's nonlinear intermodulation test and its frequency search.
    IntermodulationTest intermodulation_;
    // The wide-span analyser's run and its sweep.
    bool wideRun_ = false;
    bool densityRun_ = false;
    bool spectrogramRun_ = false;
    std::optional<BlockDensityRun> blockRun_;
    std::optional<AcpRun> acpRun_;
    int autoCaptureSecondMs_ = 1000;
    uint32_t densityTraces_ = 0; // traces of the density run sent so far
    bool calibrationUnreported_ = false;
    uint8_t densityTracesPerResult_ = kDensityTracesPerResult; // as asked for the next start
    uint8_t runTracesPerResult_ = kDensityTracesPerResult;     // as the running density display sends them
    WideSpanSweep wideSweep_;
    // The phase-noise run's offsets while that mode runs.
    std::optional<PhaseNoiseRun> phaseNoise_;
    std::optional<LteRun> lte_;
    std::optional<ChannelScanRun> channelScan_;
    std::optional<MultiChannelPowerRun> multiChannel_;
    SpectrumRecording spectrumRecording_;
    // Keeps the recording's markers in the device information (0x54/0x58 and the words at 0x64).
    void ReportSpectrumRecording();
    std::optional<NrRun> nr_;
    std::optional<NbIotRun> nbiot_;
    std::optional<GsmRun> gsm_;
    std::optional<BlindScanRun> blindScan_;
    // The direction finder's run while that mode runs.
    std::optional<DirectionFindingRun> directionRun_;
    // The time-domain power and spectrum run while that mode runs.
    std::optional<TdsaRun> tdsa_;
    // The ultrasonic instrument's oscilloscope runs: its trigger state and delay.
    std::optional<ScopeRun> scopeRun_;
    // Echoes the scope's trigger state in word 4 (bits 26-27).
    void KeepScopeState();
    bool haveSequence_ = false;
    uint8_t lastSequence_ = 0;
    uint8_t resultId_ = 0;
    std::array<uint8_t, 256> deviceInfo_{};
    ReferenceClock reference_;
    int64_t calibrationEndMs_ = -1; // a calibration that ends by itself
    CaptureFaults captureFaults_;
    // Trace mode of the analyser (command 40): detector 3 is a peak detector, positive in
    // trace mode 2 and negative in trace mode 3. Sync-trigger period (command 22), ms.
    uint8_t traceMode_ = 0;
    uint8_t detector_ = 0;
    uint8_t syncPeriodMs_ = 0;
    std::vector<std::vector<uint8_t>> capturesSent_;
    bool continuousIq_ = false;
    uint64_t iqBlocksLeft_ = 0;   // of a timed continuous capture; 0: until stopped
    int iqBlockIntervalMs_ = 0;   // 0: at the block rate it reports
    int64_t nextIqBlockMs_ = 0;
    uint32_t iqBlocksSent_ = 0;
    uint32_t iqToneSample_ = 0; // where the IQ tone's period stands, in samples

    // Misbehaviour.
    bool silent_ = false;
    int64_t silenceFromMs_ = -1;  // scheduled silence (steady clock), -1: none
    int64_t silenceUntilMs_ = -1; // its end, -1: none
    int64_t rebootAtMs_ = -1;     // scheduled reboot, -1: none
    int silenceAtCommand_ = -1;   // the command code that silences it, -1: none
    int64_t silenceAtCommandForMs_ = 0;
    bool duplicateAnswers_ = false;
    int answerOnly_ = 0;
    int commandsSeen_ = 0;
    int answerDelayMs_ = 0;
    int commandDelayMs_ = 0;
    struct DelayedCommand {
        int64_t dueMs;
        std::vector<uint8_t> request;
    };
    std::vector<DelayedCommand> delayedCommands_;
    bool oldSequence_ = false;
    bool versionMismatch_ = false;
    bool incompleteResults_ = false;
    std::set<uint8_t> deviceInfoAnswers_{21, 57};
    std::function<std::vector<std::vector<uint8_t>>(std::vector<uint8_t>)> replyFilter_;
    std::atomic<bool> flooding_{false};
    std::vector<std::thread> floodThreads_;
};

} // namespace sim
