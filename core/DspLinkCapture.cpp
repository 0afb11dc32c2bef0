// Raw captures: the DSP streams debug dumps, IQ captures, spectrum recordings and result
// logs on the link's socket; the first packet of one hands the whole capture to the code
// here, which receives it on the work thread and writes it to a file.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/CommandCode.h"
#include "resources/StringTable.h"
#include "core/DeviceInfoBlock.h"
#include "core/DspLink.h"
#include "core/FileJobEnd.h"
#include "core/GlobalSettings.h"
#include "core/GnssFix.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/WholeFile.h"

namespace {
constexpr uint32_t kProgressEvery = 256;
constexpr size_t kIqBlockHeader = 32;             // each IQ block from the DSP starts with one
constexpr long kIqPairCountOffset = 24;           // in the file's 40-byte header
constexpr uint64_t kLargestCapture = 256u << 20;  // more than the instrument can hold
constexpr size_t kMostHeldBytes = 16u << 20;      // capture data kept while a command waits

struct WriterTask {
    std::vector<uint8_t> buffer;
    std::string fileName;
    DspLinkWindow* window;
};

// Writes one finished in-memory capture; the task owns its buffer, so the link may go on
// meanwhile. The link marked the capture as being written before it started the thread;
// the writer's end clears that mark and the capture's hold on the keys, and nothing of a
// file job that runs beside it. The file shows under its name only when whole: a full
// drive leaves no short capture behind.
UINT CaptureFileWriterThread(void* param)
{
    std::unique_ptr<WriterTask> task(static_cast<WriterTask*>(param));
    const bool written = ReplaceFileWhole(task->fileName, task->buffer.data(), task->buffer.size());
    EndCaptureWrite(task->window, UiText(written ? "Data captured" : "File write error"), written);
    return written ? 0 : 1;
}
} // namespace

void DspLink::Show(const std::string& text)
{
    if (window_)
        window_->SetStatusText(UiText(text)); // the link's own texts are in the string table
}

void DspLink::ShowProgress(const std::string& text)
{
    if (window_)
        window_->ShowProgress(UiText(text));
}

void DspLink::ShowOutcome(const std::string& text, Outcome outcome)
{
    if (window_)
        window_->ShowOutcome(UiText(text), outcome);
}

void DspLink::ShowPacketCount(uint32_t count)
{
    if (count % kProgressEvery != 0)
        return;
    char text[32];
    std::snprintf(text, sizeof text, "Capturing: %8x", count);
    ShowProgress(text);
}

void DspLink::QueueLinkCommand(uint8_t code, uint32_t argument)
{
    pendingLinkCode_ = code;
    pendingLinkArgument_ = argument;
    FlushLinkCommand();
}

void DspLink::FlushLinkCommand()
{
    if (pendingLinkCode_ != 0 && packet_.QueueCommand(pendingLinkCode_, pendingLinkArgument_))
        pendingLinkCode_ = 0;
}

int DspLink::ReadDatagram()
{
    handlingEarlierCapture_ = heldBeforeCommand_ != 0 && !heldCaptures_.empty();
    if (heldCaptures_.empty())
        return ReceiveDatagram(socket_, scratch_.data(), scratch_.size());
    if (heldBeforeCommand_ != 0)
        --heldBeforeCommand_;
    const std::vector<uint8_t>& d = heldCaptures_.front();
    const int length = int(d.size());
    std::memcpy(scratch_.data(), d.data(), d.size());
    heldBytes_ -= d.size();
    heldCaptures_.pop_front();
    return length;
}

void DspLink::HoldCaptureDatagram(int length)
{
    if (length <= 0 || heldBytes_ + size_t(length) > kMostHeldBytes)
        return;
    heldCaptures_.emplace_back(scratch_.data(), scratch_.data() + length);
    heldBytes_ += size_t(length);
}

void DspLink::DrainKeepingCaptures()
{
    // As many as a usual receive buffer holds: with the instrument's large buffer and a
    // stream arriving as fast as it is read, draining to the end would hold the command
    // back. What is left stays in the socket for the readers after it.
    constexpr int kMostDrained = 4096;
    for (int drained = 0; drained < kMostDrained; ++drained) {
        const int got = ReceiveDatagram(socket_, scratch_.data(), scratch_.size());
        if (got <= 0)
            return;
        if (scratch_[0] == RawCapturePacket::kMarker)
            HoldCaptureDatagram(got);
    }
}

bool DspLink::NextCapturePacket(int timeoutMs, RawCapturePacket& out)
{
    const int64_t deadline = SteadyMilliseconds() + timeoutMs;
    for (;;) {
        // A closing window does not wait for the rest of a capture, however fast it comes.
        if (Closing())
            return false;
        int got = ReadDatagram();
        if (got > 0) {
            if (RawCapturePacket::Parse(scratch_.data(), got, out)) {
                // Every datagram of a capture is a sign of life: a stream longer than the
                // silence limit is not silence.
                if (window_)
                    window_->SetLastReplyTick(GetTickCount());
                return true;
            }
            continue; // while a capture runs, everything else is dropped
        }
        int64_t left = deadline - SteadyMilliseconds();
        if (left <= 0)
            return false;
        WaitForDatagram(int(left));
    }
}

namespace {
constexpr uint8_t KindBit(uint8_t kind) { return uint8_t(1u << kind); }
constexpr uint8_t kIqKinds = KindBit(CaptureKind::kIqBlock) | KindBit(CaptureKind::kIq);
constexpr uint8_t kStreamedKinds = KindBit(CaptureKind::kDebug) | KindBit(CaptureKind::kResultLog);
constexpr uint8_t kFiledKinds = kIqKinds | kStreamedKinds | KindBit(CaptureKind::kSpectrumRecord);
} // namespace

void DspLink::ExpectCaptureFor(uint8_t code)
{
    uint8_t kinds = 0;
    switch (code) {
    case CommandCode::kIqCapture: kinds = kIqKinds; break;
    case CommandCode::kRetrieveRecording: kinds = KindBit(CaptureKind::kSpectrumRecord); break;
    case CommandCode::kEngineerUse:
    case CommandCode::kHxtResultsCapture: kinds = kStreamedKinds; break;
    default: return;
    }
    expectedCaptureKinds_ = kinds;
    expectedCaptureUntilMs_ = SteadyMilliseconds() + kExpectedCaptureWaitMs;
}

void DspLink::FollowAutomaticIqCaptures(uint32_t remaining)
{
    if (remaining != 0 && !automaticRunOn_) {
        automaticIqCaptures_ = remaining;
    } else if (remaining == 0 && automaticRunOn_) {
        // The instrument sends a block's capture after the block itself, which is what
        // ended the run: that one may still come.
        automaticIqCaptures_ = std::min<uint32_t>(automaticIqCaptures_, 1);
        automaticTailUntilMs_ = SteadyMilliseconds() + kExpectedCaptureWaitMs;
    }
    automaticRunOn_ = remaining != 0;
}

bool DspLink::CaptureWanted(uint8_t kind)
{
    if (kind == CaptureKind::kIqBlock && continuous_)
        return true;
    // A capture that began before the command went out is not its answer.
    if ((expectedCaptureKinds_ & KindBit(kind)) != 0 && !handlingEarlierCapture_) {
        const bool inTime = SteadyMilliseconds() <= expectedCaptureUntilMs_;
        expectedCaptureKinds_ = 0; // one capture per command
        if (inTime)
            return true;
    }
    if ((kIqKinds & KindBit(kind)) != 0 && automaticIqCaptures_ != 0 &&
        (automaticRunOn_ || SteadyMilliseconds() <= automaticTailUntilMs_)) {
        --automaticIqCaptures_;
        return true;
    }
    return false;
}

void DspLink::HandleRawPacket(int length)
{
    RawCapturePacket first;
    if (!RawCapturePacket::Parse(scratch_.data(), length, first) || !first.first)
        return; // the rest of a capture that is no longer received
    if ((kFiledKinds & KindBit(first.kind)) != 0 && !CaptureWanted(first.kind))
        return; // nobody asked for it: nothing is filed, its other packets are dropped as strays
    if (window_)
        window_->SetLastReplyTick(GetTickCount());
    switch (first.kind) {
    case CaptureKind::kDebug:
        ReceiveStreamedCapture(first, kDebugCaptureFile);
        break;
    case CaptureKind::kResultLog:
        ReceiveStreamedCapture(first, ResultLogFileName(captureFolder_));
        break;
    case CaptureKind::kIqBlock:
        if (continuous_) {
            CaptureFileSequence(first);
            break;
        }
        [[fallthrough]];
    case CaptureKind::kIq:
        ReceiveCaptureToMemory(first, first.kind, g_iqBlockSize.load(), IqCaptureFileName(captureFolder_));
        break;
    case CaptureKind::kSpectrumRecord:
        ReceiveCaptureToMemory(first, first.kind, 4 * uint64_t(g_deviceInfo.Get().RecordedTraceCount()) + 4,
                               SpectrumRecordFileName(captureFolder_));
        break;
    default:
        Show("Unknown raw packet");
        break;
    }
}

void DspLink::ReceiveStreamedCapture(const RawCapturePacket& first, const std::string& givenName)
{
    // The debug dump has one file that each dump replaces; other captures keep theirs.
    const std::string name = givenName == kDebugCaptureFile ? givenName : UnusedCaptureFileName(givenName);
    captureFile_ = OpenFile(name, "wb");
    if (captureFile_ == nullptr) {
        ShowOutcome("File open error", Outcome::kFailed);
        return;
    }
    captureFileName_ = name;
    bool writeError =
        std::fwrite(scratch_.data() + RawCapturePacket::kHeaderSize, 1, first.payloadLength, captureFile_) !=
        first.payloadLength;
    if (window_)
        window_->EnableCaptureKeys(false);
    uint32_t packets = 1;
    uint64_t bytes = first.payloadLength;
    bool complete = first.last;
    RawCapturePacket packet;
    while (!complete && !writeError && NextCapturePacket(streamTimeoutMs_, packet)) {
        // A stream that never ends is cut off at more than any instrument holds.
        bytes += packet.payloadLength;
        if (bytes > largestStreamedCapture_ ||
            std::fwrite(scratch_.data() + RawCapturePacket::kHeaderSize, 1, packet.payloadLength, captureFile_) !=
                packet.payloadLength)
            writeError = true;
        ShowPacketCount(++packets);
        complete = packet.last;
    }
    if (std::fclose(captureFile_) != 0)
        writeError = true;
    captureFile_ = nullptr;
    captureFileName_.clear();
    // A capture cut off or cut short by the drive is no capture: its file would only fill
    // the drive (every endless stream another gigabyte). One that the window's close
    // broke off goes the same way, as an unfinished capture does when the link closes.
    const bool closing = !complete && Closing();
    if (writeError || closing)
        RemoveFile(name);
    if (window_)
        window_->EnableCaptureKeys(true);
    if (closing)
        return;
    if (writeError) {
        ShowOutcome("Data capture Err", Outcome::kFailed);
    } else if (complete) {
        ShowOutcome("Data captured", Outcome::kDone);
        QueueLinkCommand(CommandCode::kCaptureTransfer, 0);
    } else {
        ShowOutcome("Capture Incomplete", Outcome::kFailed);
    }
}

void DspLink::ReceiveCaptureToMemory(const RawCapturePacket& first, uint8_t kind, uint64_t expected,
                                     const std::string& name)
{
    if (expected == 0 || expected > kLargestCapture) {
        // No buffer for a size the instrument did not announce: keep the data as a stream.
        ReceiveStreamedCapture(first, name);
        return;
    }
    // The previous capture is still being written. A window that closes meanwhile does
    // not wait for a drive that hangs: this capture is given up.
    constexpr int kClosingLookMs = 50;
    while (captureWriter_ && !captureWriter_->WaitForEnd(kClosingLookMs))
        if (Closing())
            return;
    std::vector<uint8_t> buffer;
    buffer.reserve(size_t(std::min<uint64_t>(expected, 1u << 20))); // grows as data arrives
    bool overrun = first.payloadLength > expected;
    if (!overrun)
        buffer.insert(buffer.end(), scratch_.data() + RawCapturePacket::kHeaderSize,
                      scratch_.data() + RawCapturePacket::kHeaderSize + first.payloadLength);
    if (window_)
        window_->EnableCaptureKeys(false);
    uint32_t packets = 1;
    bool ended = first.last;
    RawCapturePacket packet;
    while (!ended && NextCapturePacket(memoryTimeoutMs_, packet)) {
        if (!overrun && buffer.size() + packet.payloadLength <= expected)
            buffer.insert(buffer.end(), scratch_.data() + RawCapturePacket::kHeaderSize,
                          scratch_.data() + RawCapturePacket::kHeaderSize + packet.payloadLength);
        else
            overrun = true;
        ShowPacketCount(++packets);
        ended = packet.last;
    }
    if (window_)
        window_->SetLastReplyTick(GetTickCount());
    if (!ended && Closing()) {
        // Broken off by the window's close: nothing is written, nothing asked again.
        if (window_)
            window_->EnableCaptureKeys(true);
        return;
    }
    if (overrun || buffer.size() != expected) {
        ShowOutcome(overrun ? "Too many data packets" : "Missing data packets", Outcome::kFailed);
        if (window_) {
            window_->EnableCaptureKeys(true);
            if (kind == CaptureKind::kSpectrumRecord)
                window_->PostRetrieveRecording();
        }
        return;
    }
    QueueLinkCommand(CommandCode::kCaptureTransfer, 0);
    ShowProgress("Wait...Writing to file");
    // Two captures named in the same second must not share one file.
    const std::string fileName = UnusedCaptureFileName(name);
    if (kind != CaptureKind::kSpectrumRecord && window_)
        window_->SetLastCaptureName(fileName);
    auto* task = new WriterTask{std::move(buffer), fileName, window_};
    // Being written before the thread exists: a close asked for meanwhile is refused. The
    // mark is the capture's own; a file job that runs meanwhile keeps its state.
    g_captureWriting.store(true);
    captureWriter_ = AfxBeginThread(CaptureFileWriterThread, task);
    if (!captureWriter_) {
        delete task;
        g_captureWriting.store(false);
        ShowOutcome("File saving thread error", Outcome::kFailed);
        if (window_)
            window_->EnableCaptureKeys(true);
    }
}

DspLink::ContinuousCapture DspLink::ContinuousCapture::ForRecording(std::string baseName, uint32_t seconds,
                                                                   bool untilStopped, uint32_t blocksPerSecond)
{
    ContinuousCapture c;
    c.baseName = std::move(baseName);
    c.blocksPerFile = std::max<uint32_t>(1, blocksPerSecond);
    c.fileLimit = untilStopped ? 0 : seconds;
    return c;
}

void DspLink::StartContinuousCapture(ContinuousCapture settings)
{
    CloseSequenceFile();
    if (settings.blocksPerFile == 0)
        settings.blocksPerFile = 1;
    // Names go to the minute: a second capture started within it gets a stem of its own
    // rather than numbering over the first one's files.
    const std::string stem = settings.baseName;
    for (unsigned n = 1; CaptureFileExists(settings.baseName + "_0.iqr"); ++n)
        settings.baseName = stem + "_" + std::to_string(n);
    continuous_ = std::move(settings);
    runningCount_ = 0;
}

void DspLink::StopContinuousCapture()
{
    // What arrived before the instrument acknowledged the stop was sent before it stopped.
    while (continuous_ && !heldCaptures_.empty())
        HandleRawPacket(ReadDatagram());
    CloseSequenceFile();
    continuous_.reset();
}

bool DspLink::CloseSequenceFile()
{
    if (sequenceFile_ == nullptr)
        return true;
    // The header tells the reader how many sample pairs the file holds; a block that
    // failed half-written lies beyond them.
    uint8_t pairs[4];
    WriteU32(pairs, pairsInFile_);
    bool complete = std::fseek(sequenceFile_, kIqPairCountOffset, SEEK_SET) == 0 &&
                    std::fwrite(pairs, 1, sizeof pairs, sequenceFile_) == sizeof pairs;
    if (std::fclose(sequenceFile_) != 0)
        complete = false;
    sequenceFile_ = nullptr;
    if (pairsInFile_ == 0)
        RemoveFile(sequenceFileName_);
    blocksInFile_ = 0;
    pairsInFile_ = 0;
    return complete;
}

// Stops the instrument's stream and ends the sequence; the blocks already in the open
// file stay there.
void DspLink::EndContinuousCapture(int error)
{
    QueueLinkCommand(CommandCode::kContinuousIq, 0);
    CloseSequenceFile();
    continuous_.reset();
    char text[32];
    std::snprintf(text, sizeof text, "Error: %i", error);
    ShowOutcome(text, Outcome::kFailed);
}

void DspLink::CaptureFileSequence(const RawCapturePacket& first)
{
    char number[32];
    if (blocksInFile_ == 0) {
        // Numbered by the running count: the capture stops at its file limit, so no file
        // of it is ever opened twice.
        std::snprintf(number, sizeof number, "_%u.iqr", runningCount_);
        sequenceFileName_ = continuous_->baseName + number;
        sequenceFile_ = OpenFile(sequenceFileName_, "wb");
        if (sequenceFile_ == nullptr) {
            QueueLinkCommand(CommandCode::kContinuousIq, 0);
            ShowOutcome("Can not open file. Abort.", Outcome::kFailed);
            continuous_.reset();
            return;
        }
        const DeviceInfoBlock info = g_deviceInfo.Get();
        const GnssFix fix = g_gnssFix.Get();
        const CommonSettingsBlock settings = packet_.Settings();
        IqFileHeader header;
        header.centreFrequency100Hz = settings.Get(Settings::kCenterFrequencyKhz) * 10 +
                                      settings.Get(Settings::kCenterFrequency100Hz);
        uint8_t rate = info.bytes[DeviceInfoBlock::kIqSampleRateMhzOffset];
        uint8_t divisor = std::max<uint8_t>(1, info.bytes[DeviceInfoBlock::kIqSampleRateDivisorOffset]);
        header.sampleRateMhz = float(rate) / float(divisor);
        header.bandwidthMhz = uint8_t(header.sampleRateMhz * 0.8f);
        if (fix.HasFix()) {
            header.latitudeE6 = fix.LatitudeE6();
            header.longitudeE6 = fix.LongitudeE6();
            header.elevationCm = fix.ElevationCm();
        }
        SYSTEMTIME now;
        GetSystemTime(&now);
        header.timeMs = uint32_t(now.wHour) * 3600000u + now.wMinute * 60000u + now.wSecond * 1000u + now.wMilliseconds;
        uint8_t bytes[IqFileHeader::kSize];
        header.Write(bytes);
        if (std::fwrite(bytes, 1, sizeof bytes, sequenceFile_) != sizeof bytes) {
            EndContinuousCapture(4);
            return;
        }
    }
    if (const int error = ReceiveIqBlock(first); error != 0) {
        EndContinuousCapture(error);
        return;
    }
    if (++blocksInFile_ < continuous_->blocksPerFile)
        return;
    if (!CloseSequenceFile()) {
        EndContinuousCapture(4);
        return;
    }
    std::snprintf(number, sizeof number, "File-seq: %u", runningCount_);
    ShowProgress(number);
    ++runningCount_;
    if (continuous_->fileLimit != 0 && runningCount_ >= continuous_->fileLimit) {
        ShowOutcome("Acquisition done", Outcome::kDone);
        QueueLinkCommand(CommandCode::kContinuousIq, 0);
        continuous_.reset();
    }
}

// One IQ block of g_iqBlockSize bytes: its own 32-byte header, then the sample pairs, which
// are appended to the open sequence file. 0 on success, else a code for the status line.
int DspLink::ReceiveIqBlock(const RawCapturePacket& first)
{
    const size_t blockSize = g_iqBlockSize.load();
    if (blockSize <= kIqBlockHeader || blockSize > kLargestCapture)
        return 1;
    iqBlockBuffer_.clear();
    iqBlockBuffer_.reserve(std::min<size_t>(blockSize, 1u << 20));
    auto append = [&](const RawCapturePacket& p) {
        if (iqBlockBuffer_.size() + p.payloadLength > blockSize)
            return false;
        iqBlockBuffer_.insert(iqBlockBuffer_.end(), scratch_.data() + RawCapturePacket::kHeaderSize,
                              scratch_.data() + RawCapturePacket::kHeaderSize + p.payloadLength);
        return true;
    };
    if (!append(first))
        return 2;
    bool ended = first.last;
    RawCapturePacket packet;
    while (!ended) {
        if (!NextCapturePacket(memoryTimeoutMs_, packet))
            return 3;
        if (!append(packet))
            return 2;
        ended = packet.last;
    }
    if (iqBlockBuffer_.size() != blockSize)
        return 3;
    const size_t samples = blockSize - kIqBlockHeader;
    if (std::fwrite(iqBlockBuffer_.data() + kIqBlockHeader, 1, samples, sequenceFile_) != samples)
        return 4;
    pairsInFile_ += uint32_t(samples / 4);
    return RecordPairCount() ? 0 : 4;
}

// The header's pair count follows the blocks as they land: the samples go out first, then
// the count that covers them, so a recorder that is killed leaves a file whose header
// counts whole blocks only.
bool DspLink::RecordPairCount()
{
    uint8_t pairs[4];
    WriteU32(pairs, pairsInFile_);
    return std::fflush(sequenceFile_) == 0 && std::fseek(sequenceFile_, kIqPairCountOffset, SEEK_SET) == 0 &&
           std::fwrite(pairs, 1, sizeof pairs, sequenceFile_) == sizeof pairs &&
           std::fseek(sequenceFile_, 0, SEEK_END) == 0 && std::fflush(sequenceFile_) == 0;
}
