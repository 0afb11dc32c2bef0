// IQ captures taken from the keys against the simulated DSP, as an operator takes them:
// the single capture of key 112, and the continuous recording entered through the ADC
// clock menu, recorded, stopped and left again. The files decode with the file manager's
// decoder and hold the simulator's tone at its frequency; a recorder killed mid-file
// leaves whole blocks that decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/AppGlobals.h"
#include "app/IqRecordingFile.h"
#include "core/CommandCode.h"
#include "core/CommonSettingsBlock.h"
#include "core/GnssFix.h"
#include "core/GlobalSettings.h"
#include "platform/ByteOrder.h"
#include "platform/Paths.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/support/Process.h"

namespace fs = std::filesystem;

namespace {

constexpr int kAdcClockMenuItem = 16; // in key 120's menu
constexpr int kNormalAdc = 0;         // in the ADC clock menu
constexpr int kContinuousIq10Mhz = 2;
constexpr int kIqCaptureChoice = 3;   // in key 112's list
constexpr int kContinuousChoice = 5;
constexpr int kCaptureChoices = 7;
constexpr uint32_t kPairsPerBlock = sim::DspSimulator::kIqPairsPerBlock;
constexpr double kRateMhz = 20.0;      // the simulated instrument's IQ sample rate
constexpr double kToneOffsetMhz = 1.0; // its tone: a twentieth of the rate above the centre
constexpr const char* kRecordingDriveVariable = "VKA_TEST_RECORDING_DRIVE";

std::vector<uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::string ReadText(const fs::path& path)
{
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::vector<fs::path> FilesEndingIn(const fs::path& folder, const std::string& ending)
{
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
            files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::complex<float>> DecodedPairs(const fs::path& data)
{
    const std::vector<uint8_t> bytes = ReadAll(data);
    std::vector<std::complex<float>> pairs(bytes.size() / 8);
    for (size_t k = 0; k < pairs.size(); ++k) {
        float iq[2];
        std::memcpy(iq, &bytes[8 * k], sizeof iq);
        pairs[k] = {iq[0], iq[1]};
    }
    return pairs;
}

double Magnitude(const std::vector<std::complex<float>>& x, double offsetMhz)
{
    std::complex<double> sum = 0;
    const double step = -2.0 * M_PI * offsetMhz / kRateMhz;
    for (size_t n = 0; n < x.size(); ++n)
        sum += std::complex<double>(x[n]) * std::polar(1.0, step * double(n));
    return std::abs(sum) / double(x.size());
}

// The offset from the centre (MHz, 50 kHz steps across the band) that holds the most power.
double StrongestOffsetMhz(const std::vector<std::complex<float>>& x)
{
    double best = 0, bestMagnitude = -1;
    for (int k = -200; k <= 200; ++k) {
        const double f = k * 0.05;
        const double m = Magnitude(x, f);
        if (m > bestMagnitude) {
            bestMagnitude = m;
            best = f;
        }
    }
    return best;
}

// Decodes `file` as the file manager does, beside itself, and checks the tone: the
// strongest component sits 1 MHz above the centre and stands far above its mirror.
void ExpectToneInDecodedFile(const fs::path& file, size_t pairs)
{
    SCOPED_TRACE(file.filename().string());
    ASSERT_TRUE(DecodeIqRecordingFile(file.string(), file.string()));
    const std::vector<std::complex<float>> x = DecodedPairs(IqDataFileName(file.string()));
    ASSERT_EQ(x.size(), pairs);
    EXPECT_NEAR(StrongestOffsetMhz(x), kToneOffsetMhz, 0.026);
    EXPECT_GT(Magnitude(x, kToneOffsetMhz), 20 * Magnitude(x, -kToneOffsetMhz));
}

std::vector<uint32_t> ArgumentsOf(const sim::DspSimulator& dsp, uint8_t code)
{
    std::vector<uint32_t> arguments;
    for (const auto& c : CommandsWithCode(dsp, code))
        arguments.push_back(ReadU32(&c[152]));
    return arguments;
}

class IqCaptureLive : public LiveModeTest {
protected:
    void SetUp() override
    {
        LiveModeTest::SetUp();
        const char* given = std::getenv(kRecordingDriveVariable);
        drive = given ? fs::path(given) : usb.Path();
        // One USB drive, so the capture key's folder is "E:\" without asking.
        SetDriveRootsForTesting({{'E', drive.string(), true}});
    }
    void TearDown() override
    {
        SetDriveRootsForTesting({});
        LiveModeTest::TearDown();
    }

    // Key 112's list: which choices are enabled, and their texts.
    std::vector<bool> CaptureChoices(CVKAHXTDlg& w, std::vector<std::string>* texts = nullptr)
    {
        std::vector<bool> enabled;
        steps.push_back([&](CDialog& d) {
            for (int i = 0; i < kCaptureChoices; ++i)
                enabled.push_back(d.GetDlgItem(kSelectionFirstKeyId + i)->IsWindowEnabled());
            d.ClickDlgItem(IDCANCEL);
            return IDCANCEL;
        });
        const size_t listed = lists.size();
        w.ClickDlgItem(112);
        if (texts && lists.size() > listed)
            *texts = lists.back();
        return enabled;
    }

    // The operator sets the ADC from key 120's menu; the instrument answers with its device
    // information, and the window closes so that it opens again on a new link.
    void ChooseAdcState(CVKAHXTDlg& w, int item)
    {
        ASSERT_TRUE(Pump([&] { return w.Packet().Code() == 0; }));
        steps.push_back(Pick(kAdcClockMenuItem));
        steps.push_back(Pick(item));
        w.OnCommand(120);
        EXPECT_TRUE(steps.empty());
        ASSERT_TRUE(Pump([&] { return w.ModalResult() >= 0; }, 20000)) << w.StatusText();
        EXPECT_EQ(g_restartCode.load(), RestartCode::kReopenWindow);
    }

    // Starts a recording of one minute from key 112 once the window offers it.
    void StartRecording(CVKAHXTDlg& w)
    {
        std::vector<std::string> texts;
        const std::vector<bool> enabled = CaptureChoices(w, &texts);
        ASSERT_EQ(enabled.size(), size_t(kCaptureChoices));
        ASSERT_GT(texts.size(), size_t(kContinuousChoice));
        EXPECT_EQ(texts[kContinuousChoice], "Start Continuous IQ capture");
        ASSERT_TRUE(enabled[kContinuousChoice]) << "the continuous IQ ADC state offers the recording";
        ASSERT_TRUE(Pump([&] { return w.Packet().Code() == 0; }));
        steps.push_back(Pick(kContinuousChoice));
        steps.push_back(Type("1"));
        w.ClickDlgItem(112);
        EXPECT_TRUE(steps.empty());
    }

    TempDir usb;
    fs::path drive;
};

} // namespace

// Key 112's single capture against the simulator as it starts: offered with the
// instrument's duration, sample count and rate, filed on the drive as the instrument sent
// it, and decoded by the file manager's decoder into the simulator's tone, 1 MHz above
// the centre of 875 MHz.
TEST_F(IqCaptureLive, SingleCaptureFromTheKeyDecodesToTheSimulatorsTone)
{
    Run([&](CVKAHXTDlg& w, CDialog&) {
        std::vector<std::string> texts;
        const std::vector<bool> enabled = CaptureChoices(w, &texts);
        ASSERT_EQ(enabled.size(), size_t(kCaptureChoices));
        ASSERT_GT(texts.size(), size_t(kIqCaptureChoice));
        EXPECT_EQ(texts[kIqCaptureChoice], "Capture 205 us IQ data:\n4096 pairs @ Fs=20 MHz");
        EXPECT_TRUE(enabled[kIqCaptureChoice]) << "the instrument reports room for an IQ capture";
        EXPECT_FALSE(enabled[kContinuousChoice]) << "not in the continuous IQ ADC state";

        ASSERT_TRUE(Pump([&] { return w.Packet().Code() == 0; }));
        steps.push_back(Pick(kIqCaptureChoice));
        w.ClickDlgItem(112);
        // The writer has written the file and the window has taken note that it is done.
        ASSERT_TRUE(Pump([&] { return FilesEndingIn(drive, ".iqr").size() == 1 && !g_captureWriting.load(); },
                         15000))
            << w.StatusText();
        EXPECT_EQ(ArgumentsOf(*dsp, CommandCode::kCaptureTransfer).size(), 1u) << "the capture is ended at the instrument";
    });
    const std::vector<fs::path> files = FilesEndingIn(drive, ".iqr");
    ASSERT_EQ(files.size(), 1u);
    ASSERT_EQ(dsp->CapturesSent().size(), 1u);
    EXPECT_EQ(ReadAll(files[0]), dsp->CapturesSent()[0]);
    ExpectToneInDecodedFile(files[0], kPairsPerBlock);
    EXPECT_EQ(ReadText(IqTextFileName(files[0].string())),
              "Fc=875.000 MHz\nFs=20.000000 MHz\nUsable BW=16 MHz\nSample pairs=4096");
}

// The continuous road from the keys: the ADC clock menu enters continuous IQ gathering,
// the window opens again in that state and offers the recording, which fills numbered
// files one second each until the same key stops it; the files decode to the tone; the
// menu returns to normal operation, and the recording is no longer offered.
TEST_F(IqCaptureLive, ContinuousRecordingFromTheKeys)
{
    dsp->SetIqBlockInterval(20);
    Run([&](CVKAHXTDlg& w, CDialog&) {
        EXPECT_FALSE(CaptureChoices(w).at(kContinuousChoice));
        ChooseAdcState(w, kContinuousIq10Mhz);
    });
    EXPECT_EQ(ArgumentsOf(*dsp, CommandCode::kAdcClock), (std::vector<uint32_t>{28 + kContinuousIq10Mhz}));

    Run([&](CVKAHXTDlg& w, CDialog&) {
        EXPECT_EQ(w.Echo().Get(Settings::kAdcState), 2u) << "the instrument stays in the state it was put in";
        StartRecording(w);
        ASSERT_TRUE(Pump([&] { return w.StatusText() == "File-seq: 1"; }, 30000)) << w.StatusText();

        std::vector<std::string> texts;
        ASSERT_TRUE(Pump([&] { return w.Packet().Code() == 0 && w.Echo().Get(Settings::kContinuousIqRunning); }));
        EXPECT_TRUE(CaptureChoices(w, &texts).at(kContinuousChoice));
        EXPECT_EQ(texts.at(kContinuousChoice), "Stop continuous IQ capture");
        steps.push_back(Pick(kContinuousChoice));
        w.ClickDlgItem(112);
        ASSERT_TRUE(Pump([&] { return !w.Echo().Get(Settings::kContinuousIqRunning); })) << w.StatusText();
        EXPECT_EQ(ArgumentsOf(*dsp, CommandCode::kContinuousIq), (std::vector<uint32_t>{60, 0}));

        // Every file is whole and counted; the first two hold a second of blocks each.
        const std::vector<fs::path> files = FilesEndingIn(drive, ".iqr");
        ASSERT_GE(files.size(), 2u);
        size_t pairs = 0;
        for (const fs::path& f : files) {
            const std::vector<uint8_t> bytes = ReadAll(f);
            ASSERT_GE(bytes.size(), 40u) << f;
            EXPECT_EQ(4 * uint64_t(ReadU32(&bytes[24])), bytes.size() - 40) << f;
            pairs += (bytes.size() - 40) / 4;
        }
        EXPECT_EQ(pairs, dsp->CapturesSent().size() * kPairsPerBlock) << "every block sent is filed";
        ExpectToneInDecodedFile(files[0], 10 * kPairsPerBlock);
        EXPECT_NE(ReadText(IqTextFileName(files[0].string())).find("Fc=875.0000 MHz\nFs=20.000000 MHz\n"),
                  std::string::npos);
        // Recorded without a GNSS fix: the description claims no position.
        EXPECT_FALSE(g_gnssFix.Get().HasFix());
        EXPECT_NE(ReadText(IqTextFileName(files[0].string())).find("No valid GPS info\n"), std::string::npos)
            << ReadText(IqTextFileName(files[0].string()));

        ChooseAdcState(w, kNormalAdc);
    });
    EXPECT_EQ(ArgumentsOf(*dsp, CommandCode::kAdcClock), (std::vector<uint32_t>{30, 28}));

    Run([&](CVKAHXTDlg& w, CDialog&) {
        EXPECT_EQ(w.Echo().w[3] & 0x98000000u, 0u) << "normal ADC operation";
        const std::vector<bool> enabled = CaptureChoices(w);
        EXPECT_FALSE(enabled.at(kContinuousChoice));
        EXPECT_TRUE(enabled.at(kIqCaptureChoice));
    });
}

// Run only as the child of the test below: records from the keys until it is killed, and
// says when the second file is partly written.
TEST_F(IqCaptureLive, DISABLED_RecordUntilKilled)
{
    if (!std::getenv(kRecordingDriveVariable))
        GTEST_SKIP() << "run by RecorderKilledMidFileLeavesWholeBlocksThatDecode";
    Run([&](CVKAHXTDlg& w, CDialog&) { ChooseAdcState(w, kContinuousIq10Mhz); });
    Run([&](CVKAHXTDlg& w, CDialog&) {
        StartRecording(w);
        ASSERT_TRUE(Pump([&] { return w.StatusText() == "File-seq: 0"; }, 30000)) << w.StatusText();
        const uint64_t threeBlocks = 40 + 3 * 4 * uint64_t(kPairsPerBlock);
        ASSERT_TRUE(Pump(
            [&] {
                const auto files = FilesEndingIn(drive, "_1.iqr");
                std::error_code error;
                return files.size() == 1 && fs::file_size(files[0], error) >= threeBlocks;
            },
            30000));
        std::printf("mid-file\n");
        std::fflush(stdout);
        Pump([] { return false; }, 60000); // until killed
    });
}

// A recorder killed (SIGKILL) in the middle of a file: the file it left counts the blocks
// that landed whole, and the decoder turns exactly those into the simulator's tone.
TEST(IqRecorderKilled, RecorderKilledMidFileLeavesWholeBlocksThatDecode)
{
    TempDir drive;
    ChildOptions options;
    options.environment = {std::string(kRecordingDriveVariable) + "=" + drive.Path().string(), "QT_QPA_PLATFORM=offscreen"};
    ChildProcess recorder("tests/modes/vka_modes_tests",
                          {"--gtest_filter=IqCaptureLive.DISABLED_RecordUntilKilled", "--gtest_also_run_disabled_tests"},
                          options);
    ASSERT_TRUE(recorder.Started());
    bool midFile = false;
    for (int lines = 0; lines < 200 && !midFile; ++lines) {
        const std::string line = recorder.ReadLine(60000);
        midFile = line == "mid-file";
        if (line.empty())
            break;
    }
    ASSERT_TRUE(midFile) << recorder.ReadToEnd(1000);
    EXPECT_EQ(recorder.Kill(), 128 + SIGKILL);

    const std::vector<fs::path> files = FilesEndingIn(drive.Path(), ".iqr");
    ASSERT_EQ(files.size(), 2u);
    const uint64_t blockBytes = 4 * uint64_t(kPairsPerBlock);
    for (const fs::path& f : files) {
        SCOPED_TRACE(f.filename().string());
        const std::vector<uint8_t> bytes = ReadAll(f);
        ASSERT_GE(bytes.size(), 40u);
        const uint32_t counted = ReadU32(&bytes[24]);
        EXPECT_EQ(counted % kPairsPerBlock, 0u) << "whole blocks are counted";
        EXPECT_GE(counted, 3 * kPairsPerBlock);
        EXPECT_LE(4 * uint64_t(counted), bytes.size() - 40);
        EXPECT_LT(bytes.size() - 40 - 4 * uint64_t(counted), blockBytes) << "at most the block being written is left out";
        ExpectToneInDecodedFile(f, counted);
        // The header's scale is 1 and there is no block length: the floats are the samples.
        const std::vector<std::complex<float>> x = DecodedPairs(IqDataFileName(f.string()));
        for (size_t k = 0; k < x.size(); k += 997)
            ASSERT_EQ(x[k], std::complex<float>(float(int16_t(ReadU16(&bytes[40 + 4 * k]))),
                                                float(int16_t(ReadU16(&bytes[42 + 4 * k])))))
                << "pair " << k;
    }
    EXPECT_NE(files[1].filename().string().find("_1.iqr"), std::string::npos);
}
