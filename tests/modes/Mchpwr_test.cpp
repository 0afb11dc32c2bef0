// The multi-channel power mode without the window: the "*.spr" reader against good,
// short and lying files (real files in a temporary folder), a recording of the simulated
// instrument replayed trace by trace, the replay key's span and RBW check, the channel
// rows and the recording's local date and time.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/CommandCode.h"
#include "core/DeviceInfoBlock.h"
#include "core/InstrumentVariant.h"
#include "core/SpectrumRecordFile.h"
#include "core/TextFormat.h"
#include "modes/cellular/MCHPWR_test.h"
#include "platform/ByteOrder.h"
#include "platform/gui/DeviceContext.h"
#include "resources/UiGlobals.h"
#include "sim/DspSimulator.h"
#include "sim/MultiChannelPowerModel.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/core/TestModeSupport.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"

namespace {

// The simulated instrument's device information (span and RBW tables).
DeviceInfoBlock SimulatorInfo()
{
    // The simulator is built here only to ask for its device information, with port 0 set in its
    // options.
    sim::SimOptions options;
    options.port = 0;
    DeviceInfoBlock info;
    const auto bytes = sim::DspSimulator(options).DeviceInfo();
    // std::copy writes every byte the simulator returns into info.bytes from its start, so the
    // returned vector must be no longer than the block.
    std::copy(bytes.begin(), bytes.end(), info.bytes.begin());
    return info;
}

// Writes the bytes unchanged in binary mode, replacing any file of that name. The ofstream closes
// when it leaves scope, so the file is complete once the function returns.
void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Fixture that builds an MCHPWR_test on the simulator's device information and plans a
// multi-channel power run from the setup bytes the packet holds once the mode exists. Results from
// that run can then be fed to ProcessTrace as if the instrument had sent them.
class MchpwrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartFreshRun(InstrumentVariant::kVka);
        // The global device information is set before the mode is built. The 256-byte copy below
        // is taken from it, and TearDown clears it again.
        g_deviceInfo.Set(SimulatorInfo());
        // The mode gets the addresses of the fixture's window and packet. Both are declared before
        // mode, so they are destroyed after it.
        mode = std::make_unique<MCHPWR_test>(&window, &packet, InstrumentVariant::kVka, nullptr);
        LayOutFrame(*mode);
        // A zeroed 256-byte array; the block's bytes fill its start, which needs the block to hold
        // at most 256 bytes.
        std::array<uint8_t, 256> info{};
        const DeviceInfoBlock block = g_deviceInfo.Get();
        std::copy(block.bytes.begin(), block.bytes.end(), info.begin());
        // Copies 64 bytes of the packet's setup area into the 128-byte setup array; the upper 64
        // bytes stay zero.
        packet.ReadBytes(DspCommandPacket::kSetupOffset, setup.data(), 64);
        // The planned run, including its point count, depends on both setup and info, so it has to
        // come after the two copies above.
        run = sim::PlanMultiChannelPower(setup, info);
        // The mode is given the same count of extra result words that the simulator's
        // multi-channel result carries.
        mode->SetExtraWords(sim::kMultiChannelPowerExtraWords);
        // Buffers for run.points samples. If the return is zero or negative, this fatal assertion
        // ends SetUp and gtest skips the test body.
        ASSERT_GT(mode->AllocTraceBuffers(run.points, 1, FrameGeometry::kX0, 0), 0);
        mode->OnMeasurementStart();
    }
    // Resets the global device information to an empty block, so later tests do not see the
    // simulator's span and RBW tables.
    void TearDown() override { g_deviceInfo.Set(DeviceInfoBlock{}); }

    // Turns the simulator's byte result into the 32-bit words ProcessTrace takes.
    std::vector<uint32_t> Result(int64_t nowMs = 0)
    {
        // The fixture's mt19937 advances on each call, so successive results differ while the
        // whole test stays repeatable from seed 5.
        const std::vector<uint8_t> bytes = sim::MultiChannelPowerResult(run, setup, nowMs, random);
        // Rounds the size up to whole words: 10 bytes give 3 words, and the last two bytes stay
        // zero from the initialisation.
        std::vector<uint32_t> words((bytes.size() + 3) / 4, 0);
        std::memcpy(words.data(), bytes.data(), bytes.size());
        return words;
    }

    // Temporary folder for the .spr files the replay tests write.
    TempDir dir;
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<MCHPWR_test> mode;
    // Setup bytes for the run plan; only the first 64 are filled from the packet.
    std::array<uint8_t, 128> setup{};
    sim::MultiChannelPowerRun run;
    // A fixed seed keeps the simulated noise the same on every run of the tests.
    std::mt19937 random{5};
};

// A good record of 62 words (200 samples) with its fields set.
std::vector<uint8_t> GoodRecord(uint16_t points = 200)
{
    // Seed 3 and a fresh run make the spectrum the same on each call with the same point count, so
    // every GoodRecord() is the same 881500 kHz record.
    sim::MultiChannelPowerRun run;
    run.points = points;
    std::mt19937 random(3);
    return sim::MakeChannelRecord(run, 881500, 10, sim::MultiChannelSpectrum(run, 881500, 2, random), sim::RecordStamp{});
}

// Builds a file image: a 4-byte record count written with WriteU32, then the records back to back.
std::vector<uint8_t> FileOf(uint32_t count, const std::vector<std::vector<uint8_t>>& records)
{
    // The count is written as given and can disagree with the records that follow; the reader
    // cases below depend on that.
    std::vector<uint8_t> bytes(4);
    WriteU32(bytes.data(), count);
    for (const auto& r : records)
        bytes.insert(bytes.end(), r.begin(), r.end());
    return bytes;
}

// Each case is read twice, once from memory and once from a real file. Both reads must give the
// same error text, and for accepted cases the same samples.
TEST(SpectrumRecordFile, BadFilesAreRefusedWithTheirReasonAndNothingIsReadPastTheEnd)
{
    const std::vector<uint8_t> good = GoodRecord();
    // 248 bytes are the 62 words that the record's first length word states; several cases below
    // overwrite that word.
    ASSERT_EQ(good.size(), 248u);
    std::vector<uint8_t> shortRecord = good;
    // A length of 12 words, which the reader refuses as too small.
    WriteU16(shortRecord.data(), 12);
    std::vector<uint8_t> longRecord = good;
    // A length of 1701 words, which the reader refuses as too large.
    WriteU16(longRecord.data(), 1701);
    std::vector<uint8_t> highBits = good; // bits 16-31 of the length word are not read
    WriteU32(highBits.data(), 0xABCD0000u | 62);
    std::vector<uint8_t> manyPoints = good; // more points than the record holds
    // With 65535 written at byte 36, the case below still expects 200 samples. The sample count
    // therefore follows the record's size, not this field.
    WriteU16(&manyPoints[36], 65535);
    std::vector<uint8_t> truncatedRecord = FileOf(1, {good});
    // Keeps the 4-byte count and 96 bytes of the 248-byte record. The length word can be read but
    // the data block cannot.
    truncatedRecord.resize(100);

    // samples is checked only for cases whose error is empty.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t index;
        std::string error;
        size_t samples = 0;
    } const cases[] = {
        {"an empty file", {}, 0, "No record to read"},
        {"half a count", {1, 0}, 0, "No record to read"},
        {"zero records, a record after the count", FileOf(0, {good}), 0, "No record to read"},
        {"the count and no record", FileOf(1, {}), 0, "No block length to read"},
        {"a header cut inside its first word", {1, 0, 0, 0, 62, 0}, 0, "No block length to read"},
        {"a record cut short", truncatedRecord, 0, "Data block read error"},
        {"twelve words", FileOf(1, {shortRecord}), 0, "block length too small"},
        {"1701 words", FileOf(1, {longRecord}), 0, "block length too large"},
        {"a bad record before the one asked for", FileOf(2, {shortRecord, good}), 1, "block length too small"},
        {"a count of 2^32 - 1 over three records: the fourth is not there", FileOf(0xFFFFFFFFu, {good, good, good}), 3,
         "No block length to read"},
        {"a count past the records, one that is there", FileOf(5, {good, good, good}), 2, "", 200},
        {"three records, the fourth wraps to the first", FileOf(3, {good, good, good}), 3, "", 200},
        {"the length word's high bits", FileOf(1, {highBits}), 0, "", 200},
        {"65535 points in a record of 200 samples", FileOf(1, {manyPoints}), 0, "", 200},
    };
    // A TempDir of its own, because this plain TEST has no fixture.
    TempDir dir;
    // As the cases show, an index equal to the count wraps to the first record (index 3 of 3 reads
    // record 0). A count larger than the records present is taken at its word: index 2 of a count
    // of 5 over three records is read, while index 3 with a count of 2^32 - 1 fails because there
    // is no fourth record.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpectrumRecord record;
        // The in-memory overload; an empty string means the record was read.
        EXPECT_EQ(SpectrumRecordFile::ReadRecord(c.bytes, c.index, record), c.error);
        // The same file name is rewritten for each case.
        const std::string name = dir.File("case.spr");
        WriteFile(name, c.bytes);
        SpectrumRecord fromFile;
        EXPECT_EQ(SpectrumRecordFile::ReadRecord(name, c.index, fromFile), c.error);
        if (c.error.empty()) {
            EXPECT_EQ(fromFile.samples.size(), c.samples);
            EXPECT_EQ(fromFile.samples, record.samples);
            // Every accepted case is built from GoodRecord, whose channel is 881500 kHz.
            EXPECT_EQ(fromFile.channelKhz, 881500u);
        }
    }
    SpectrumRecord record;
    // A path that was never written gives its own error, different from the empty file's.
    EXPECT_EQ(SpectrumRecordFile::ReadRecord(dir.File("none.spr"), 0, record), "File does not exist");
}

TEST(SpectrumRecordFile, FieldsOfARecord)
{
    std::vector<uint8_t> r = GoodRecord();
    // 59400000 ms is 16.5 hours after midnight.
    WriteU32(&r[4], 59400000);               // 16:30:00 UTC
    WriteU32(&r[8], uint32_t(-33860000));    // latitude
    WriteU32(&r[12], uint32_t(151209000));   // longitude
    // Elevation in metres, read back as elevationM == -12.
    WriteU16(&r[16], uint16_t(-12));
    // 0x80 combined with 11 in the low bits; the low bits come back as satellites == 11.
    r[18] = 0x80 | 11;
    r[19] = uint8_t(int8_t(-5));             // 500 kHz
    // Numerator at byte 24 and denominator at byte 28. With the 500 kHz span the ratio reads in
    // Hz, so 1000 / 4 gives the 250 Hz that Rbw() returns.
    WriteU16(&r[24], 1000);
    WriteU16(&r[28], 4);                     // 250 Hz
    r[26] = 2;
    r[27] = 70;
    r[30] = 1;
    r[31] = 31;
    SpectrumRecord record;
    ASSERT_TRUE(SpectrumRecord::Parse(r, record));
    EXPECT_EQ(record.SpanKhz(), 500u);
    EXPECT_DOUBLE_EQ(record.Rbw(), 250.0);
    EXPECT_EQ(record.TriggerLevel(), -11000);
    EXPECT_TRUE(record.hasTriggerLevel);
    EXPECT_EQ(record.satellites, 11);
    EXPECT_EQ(record.elevationM, -12);
    // LocalDateTime adds eight hours. 16:30:00 becomes 00:30:00 of the next day, and the date
    // rolls over the end of the month.
    const auto [date, time] = MCHPWR_test::LocalDateTime(record);
    EXPECT_EQ(date, "2026-2-1") << "the last day of January, eight hours on";
    EXPECT_EQ(time, "0-30-0");

    // Each case sets the record's time and date fields directly and skips Parse. The expected
    // strings show local time as UTC plus eight hours, with no zero padding, and the year as 2024
    // + yearSince2024.
    struct Case {
        uint32_t ms;
        uint8_t year, month, day;
        const char* date;
        const char* time;
    } const cases[] = {
        {36000000, 2, 6, 15, "2026-6-15", "18-0-0"},
        {57600000, 0, 2, 28, "2024-2-29", "0-0-0"},   // a leap year
        {57600000, 1, 2, 28, "2025-3-1", "0-0-0"},
        {72000000, 2, 12, 31, "2027-1-1", "4-0-0"},
        {59399600, 2, 4, 30, "2026-5-1", "0-30-0"},   // rounded to the second
        {3599500, 2, 7, 4, "2026-7-4", "9-0-0"},     // half a second rounds up
        {3599400, 2, 7, 4, "2026-7-4", "8-59-59"},
    };
    // For example, 72000000 ms is 20:00, and eight hours on is 04:00, so 2026-12-31 rolls into
    // 2027-1-1. 3599500 ms is 00:59:59.5 and rounds up to 01:00:00, shown as 9-0-0. 3599400 ms
    // rounds down to 00:59:59, shown as 8-59-59.
    for (const Case& c : cases) {
        // The record parsed above is reused; only these four fields change between cases.
        record.timeOfDayMs = c.ms;
        record.yearSince2024 = c.year;
        record.month = c.month;
        record.day = c.day;
        const auto [d, t] = MCHPWR_test::LocalDateTime(record);
        EXPECT_EQ(d, c.date) << c.ms;
        EXPECT_EQ(t, c.time) << c.ms;
    }
}

TEST_F(MchpwrTest, ChannelRowsFollowTheRecordsAndAnIndexPastTheListLeavesThem)
{
    // The mode starts with three channels. Row 0 is the header, so channel c shows in row c + 1.
    EXPECT_EQ(mode->ChannelCount(), 3);
    EXPECT_EQ(mode->Row(0), (std::vector<std::string>{"ChPwr_dBm", "PkPwr_dBm", "Fc_MHz", "TrigCnt"}));
    for (int c = 0; c < 3; ++c) {
        // Each result is stamped c seconds later. After trace c, the mode's current channel is
        // channel c.
        ASSERT_EQ(mode->ProcessTrace(Result(1000 * c)), ResultUse::kDrawn);
        // The reference is the simulator's own channel power for the same planned run. It is
        // scaled by 0.01 to the dBm the header names and shown with two decimals.
        const sim::ChannelPowers p = sim::MeasureChannelPowers(run, mode->ChannelKhz(c));
        EXPECT_EQ(mode->Row(c + 1)[0], FormatText("%.2f", p.channelPower * 0.01));
        EXPECT_EQ(mode->Row(c + 1)[1], FormatText("%.2f", p.peakPower * 0.01));
        // The frequency is in MHz with three decimals: 1842500 kHz reads "1842.500".
        EXPECT_EQ(mode->Row(c + 1)[2], FormatText("%.3f", mode->ChannelKhz(c) * 0.001));
        EXPECT_EQ(mode->CurrentChannelKhz(), mode->ChannelKhz(c));
    }
    // A snapshot of every table text, so the test can show that a refused trace leaves the table
    // unchanged.
    const auto before = mode->TableTexts();
    std::vector<uint32_t> result = Result();
    // The three channels are numbered 0 to 2, so 3 lies past the list.
    reinterpret_cast<uint8_t*>(result.data())[12] = 3; // the channel count
    EXPECT_EQ(mode->ProcessTrace(result), ResultUse::kRefused);
    EXPECT_EQ(mode->TableTexts(), before);
    // A refused result still sets the trigger level: the result's byte 3, less 180, times 100. For
    // example, 70 gives -11000.
    EXPECT_EQ(mode->TriggerLevel(), (int32_t(reinterpret_cast<uint8_t*>(result.data())[3]) - 180) * 100);
}

TEST_F(MchpwrTest, ARecordingReplaysTraceByTraceAndRepeatsFromItsFirstRecord)
{
    sim::SpectrumRecording recording;
    std::vector<std::vector<float>> levels;
    sim::RecordStamp stamp;
    // The row shows these as "151, -33": longitude first, each in whole degrees with the fraction
    // dropped, so -33.86 becomes -33.
    stamp.latitudeE6 = -33860000;
    stamp.longitudeE6 = 151209000;
    for (uint32_t khz : {881500u, 1842500u, 2140000u}) {
        levels.push_back(sim::MultiChannelSpectrum(run, khz, 2, random));
        // Each record's levels are kept in levels so the decoded values can be compared with them
        // later.
        recording.Add(sim::MakeChannelRecord(run, khz, 10, levels.back(), stamp));
    }
    const std::vector<uint8_t> bytes = recording.Bytes();
    const std::string name = dir.File("SPrec.spr");
    WriteFile(name, bytes);
    // An empty string means the file was accepted and replay has begun.
    ASSERT_EQ(mode->StartReplay(name), "");
    ASSERT_TRUE(mode->Replaying());

    // Seven traces over three records: trace k replays record k % 3, so traces 3 and 6 go back to
    // the first record.
    for (uint32_t k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        SpectrumRecord record;
        // The reader wraps the index the same way, so this gives the record that trace k should
        // show.
        ASSERT_EQ(SpectrumRecordFile::ReadRecord(bytes, k, record), "");
        // While replaying, the values shown come from the record, not from this live result.
        ASSERT_EQ(mode->ProcessTrace(Result()), ResultUse::kDrawn);
        std::vector<int16_t> expected(run.points);
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i] = record.Level(i);
        EXPECT_EQ(mode->DecodedValues(), expected) << "record " << k % 3;
        // The recorded levels within one step of the 100-dB window.
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_NEAR(expected[i], levels[k % 3][i] * 100.0, 41.0) << i;
        // Channel powers are measured from the planned run at the record's channel, as for live
        // traces.
        const sim::ChannelPowers p = sim::MeasureChannelPowers(run, record.channelKhz);
        EXPECT_EQ(mode->Row(1), (std::vector<std::string>{FormatText("%.2f", p.channelPower * 0.01),
                                                          FormatText("%.2f", p.peakPower * 0.01),
                                                          FormatText("%.3f", record.channelKhz * 0.001), "151, -33"}));
        // The stamp above sets only latitude and longitude. The satellite and elevation values in
        // row 2 are the ones the record carries.
        EXPECT_EQ(mode->Row(2)[2], "sats=9");
        EXPECT_EQ(mode->Row(2)[3], "elev=15 m");
        EXPECT_EQ(mode->CurrentChannelKhz(), record.channelKhz);
        // The replay draws two traces.
        EXPECT_EQ(mode->TraceMode(), TestBase::kTwoTraces);
        EXPECT_EQ(mode->TriggerLevel(), record.TriggerLevel());
    }
    EXPECT_FALSE(window.keyTexts.empty());
    // Trace 6 replays record 0, so key 114 last shows 881500 kHz as "881.500 MHz".
    EXPECT_EQ(window.keyTexts.back(), (std::pair<int, std::string>{114, "Frequency\n881.500 MHz"}));
}

TEST_F(MchpwrTest, TheReplayKeyRefusesARecordOfAnotherSpanOrRbw)
{
    // The mode starts at a 10 MHz span with ratio 20/1, which at this span reads as a 20 kHz RBW.
    ASSERT_EQ(mode->SpanKhz(), 10000);
    ASSERT_EQ(mode->RatioNumerator(), 20u);
    ASSERT_EQ(mode->RatioDenominator(), 1u);
    struct Case {
        int8_t spanCode;
        uint16_t numerator, denominator;
        std::string error;
    } const cases[] = {
        {10, 20, 1, ""},
        {10, 41, 2, ""}, // 20.5 kHz: the same in whole kHz
        {20, 20, 1, "Change span to 20 MHz and RBW to 20.000 kHz first and then try replay again"},
        {10, 25, 1, "Change span to 10 MHz and RBW to 25.000 kHz first and then try replay again"},
        {10, 20, 0, "Change span to 10 MHz and RBW to 0.000 kHz first and then try replay again"},
        {-5, 1000, 1, "Change span to 500 kHz and RBW to 1000.0 Hz first and then try replay again"},
    };
    // Each case rewrites check.spr with one record whose span code and ratio have been changed. A
    // refusal names the record's own span and RBW, and the attempt never changes the mode's span.
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.spanCode));
        std::vector<uint8_t> r = GoodRecord();
        r[19] = uint8_t(c.spanCode);
        WriteU16(&r[24], c.numerator);
        WriteU16(&r[28], c.denominator);
        const std::string name = dir.File("check.spr");
        WriteFile(name, FileOf(1, {r}));
        EXPECT_EQ(mode->StartReplay(name), c.error);
        // Replaying() follows the last attempt only: a refusal after an accepted case leaves it
        // false.
        EXPECT_EQ(mode->Replaying(), c.error.empty());
        EXPECT_EQ(mode->SpanKhz(), 10000);
    }
    // A 500 kHz record is taken once the span and RBW are its own: Hz against Hz.
    packet.SetSetupSetting(MultiChannelSetup::kSpanIndex, 13); // 5 x 100 kHz
    packet.SetSetupSetting(MultiChannelSetup::kRbwRow, 0);     // 1000 points: 500 Hz
    // UpdateSpanParameters must be called before the packet's new settings show in SpanKhz.
    mode->UpdateSpanParameters();
    ASSERT_EQ(mode->SpanKhz(), 50);
    std::vector<uint8_t> r = GoodRecord();
    // Span code -5, the 500 kHz span, with ratio 500/1: 500 Hz.
    r[19] = uint8_t(int8_t(-5));
    WriteU16(&r[24], 500);
    WriteU16(&r[28], 1);
    const std::string name = dir.File("narrow.spr");
    WriteFile(name, FileOf(1, {r}));
    // Refused at a 50 kHz span; the message gives the record's span and RBW.
    EXPECT_EQ(mode->StartReplay(name), "Change span to 500 kHz and RBW to 500.0 Hz first and then try replay again");
    packet.SetSetupSetting(MultiChannelSetup::kSpanIndex, 10); // 50 x 10 kHz
    mode->UpdateSpanParameters();
    ASSERT_EQ(mode->SpanKhz(), 500);
    // Accepted once the mode's span is 500 kHz.
    EXPECT_EQ(mode->StartReplay(name), "");
    // A ratio of 1/2 kHz is the same 500 Hz as the record's 500/1 Hz.
    EXPECT_EQ(mode->RatioNumerator(), 1u);
    EXPECT_EQ(mode->RatioDenominator(), 2u);
    // -250 kHz is half of the 500 kHz span.
    EXPECT_EQ(mode->StartOffsetKhz(), -250);
}

// The recording key: the menu's items and which of them the instrument allows (its
// version byte and the L3-boot pair), the command each one queues, and the question
// alone when the instrument freezes the GUI.
TEST_F(MchpwrTest, TheRecordingMenuOffersWhatTheInstrumentAllowsAndQueuesItsCommand)
{
    PrepareDialogs();
    // Both L3-boot words are built from kPair. In the cases, B equal to A reads as L3 boot
    // disabled, B equal to A XOR 0xAAAA5555 reads as enabled, and both zero read as N/A.
    constexpr uint32_t kPair = 0x13572468;
    // An empty enabled means the first dialog is the question itself, not the list. A code of 0
    // means nothing was queued.
    struct Case {
        const char* what;
        uint8_t version, freeze;
        uint32_t l3A, l3B;
        std::vector<DialogStep> steps;
        std::vector<bool> enabled; // empty: no list
        std::string l3Text;
        uint8_t code;
    } const cases[] = {
        {"an older instrument: recording only", 22, 0, kPair, kPair ^ 0xAAAA5555u, {Pick(0), Acknowledge()},
         {true, false, false, false}, "L3 boot enabled\n( Disable it )", CommandCode::kRedirectResults},
        {"the question answered no", 22, 0, kPair, kPair, {Pick(0), Cancel()}, {true, false, false, false},
         "L3 boot disabled\n( Enable it )", 0},
        {"L3 boot enabled: switched off", 60, 0, kPair, kPair ^ 0xAAAA5555u, {Pick(3)}, {true, true, true, true},
         "L3 boot enabled\n( Disable it )", CommandCode::kL3BootOff},
        {"L3 boot disabled: switched on", 60, 0, kPair, kPair, {Pick(3)}, {true, true, true, true}, "L3 boot disabled\n( Enable it )",
         CommandCode::kL3BootOn},
        {"no L3 boot: three items, burn-in", 60, 0, 0, 0, {Pick(1)}, {true, true, true, false}, "N/A",
         CommandCode::kBurnIn},
        {"a freezing instrument: the question at once", 60, 1, kPair, kPair, {Acknowledge()}, {}, "",
         CommandCode::kRedirectResults},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the simulator's info, then sets version byte 3, the freeze byte
        // 0x13 and both L3-boot words. At version 22 only the first item is on; at 60 every item
        // is on, or three when there is no L3 boot.
        DeviceInfoBlock info = SimulatorInfo();
        info.bytes[3] = c.version;
        info.bytes[0x13] = c.freeze;
        WriteU32(&info.bytes[DeviceInfoBlock::kL3BootWordAOffset], c.l3A);
        WriteU32(&info.bytes[DeviceInfoBlock::kL3BootWordBOffset], c.l3B);
        g_deviceInfo.Set(info);
        packet.ClearCommand(); // the exchange of the case before is over
        packet.DiscardWaitingCommands();
        std::string caption;
        {
            DialogScript script(c.steps);
            // OnSoftKey13 returns 0 in every case, whatever is picked; the effect shows only in
            // the queued command.
            EXPECT_EQ(mode->OnSoftKey13(caption), 0);
            const SeenDialog& first = script.At(0);
            if (c.enabled.empty()) {
                EXPECT_TRUE(first.isMessage);
                EXPECT_EQ(first.title, "The GUI will be closed or frozen!\nProceed?");
            } else {
                ASSERT_TRUE(first.isList);
                EXPECT_EQ(first.title, "Make a selection");
                EXPECT_EQ(first.items, (std::vector<std::string>{"Start Auto Recording", "Burn-in SW and Cfg",
                                                                 "Server IP config", c.l3Text}));
                EXPECT_EQ(first.enabled, c.enabled);
            }
        }
        // Picking recording asks the question first: Acknowledge queues kRedirectResults, and
        // Cancel leaves the code at 0.
        EXPECT_EQ(packet.Code(), c.code);
    }
}

// The threshold and interval keypads: their titles and ranges, the value clamped and
// queued with command 5, the caption anew; the same value again queues nothing.
TEST_F(MchpwrTest, ThresholdAndIntervalKeypadsClampQueueAndCaption)
{
    PrepareDialogs();
    struct Case {
        int key;
        std::string typed;
        int result;
        std::string caption;
        std::string title;
    } const cases[] = {
        {117, "25", 1, "Threshold\n25 dB", "Enter trigger threshold in dB above noise floor"},
        {117, "250", 1, "Threshold\n100 dB", "Enter trigger threshold in dB above noise floor"},
        {117, "100", 0, "", "Enter trigger threshold in dB above noise floor"},
        {118, "20000", 1, "Record Interval\n10000 ms", "Enter minimum recording interval in ms"},
        {118, "250", 1, "Record Interval\n250 ms", "Enter minimum recording interval in ms"},
    };
    // The cases run in order on one mode. The third types 100, the value the second already set by
    // clamping 250, so it returns 0, leaves the caption empty and queues nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        packet.ClearCommand(); // the exchange of the case before is over
        packet.DiscardWaitingCommands();
        std::string caption;
        DialogScript script({Type(c.typed)});
        // Key 117 is handled by OnSoftKey11 and key 118 by OnSoftKey12.
        EXPECT_EQ(c.key == 117 ? mode->OnSoftKey11(caption) : mode->OnSoftKey12(caption), c.result);
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(script.At(0).title, c.title);
        // Result 1 goes with a queued kApplySetup. After ClearCommand, result 0 leaves the code at
        // 0.
        EXPECT_EQ(packet.Code(), c.result ? CommandCode::kApplySetup : 0);
    }
    // The threshold ends at 100 dB, clamped from 250. The interval ends at 250 ms, the last case,
    // after 20000 had been clamped to 10000.
    EXPECT_EQ(mode->ThresholdDb(), 100);
    EXPECT_EQ(packet.SetupSetting(MultiChannelSetup::kRecordIntervalMs), 250u);
    // The soft-key texts are rebuilt from the stored values.
    EXPECT_EQ(mode->GetSoftKeyText(117), "Threshold\n100 dB");
    EXPECT_EQ(mode->GetSoftKeyText(118), "Record Interval\n250 ms");
    // The captions and the title in Chinese come from the string table.
    g_uiLanguage = 1;
    // With g_uiLanguage 1, the same stored value appears under the Chinese caption.
    EXPECT_EQ(mode->GetSoftKeyText(117), "门限\n100 dB");
    EXPECT_EQ(mode->GetSoftKeyText(119), "开始记录\n烧写软件\n服务器+L3启动");
    EXPECT_EQ(mode->GetStatusText(), "上: 信道功率; 下: 信道频谱.");
    {
        // The recording menu's title too.
        std::string caption;
        DialogScript script({Cancel()});
        // Cancel closes the list, so nothing is queued.
        mode->OnSoftKey13(caption);
        ASSERT_EQ(script.Seen().size(), 1u);
        EXPECT_TRUE(script.At(0).isList);
        EXPECT_EQ(script.At(0).title, "请选择");
    }
    // Back to English, so later tests start in language 0.
    g_uiLanguage = 0;
}

// The title line as the mode draws it, or as `reference` draws the same status text with
// the hint `hint` in the place and colour the hint takes.
QImage TitlePicture(ChScan_Test& mode, const std::string* hint)
{
    // The image has the frame's width and the height of the area above the graph, filled black.
    // Two drawings can then be compared pixel for pixel.
    QImage image(FrameGeometry::kWidth, FrameGeometry::kY0, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    CDC dc(&painter);
    // With no hint, the mode draws its own title.
    if (!hint) {
        mode.DrawTitleText(&dc, 0);
        return image;
    }
    const CRect graph = FrameGeometry::Main();
    // The reference box spans the graph's width, from 30 to 2 pixels above its top. The status
    // text is drawn at the left in trace colour 0 and the hint at the right in trace colour 1.
    CRect box(graph.left, graph.top - 30, graph.right, graph.top - 2);
    // Transparent mode leaves the black fill under both texts.
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(g_drawColors.trace[0]);
    dc.DrawText(mode.GetStatusText(), &box, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    dc.SetTextColor(g_drawColors.trace[1]);
    dc.DrawText(*hint, &box, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    return image;
}

// The hint right of the title names what a tap on the table edits: the channel scan's
// table holds a channel a column, this mode's a channel a row. Both in either language.
TEST_F(MchpwrTest, TheTitlesHintNamesWhatATapEdits)
{
    TestApp();
    DspCommandPacket scanPacket;
    // A channel-scan mode with its own packet, laid out the same way, for the column hint.
    ChScan_Test scan(&window, &scanPacket, InstrumentVariant::kVka, nullptr);
    LayOutFrame(scan);
    // mode.get() is stored as a ChScan_Test*, so MCHPWR_test converts to that base, and the same
    // TitlePicture serves both.
    struct Case {
        const char* name;
        ChScan_Test* mode;
        uint8_t language;
        std::string hint, otherHint;
    } const cases[] = {
        {"rows", mode.get(), 0, "Tap any row to reconfig frequency.", "Tap any column to reconfig frequency."},
        {"rows_chinese", mode.get(), 1, "点击任一行以重设频率.", "点击任一列以重设频率."},
        {"columns", &scan, 0, "Tap any column to reconfig frequency.", "Tap any row to reconfig frequency."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_uiLanguage = c.language;
        const QImage drawn = TitlePicture(*c.mode, nullptr);
        const QImage expected = TitlePicture(*c.mode, &c.hint);
        const QImage other = TitlePicture(*c.mode, &c.otherHint);
        // The language is set only while the three pictures are drawn, and reset before the
        // checks, so a failed expectation cannot leave Chinese set.
        g_uiLanguage = 0;
        SavePicture(drawn, std::string("mchpwr_title_") + c.name);
        // The picture must match the reference with the right hint. It must also differ from the
        // one with the other hint, which shows the comparison can tell them apart.
        EXPECT_TRUE(drawn == expected) << "the hint is not \"" << c.hint << "\"";
        EXPECT_FALSE(drawn == other) << "the pictures cannot tell the hints apart";
    }
}
} // namespace
