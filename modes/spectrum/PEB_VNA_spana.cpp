/*
 * Extends the spectrum analyser for the network-analyser instrument. Whenever setup word 2 holds a
 * non-zero time scale, marker and delta texts read time instead of frequency; with scale 0 the
 * analyser's own texts are used. A fixed set of keys is greyed again after every path shown here
 * that can re-enable them: the base key-state update, a settings echo that changes the
 * kVkaFamilyBits field, and the trace-mode key. A restart saves packet byte 109 before the
 * analyser's restart and writes it back afterwards.
 */
#include "modes/spectrum/PEB_VNA_spana.h"

#include "core/CommonSettingsBlock.h"
#include "core/DspCommandPacket.h"
#include "core/MainWindowKeys.h"
#include "core/TextFormat.h"

namespace {
// Setup word 2 bits 18-24: the time scale, points per 20 ns; 0 is the frequency scale.
constexpr SettingsField kTimeScale{2, 18, 7};
constexpr size_t kTxLossOffset = 109; // packet byte, dB
constexpr double kNsPerScaleStep = 20.0;

// The level of a decoded trace point, in hundredths of a dB; false outside the trace.
bool LevelAt(const std::vector<int16_t>& trace, int points, int point, int& value)
{
    // Checks against both the point count and the decoded vector's length, so a trace shorter than
    // points_ is never indexed past its end.
    if (point < 0 || point >= points || size_t(point) >= trace.size())
        return false;
    value = trace[size_t(point)];
    return true;
}
} // namespace

PEB_VNA_spana::PEB_VNA_spana(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant,
                             std::FILE* debugLog)
    : SPANA_Test(mainWindow, packet, variant, debugLog)
{
}

std::string PEB_VNA_spana::GetModeName() { return "PEBVNA"; }

uint32_t PEB_VNA_spana::TimeScale() const { return packet_->SetupSetting(kTimeScale); }

std::string PEB_VNA_spana::GetMarkerText(int marker, int point)
{
    const uint32_t scale = TimeScale();
    if (scale == 0)
        return SPANA_Test::GetMarkerText(marker, point);
    int value = 0;
    if (!LevelAt(decoded_, points_, point, value))
        return {};
    // The time of a point is point x 20 ns / scale; point 10 at scale 4 reads 50.0 ns.
    const double ns = point * kNsPerScaleStep / scale;
    // A non-zero display mode shows the level without a unit; mode 0 labels it dBm.
    if (OwnSettings().Get(Settings::kDisplayMode) != 0)
        return FormatText("M%d: %.1f @ %.1fns", marker + 1, value * 0.01, ns);
    return FormatText("M%d: %.1fdBm @ %.1fns", marker + 1, value * 0.01, ns);
}

std::string PEB_VNA_spana::GetDeltaMarkerText(int first, int second)
{
    const uint32_t scale = TimeScale();
    if (scale == 0)
        return SPANA_Test::GetDeltaMarkerText(first, second);
    int a = 0, b = 0;
    if (!LevelAt(decoded_, points_, first, a) || !LevelAt(decoded_, points_, second, b))
        return {};
    // For points 2 and 6 at scale 2, dt = 4 x 20 / 2 = 40.0 ns; levels are held in hundredths of a
    // dB, hence the 0.01.
    std::string text = FormatText("dt: %.1f ns; dy: %.1f", (second - first) * kNsPerScaleStep / scale, (b - a) * 0.01);
    if (OwnSettings().Get(Settings::kDisplayMode) == 0)
        text += " dB";
    return text;
}

std::string PEB_VNA_spana::GetSoftKey3Text()
{
    return "TX_loss: " + FormatText("%u dB", unsigned(packet_->Byte(kTxLossOffset)));
}

std::string PEB_VNA_spana::GetSoftKey6Text() { return FormatText("Repeat Dly: %i", delay_); }
std::string PEB_VNA_spana::GetSoftKey12Text() { return FormatText("Delay: %i", delay_); }
std::string PEB_VNA_spana::GetSoftKey13Text() { return "Read FPGA"; }

void PEB_VNA_spana::UpdateControlStates()
{
    TestBase::UpdateControlStates();
    GreyReadOutKeys();
}

void PEB_VNA_spana::GreyReadOutKeys()
{
    // Key states can be applied only when a main window exists.
    if (!mainWindow_)
        return;
    for (int key : kReadOutKeys)
        mainWindow_->EnableKey(key, false);
}

int PEB_VNA_spana::ApplySettingsEcho(const CommonSettingsBlock& echo)
{
    // The field is read before the base handles the echo, so the greying is redone only when the
    // echo actually changed it.
    const uint32_t busyBefore = OwnSettings().Get(Settings::kVkaFamilyBits);
    const int result = SPANA_Test::ApplySettingsEcho(echo);
    if (OwnSettings().Get(Settings::kVkaFamilyBits) != busyBefore)
        GreyReadOutKeys();
    return result;
}

int PEB_VNA_spana::OnSoftKey11(std::string& caption)
{
    // The base handler may enable key 118, so the keys are greyed again right after it.
    const int result = SPANA_Test::OnSoftKey11(caption);
    GreyReadOutKeys();
    return result;
}

// These handlers do nothing and return 0.
int PEB_VNA_spana::OnSoftKey3(std::string&) { return 0; }
int PEB_VNA_spana::OnSoftKey6(std::string&) { return 0; }
int PEB_VNA_spana::OnSoftKey12(std::string&) { return 0; }
int PEB_VNA_spana::OnSoftKey13(std::string&) { return 0; }

void PEB_VNA_spana::OnStopRestart()
{
    // Whatever SPANA_Test::OnStopRestart leaves in byte 109 is replaced by the value read before
    // it.
    const uint8_t txLoss = packet_->Byte(kTxLossOffset);
    SPANA_Test::OnStopRestart();
    packet_->SetByte(kTxLossOffset, txLoss);
}

std::string PEB_VNA_spana::GetStatusText() { return LevelStatusText(); }

// A tap on the graph only restarts the averaging; the click position is ignored.
void PEB_VNA_spana::OnGraphClick(int, int) { RestartAveraging(); }

TestBase* CreatePebVnaSpana(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant,
                            std::FILE* debugLog)
{
    return new PEB_VNA_spana(mainWindow, packet, variant, debugLog);
}
