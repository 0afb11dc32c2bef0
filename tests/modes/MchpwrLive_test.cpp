// The multi-channel power mode in the operator's window against the simulated DSP: chosen
// from the mode menu, the table reading the powers the instrument measured on each
// channel, the threshold and interval keys reaching the instrument, the autonomous
// recording started from the recording key, retrieved into a "*.spr" file when the GUI
// resumes and replayed trace by trace, and the picture in both colour schemes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "app/CVKAHXTDlg.h"
#include "core/CommandCode.h"
#include "core/DspLinkWindow.h"
#include "core/DisplayState.h"
#include "core/GlobalSettings.h"
#include "core/SpectrumRecordFile.h"
#include "core/TextFormat.h"
#include "modes/cellular/MCHPWR_test.h"
#include "platform/ByteOrder.h"
#include "sim/MultiChannelPowerModel.h"
#include "tests/modes/CellularLiveSupport.h"
#include "tests/support/QtTestApp.h"

namespace fs = std::filesystem;

namespace {
constexpr int kModeMenuItem = 15;
const uint32_t kChannels[3] = {881500, 1842500, 2140000}; // the factory list

MCHPWR_test* Power(CVKAHXTDlg& window) { return dynamic_cast<MCHPWR_test*>(window.Mode()); }

std::vector<std::string> Row(CVKAHXTDlg& window, int row)
{
    MCHPWR_test* mode = Power(window);
    return mode ? mode->Row(row) : std::vector<std::string>(4);
}

QRgb Qt(COLORREF c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

class MchpwrLive : public CellularLiveTest {
protected:
    // The mode chosen from key 120's menu; `body` runs once its third channel is there.
    void Run(const Body& body)
    {
        RunMode<MCHPWR_test>(kModeMenuItem, [](CVKAHXTDlg& w) { return !Row(w, 3)[0].empty(); }, body);
    }
    // The run the instrument planned from the latest start.
    sim::MultiChannelPowerRun PlannedRun()
    {
        const auto start = CommandsWithCode(*dsp, CommandCode::kStart).back();
        std::array<uint8_t, 128> setup{};
        std::copy(start.begin() + 24, start.begin() + 152, setup.begin());
        return sim::PlanMultiChannelPower(setup, dsp->DeviceInfo());
    }
    // The three rows the table must show for what the instrument measures.
    static std::vector<std::string> ExpectedRow(const sim::MultiChannelPowerRun& run, uint32_t khz)
    {
        const sim::ChannelPowers p = sim::MeasureChannelPowers(run, khz);
        return {FormatText("%.2f", p.channelPower * 0.01), FormatText("%.2f", p.peakPower * 0.01),
                FormatText("%.3f", khz * 0.001)};
    }
    static bool Triggers(const sim::MultiChannelPowerRun& run, uint32_t khz, int thresholdDb)
    {
        const sim::ChannelPowers p = sim::MeasureChannelPowers(run, khz);
        return p.peakPower > p.noiseFloor + thresholdDb * 100;
    }
};

TEST_F(MchpwrLive, MeasuresTheListThenRecordsOnItsOwnAndReplaysTheRecordingTraceByTrace)
{
    dsp->SetDeviceInfoByte(0x13, 1); // the GUI freezes when the instrument takes over
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        // The start carries the mode, the factory span and RBW and the channel list.
        const auto start = CommandsWithCode(*dsp, CommandCode::kStart).back();
        EXPECT_EQ(start[2], MCHPWR_test::kModeId);
        EXPECT_EQ(ReadU32(&start[24]) & 0xF, 4u) << "the 10 MHz span";
        EXPECT_EQ(start[24 + 22], 3);
        EXPECT_EQ(start[24 + 23], 10);
        for (size_t c = 0; c < 3; ++c)
            EXPECT_EQ(ReadU32(&start[48 + 4 * c]), kChannels[c]);
        const sim::MultiChannelPowerRun run = PlannedRun();
        EXPECT_EQ(Power(window)->PointCount(), run.points);
        EXPECT_EQ(d.GetDlgItem(115)->GetWindowText(), "Span\n10 MHz");
        EXPECT_EQ(d.GetDlgItem(116)->GetWindowText(), "RBW\n20 kHz");
        EXPECT_EQ(Row(window, 0), (std::vector<std::string>{"ChPwr_dBm", "PkPwr_dBm", "Fc_MHz", "TrigCnt"}));

        // Each channel's row reads the powers the instrument measured there, and a channel
        // whose peak stands 10 dB over the noise has triggered.
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE(kChannels[c]);
            const std::vector<std::string> expected = ExpectedRow(run, kChannels[c]);
            EXPECT_TRUE(Pump([&] {
                const auto row = Row(window, c + 1);
                return std::vector<std::string>(row.begin(), row.begin() + 3) == expected;
            })) << ::testing::PrintToString(Row(window, c + 1));
            const unsigned count = unsigned(std::strtoul(Row(window, c + 1)[3].c_str(), nullptr, 10));
            EXPECT_EQ(count != 0, Triggers(run, kChannels[c], 10)) << Row(window, c + 1)[3];
        }
        EXPECT_EQ(Row(window, 4), std::vector<std::string>(4)) << "no row past the list";

        // The threshold and the recording interval go to the instrument with command 5.
        ClickOnceEnabled(window, d, 117, Type("12"));
        EXPECT_TRUE(Pump([&] { return !CommandsWithCode(*dsp, CommandCode::kApplySetup).empty(); }));
        EXPECT_EQ(CommandsWithCode(*dsp, CommandCode::kApplySetup).back()[24 + 23], 12);
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(117)->GetWindowText() == "Threshold\n12 dB"; }));
        const sim::ChannelPowers floor = sim::MeasureChannelPowers(run, kChannels[0]);
        const int32_t trigger = (int32_t(std::lround(floor.noiseFloor / 100.0 + 12 + 180)) - 180) * 100;
        EXPECT_TRUE(Pump([&] { return Power(window)->TriggerLevel() == trigger; })) << Power(window)->TriggerLevel();
        const size_t applied = CommandsWithCode(*dsp, CommandCode::kApplySetup).size();
        ClickOnceEnabled(window, d, 118, Type("500"));
        EXPECT_TRUE(Pump([&] { return CommandsWithCode(*dsp, CommandCode::kApplySetup).size() > applied; }));
        EXPECT_EQ(ReadU32(&CommandsWithCode(*dsp, CommandCode::kApplySetup).back()[24 + 16]), 500u);
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(118)->GetWindowText() == "Record Interval\n500 ms"; }));

        // The recording key asks first; yes hands the instrument over (command 46) and the
        // GUI freezes while it records the channels that trigger.
        steps.push_back(Acknowledge());
        Press(window, d, 119);
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back(), "The GUI will be closed or frozen!\nProceed?");
        EXPECT_TRUE(Pump([&] { return CommandsWithCode(*dsp, CommandCode::kRedirectResults).size() == 1; }));
        EXPECT_TRUE(Pump([&] { return window.StatusText() == "GUI frozen. Click here to resume."; }));
        size_t triggering = 0;
        for (uint32_t khz : kChannels)
            triggering += Triggers(run, khz, 12) ? 1 : 0;
        ASSERT_GT(triggering, 0u);
        EXPECT_EQ(dsp->StoredSpectrumRecords(), triggering);

        // Resumed, the GUI learns of the recording and fetches it (command 47, yes to the
        // question) into a "*.spr" file holding the instrument's bytes.
        d.ClickDlgItem(IDOK);
        EXPECT_TRUE(Pump([&] { return CommandsWithCode(*dsp, CommandCode::kRetrieveRecording).size() == 1; }, 15000));
        EXPECT_NE(std::find(asked.begin(), asked.end(), "Needs to retrieve recorded spetral data!"), asked.end());
        std::vector<uint8_t> recording;
        EXPECT_TRUE(Pump([&] {
            const auto captures = dsp->CapturesSent();
            if (captures.empty())
                return false;
            recording = captures.back();
            for (const auto& entry : fs::directory_iterator("results"))
                if (entry.path().extension() == ".spr" && fs::file_size(entry.path()) == recording.size())
                    return true;
            return false;
        }, 10000));
        fs::path file;
        for (const auto& entry : fs::directory_iterator("results"))
            if (entry.path().extension() == ".spr")
                file = entry.path();
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(file.filename().string().rfind("SPrec", 0), 0u) << file;
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> stored{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(stored, recording);
        EXPECT_EQ(ReadU32(stored.data()), triggering);
        EXPECT_EQ(dsp->StoredSpectrumRecords(), 0u) << "handed over";
        EXPECT_TRUE(Pump([&] { return window.Measuring() && !Row(window, 3)[0].empty(); }, 10000));

        // The replay key picks the file; the header shows the position column and the
        // setup keys rest.
        EXPECT_TRUE(Pump([&] { return !g_captureWriting.load(); }));
        steps.push_back(Pick(0));
        Press(window, d, 109);
        MCHPWR_test& mode = *Power(window);
        ASSERT_TRUE(mode.Replaying()) << (asked.empty() ? "" : asked.back());
        EXPECT_EQ(d.GetDlgItem(109)->GetWindowText(), "Replay\nEnabled");
        EXPECT_EQ(mode.ReplayPath(), "results\\" + file.filename().string());
        EXPECT_TRUE(Pump([&] { return Row(window, 0)[3] == "lon,lat_deg"; }));
        for (int key : {110, 111, 114, 115, 116, 117, 118, 119})
            EXPECT_TRUE(Pump([&] { return !d.GetDlgItem(key)->IsWindowEnabled(); })) << key;
        Pump([] { return false; }, 300); // results go on: the keys stay at rest
        for (int key : {110, 111, 114, 115, 116, 117, 118, 119})
            EXPECT_FALSE(d.GetDlgItem(key)->IsWindowEnabled()) << key;

        // Every replayed trace is the recorded one, record after record and round again:
        // paused between results, the trace shown is the record the counter last took.
        // The pauses come one, two, ... results apart, so that every record is met.
        std::vector<bool> seen(triggering, false);
        uint32_t last = mode.ReplayCounter();
        for (uint32_t k = 0; k < 4 * triggering + 2 && std::find(seen.begin(), seen.end(), false) != seen.end(); ++k) {
            SCOPED_TRACE(k);
            const uint32_t wanted = last + 1 + k % triggering;
            EXPECT_TRUE(Pump([&] { return mode.ReplayCounter() >= wanted; }, 10000));
            d.ClickDlgItem(IDOK); // pause
            Pump([] { return false; }, 250);
            const uint32_t counter = mode.ReplayCounter();
            last = counter;
            ASSERT_GT(counter, 0u);
            SpectrumRecord record;
            ASSERT_EQ(SpectrumRecordFile::ReadRecord(stored, counter - 1, record), "");
            std::vector<int16_t> expected(record.samples.size());
            for (size_t i = 0; i < expected.size(); ++i)
                expected[i] = record.Level(i);
            const std::vector<int16_t> shown = mode.DecodedValues();
            EXPECT_EQ(shown, expected) << "record " << (counter - 1) % triggering;
            EXPECT_EQ(Row(window, 1)[2], FormatText("%.3f", record.channelKhz * 0.001));
            EXPECT_EQ(Row(window, 1)[3], "-122, 37") << "the instrument's position, whole degrees";
            EXPECT_EQ(Row(window, 2)[2], "sats=9");
            if (k == 0)
                SavePicture(GrabImage(d.Widget()), "mchpwr_replay");
            if (shown == expected)
                seen[(counter - 1) % triggering] = true;
            d.ClickDlgItem(IDOK); // on again
        }
        EXPECT_EQ(seen, std::vector<bool>(triggering, true));

        // Off again: the live table and span.
        Press(window, d, 109);
        EXPECT_FALSE(mode.Replaying());
        EXPECT_EQ(d.GetDlgItem(109)->GetWindowText(), "Replay\nDisabled");
        EXPECT_TRUE(Pump([&] { return Row(window, 0)[3] == "TrigCnt" && !Row(window, 3)[0].empty(); }));
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(117)->IsWindowEnabled(); }));
    });
}

TEST_F(MchpwrLive, NoFileToReplayAndAveragingAndRbwRestartTheRunWithTheirFields)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        // No recording to replay yet: the operator is told, and the replay stays off.
        Press(window, d, 109);
        EXPECT_NE(std::find(asked.begin(), asked.end(), "File does not exist"), asked.end());
        EXPECT_FALSE(Power(window)->Replaying());
        EXPECT_EQ(d.GetDlgItem(109)->GetWindowText(), "Replay\nDisabled");

        EXPECT_EQ(d.GetDlgItem(111)->GetWindowText(), "Averaging: 2");
        size_t starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        steps.push_back(Pick(3)); // 16
        Press(window, d, 111);
        Restarted(starts);
        EXPECT_EQ((ReadU32(&CommandsWithCode(*dsp, CommandCode::kStart).back()[32]) >> 25) & 7, 3u);
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(111)->GetWindowText() == "Averaging: 16"; }));

        // The RBW list: the left column from the span and the RBW table, the right from
        // the fast rate; the fast choice of row 2 runs 10 MHz at 1000 / 2^15 MHz a point.
        starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        steps.push_back(Pick(5));
        Press(window, d, 116);
        ASSERT_FALSE(lists.empty());
        EXPECT_EQ(lists.back(), (std::vector<std::string>{"10 kHz", "122.070 kHz", "20 kHz", "61.035 kHz", "25 kHz",
                                                          "30.518 kHz", "50 kHz", "15.259 kHz", "100 kHz", "7.629 kHz"}));
        Restarted(starts);
        const auto start = CommandsWithCode(*dsp, CommandCode::kStart).back();
        EXPECT_EQ(ReadU32(&start[24]) >> 28, 5u);
        const sim::MultiChannelPowerRun run = PlannedRun();
        EXPECT_TRUE(Pump([&] { return Power(window)->PointCount() == run.points; }));
        EXPECT_EQ(run.points, 328) << "10 MHz at 30.518 kHz";
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(116)->GetWindowText() == "RBW\n30.518 kHz"; }));
        // The markers read the channel's frequency.
        // The channel moves on with the results: the read-out is taken between two equal
        // readings of the channel it was made for.
        MCHPWR_test& mode = *Power(window);
        std::string marker;
        uint32_t channelKhz = 0;
        EXPECT_TRUE(Pump([&] {
            channelKhz = mode.CurrentChannelKhz();
            marker = mode.GetMarkerText(0, run.points / 2);
            return mode.CurrentChannelKhz() == channelKhz;
        }));
        EXPECT_EQ(marker.rfind("M1: ", 0), 0u) << marker << ": the first marker reads M1, as its key names it";
        EXPECT_NE(marker.find(FormatText("@ %.6fMHz", channelKhz * 0.001)), std::string::npos) << marker;
    });
}

// Taps through the window on the table as it is drawn (four columns, a header row and a
// row per channel): a tap anywhere on a channel's row opens that channel's frequency, one
// on the first empty row adds a channel, one on the header row does nothing. The
// instrument gets each edited list with command 5.
// The replay key writes its flag into the settings words and sends no command: the
// results' echoes, which the instrument makes without the flag, leave it as the operator
// set it; the next start carries it, and from then on the instrument echoes it. Turned
// off, the same holds the other way round.
TEST_F(MchpwrLive, TheReplayFlagIsKeptAgainstOlderEchoesUntilAStartCarriesIt)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        constexpr SettingsField kReplayFlag{4, 16, 1};
        const sim::MultiChannelPowerRun run = PlannedRun();
        sim::SpectrumRecording recording;
        std::mt19937 random(7);
        for (uint32_t khz : kChannels)
            recording.Add(sim::MakeChannelRecord(run, khz, 10, sim::MultiChannelSpectrum(run, khz, 2, random),
                                                 sim::RecordStamp{}));
        const std::vector<uint8_t> bytes = recording.Bytes();
        std::ofstream("results/SPrec_replay.spr", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

        DspCommandPacket& p = window.Packet();
        const auto flag = [&] { return p.Setting(kReplayFlag); };
        const auto echoed = [&] { return window.Echo().Get(kReplayFlag); };
        ASSERT_EQ(flag(), 0u);
        for (const uint32_t on : {1u, 0u}) {
            SCOPED_TRACE(on ? "replay on" : "replay off");
            if (on)
                steps.push_back(Pick(0)); // the recording
            Press(window, d, 109);
            ASSERT_EQ(Power(window)->Replaying(), on == 1) << (asked.empty() ? "" : asked.back());
            EXPECT_EQ(flag(), on);
            Settle(10);
            EXPECT_EQ(echoed(), 1 - on) << "the instrument has not had it yet";
            EXPECT_EQ(flag(), on) << "kept against the older echoes";

            const size_t starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
            window.StopMeasurement(StopReason::kRestartSameMode);
            Restarted(starts);
            const auto start = CommandsWithCode(*dsp, CommandCode::kStart).back();
            EXPECT_EQ(CommonSettingsBlock::FromBytes(&start[4]).Get(kReplayFlag), on) << "the start carries it";
            EXPECT_TRUE(Pump([&] { return echoed() == on; })) << "the instrument echoes it";
            EXPECT_EQ(flag(), on);
            EXPECT_EQ(p.HeldOperatorBits(kReplayFlag.word), 0u) << "the instrument's to echo again";
        }
    });
}

TEST_F(MchpwrLive, ATapOnARowEditsThatRowsChannelAndTheHeaderDoesNothing)
{
    Run([&](CVKAHXTDlg& window, CDialog&) {
        MCHPWR_test& mode = *Power(window);
        const std::vector<CRect> cells = mode.CellRects();
        ASSERT_EQ(cells.size(), size_t(MCHPWR_test::kRows * MCHPWR_test::kColumns));
        const auto tap = [&](int row, int column) {
            EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
            const CRect& cell = cells[size_t(row * MCHPWR_test::kColumns + column)];
            const CPoint p((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
            window.OnLButtonDown(MK_LBUTTON, p);
            window.OnLButtonUp(0, p);
        };
        const auto edits = [&] { return CommandsWithCode(*dsp, CommandCode::kApplySetup); };

        const size_t before = edits().size();
        asked.clear(); // the mode menu's
        for (int column = 0; column < MCHPWR_test::kColumns; ++column)
            tap(0, column);
        Settle(2);
        EXPECT_TRUE(asked.empty()) << asked.front();
        EXPECT_EQ(edits().size(), before);
        EXPECT_EQ(mode.ChannelCount(), 3);

        struct Case {
            int row, column;
            const char* shown; // the keypad opens on the row's channel
            const char* typed;
            std::vector<uint32_t> list;
        } const cases[] = {
            {1, 3, "881.5", "900", {900000, 1842500, 2140000}},  // the "TrigCnt" cell of the first row
            {3, 0, "2140", "2150", {900000, 1842500, 2150000}},
            {2, 2, "1842.5", "1960", {900000, 1960000, 2150000}},
            {6, 1, "0", "1850", {900000, 1960000, 2150000, 1850000}}, // an empty row: a new channel
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed);
            std::string shown;
            steps.push_back([&](CDialog& k) {
                shown = k.GetDlgItem(kNumKeyPadDisplayId)->GetWindowText();
                for (char ch : std::string(c.typed))
                    k.ClickDlgItem(kNumKeyPadFirstDigitId + (ch - '0'));
                k.ClickDlgItem(IDOK);
                return k.ModalResult() < 0 ? IDCANCEL : k.ModalResult();
            });
            const size_t sent = edits().size();
            tap(c.row, c.column);
            EXPECT_TRUE(steps.empty());
            EXPECT_EQ(shown.substr(0, std::string(c.shown).size()), c.shown) << shown;
            ASSERT_TRUE(Pump([&] { return edits().size() > sent; }));
            const auto edit = edits().back();
            EXPECT_EQ(edit[24 + 22], c.list.size());
            for (size_t i = 0; i < 8; ++i)
                EXPECT_EQ(ReadU32(&edit[24 + 24 + 4 * i]), i < c.list.size() ? c.list[i] : 0u) << i;
        }
        EXPECT_EQ(asked.size(), std::size(cases));
    });
}

TEST_F(MchpwrLive, PictureInBothSchemesHoldsTheTableTheSpectrumAndTheTriggerLine)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        MCHPWR_test& mode = *Power(window);
        struct Scheme {
            const char* name;
            QRgb text, background;
        } const schemes[] = {
            {"dark", qRgb(255, 255, 255), qRgb(0, 0, 0)},
            {"bright", qRgb(0, 0, 0), qRgb(255, 255, 255)},
        };
        for (const Scheme& s : schemes) {
            SCOPED_TRACE(s.name);
            if (std::string(s.name) == "bright")
                window.ToggleColorScheme();
            EXPECT_TRUE(Redrawn(window, 4)) << window.StatusText();
            const QImage picture = GrabImage(d.Widget());
            SavePicture(picture, std::string("mchpwr_") + s.name);
            const CRect graph = mode.MainGraph();
            const CRect table = mode.SecondGraph();
            EXPECT_EQ(table.bottom, graph.top) << "the table above the spectrum";
            EXPECT_NEAR(table.Height(), (graph.Height() + table.Height()) * 31 / 100, 1);
            const std::vector<CRect> cells = mode.CellRects();
            ASSERT_EQ(cells.size(), 36u);
            // Every text stands inside its cell, clear of the lines above and below it.
            ExpectTextsInsideCells(picture, cells, mode.TableTexts(), s.text, qRgb(128, 128, 128));
            // The headers and the three channels' rows hold text; the fifth row is empty.
            for (int c : {0, 3, 4, 5, 6, 8, 12, 15}) {
                CRect inner = cells[size_t(c)];
                inner.DeflateRect(3, 3);
                EXPECT_GT(PixelsOf(picture, inner, s.text), 10) << "cell " << c;
            }
            CRect empty = cells[4 * 4 + 1];
            empty.DeflateRect(3, 3);
            EXPECT_EQ(PixelsOf(picture, empty, s.text), 0);
            // The trigger level as a flat line across the spectrum in the second trace's
            // colour, 10 dB a division under the reference level at the top.
            const int colourIndex = window.ColorScheme() * 2; // the window's first trace colour
            const QRgb trace = Qt(g_drawColors.trace[colourIndex % 3]);
            const QRgb line = Qt(g_drawColors.trace[(colourIndex + 1) % 3]);
            const double level = mode.TriggerLevel() * 0.01;
            const int y = graph.top + int(std::lround(-level / 100.0 * (graph.Height() - 1)));
            for (int x = graph.left + 20; x < graph.right - 20; x += 97)
                EXPECT_TRUE(HasPixelNear(picture, x, y, line, 3)) << "x " << x << " y " << y;
            // The channel's spectrum in the first trace's colour.
            EXPECT_GT(PixelsOf(picture, graph, trace), 300);
            // "Fc" in the middle of the axis in the trace colour.
            const int middle = graph.left + graph.Width() / 2;
            EXPECT_GT(PixelsOf(picture, CRect(middle - 15, graph.bottom + 3, middle + 15, graph.bottom + 25), trace), 5);
        }
        ExpectShownIsWholeRepaint(window, "mchpwr_bright");
        window.ToggleColorScheme();
    });
}

} // namespace
