/*
 * Runs the ultrasonic pulse-echo test: its setup bytes and settings words live in the shared
 * command packet, and every key and read-out reads or writes them there. The constructor copies
 * the stored setup into the packet and pulls each field back into range. The destructor stores the
 * averaging count back only while the packet still carries this mode's id. UpdateDisplayDomain
 * caches whether a frequency display is shown, the microseconds per division and the span into
 * atomics that the drawing and the marker texts read. It is called at construction and at each
 * measurement start, so the display keeps the domain the run began with even if a key changes the
 * packet meanwhile.
 */
#include "modes/ultrasonic/ECSND_Test.h"

#include "modes/ultrasonic/AxisLabels.h"

#include <algorithm>

#include "core/CommandCode.h"
#include "core/DefaultSettingsImage.h"
#include "core/DeviceInfoBlock.h"
#include "core/DisplayState.h"
#include "core/DspCommandPacket.h"
#include "core/DspLinkWindow.h"
#include "core/InstrumentVariant.h"
#include "core/KeyEntryDialogs.h"
#include "core/MainWindowKeys.h"
#include "core/TextFormat.h"
#include "core/WindowMessages.h"
#include "modes/ultrasonic/WaveSpeed.h"
#include "platform/gui/DeviceContext.h"
#include "resources/StringTable.h"
#include "ui/NumKeyPad_Dlg.h"

namespace {
using ultrasonic_axis::Divisions;
using ultrasonic_axis::LabelColour;
using ultrasonic_axis::LastTimeLabelShift;
namespace Text {
// String-table ids passed to LoadUiString for captions, menu items and prompts.
constexpr int kReferenceLevel = 950;  // "Reference Level\n"
constexpr int kDisplayGain = 954;     // "DispGain\n"
constexpr int kLogScale = 1035;
constexpr int kLinearScale = 1039;
constexpr int kFullWave = 1043;
constexpr int kSelectScale = 1067;
constexpr int kEnterWaveSpeedItem = 1112;
constexpr int kEnterCentre = 1274;
constexpr int kTimeAndDistance = 1310;
constexpr int kSpan = 1314;
constexpr int kEnterTimeSpan = 1338;
constexpr int kCompression = 1390;
constexpr int kEnterCompression = 1398;
constexpr int kWaveSpeed = 1595;
constexpr int kSelectWaveSpeed = 1623;
constexpr int kEnterWaveSpeed = 1627;
constexpr int kMoreSettings = 1750;
constexpr int kTimeLinear = 2100;
constexpr int kTimeLog = 2104;
constexpr int kFrequencyLinear = 2108;
constexpr int kFrequencyLog = 2112;
constexpr int kToSinglePort = 3080;
constexpr int kToDualPort = 3085;
constexpr int kToFrequencyDomain = 3090;
constexpr int kToTimeDomain = 3095;
constexpr int kNoDomain = 3100;
constexpr int kDelayOffset = 3115;
constexpr int kSelectAnAction = 3135;
} // namespace Text

// Settings-word fields of this mode.
constexpr SettingsField kSinglePort{0, 25, 1};     // 1 single port, 0 TX and RX apart
// Seven bits hold the offset plus 63, so the offsets -63..63 become the codes 0..126: an offset of
// -10 is stored as 53.
constexpr SettingsField kDelayOffsetCode{1, 24, 7}; // offset + 63
constexpr int kDelayOffsetZero = 63;
constexpr int kMaxDelayOffset = 63;
// The DSP event code that the settings echo carries when it wants the compression warning shown.
constexpr uint32_t kCompressionEvent = 11;
constexpr uint32_t kMaxAveraging = 511;
// The entered wave speed is kept in 16 bits: the keypad offers no more than it can hold.
constexpr uint32_t kMaxWaveSpeed = 65535;
// The centre frequency is kept in 16 bits of kHz.
constexpr uint32_t kMaxCentreKhz = 65535;
// The kScale value that selects full wave; it also forces a time display in UpdateDisplayDomain.
constexpr uint8_t kFullWaveScale = 2;
constexpr int kLabelGap = 4;

// The indices of the three items of the key-119 menu, in the order OnSoftKey13 builds them.
enum MoreItem { kPortItem, kDomainItem, kOffsetItem };

} // namespace

ECSND_Test::ECSND_Test(MainWindowKeys* mainWindow, DspCommandPacket* packet, std::FILE* debugLog)
    : TestBase(mainWindow, packet, InstrumentVariant::kHxt, debugLog)
{
    using namespace EchoTestSetup;
    DspCommandPacket& p = *packet_;
    // kSize (12) bytes are copied from offset 84 of the stored settings image into the packet's
    // setup area.
    p.WriteBytes(DspCommandPacket::kSetupOffset, g_defaultSettings.bytes.data() + 84, kSize);
    // A stored setup from another program version may hold values its fields no longer
    // allow: they are brought back into range before the DSP sees them.
    p.SetByte(kCompression, uint8_t(std::min<uint32_t>(p.Byte(kCompression), kMaxCompression)));
    // A scale or domain byte outside 0..2 falls back to 0, that is log scale or time domain.
    if (p.Byte(kScale) > kFullWaveScale)
        p.SetByte(kScale, 0);
    if (p.Byte(kDomain) > 2)
        p.SetByte(kDomain, 0);
    // The stored span is rounded onto the division grid so that usPerDivision_ divides it exactly.
    p.SetU16(kTimeSpanUs, uint16_t(RoundToDivisions(p.U16(kTimeSpanUs))));

    const uint32_t averaging = g_defaultSettings.U16(DefaultSettingsImage::kAveragingOffset);
    // A stored count of 0 becomes 1, and anything above 511 becomes 511.
    p.SetSetting(Settings::kAveragingCount, std::clamp<uint32_t>(averaging, 1, kMaxAveraging));
    // Scale() reads this settings word, not the kScale byte, so the two are set equal here.
    p.SetSetting(Settings::kDisplayMode, p.Byte(kScale));
    p.SetSetting(Settings::kHxtReceiverBit30, 0);
    p.SetSetting(Settings::kHxtReceiverBits, 0x3F);
    // The destructor checks this id before it stores the averaging count.
    p.SetModeId(kModeId);
    verticalDragEnabled_ = true;
    UpdateDisplayDomain();
    SetLevelScale(g_levelScale.load());
}

ECSND_Test::~ECSND_Test()
{
    // When another mode has already put its id into the packet, the count in the packet is not
    // this mode's, so it is not stored.
    if (packet_->ModeId() == kModeId)
        g_defaultSettings.SetU16(DefaultSettingsImage::kAveragingOffset,
                                 uint16_t(packet_->Setting(Settings::kAveragingCount)));
}

uint8_t ECSND_Test::Domain() const { return packet_->Byte(EchoTestSetup::kDomain); }
uint32_t ECSND_Test::Scale() const { return packet_->Setting(Settings::kDisplayMode); }
uint32_t ECSND_Test::TimeSpanUs() const { return packet_->U16(EchoTestSetup::kTimeSpanUs); }
uint32_t ECSND_Test::GetCenterFrequency() { return packet_->U16(EchoTestSetup::kCentreKhz); }
std::string ECSND_Test::GetModeName() { return "HXT"; }

// The code 63 gives an offset of 0, and the code 0 gives -63.
int ECSND_Test::DelayOffset() const { return int(packet_->Setting(kDelayOffsetCode)) - kDelayOffsetZero; }

// Clamps to 10..30000 us and rounds to the nearest multiple of the division count c. With c = 7,
// 10 us rounds to 7, which is below the minimum, and the first loop raises it to 14. 30000 us
// rounds to 30002, and the second loop lowers it to 29995.
uint32_t ECSND_Test::RoundToDivisions(uint32_t us)
{
    using namespace EchoTestSetup;
    const uint32_t c = uint32_t(Divisions());
    uint32_t v = c * ((std::clamp(us, kMinTimeSpanUs, kMaxTimeSpanUs) + c / 2) / c);
    while (v < kMinTimeSpanUs)
        v += c;
    while (v > kMaxTimeSpanUs)
        v -= c;
    return v;
}

void ECSND_Test::UpdateDisplayDomain()
{
    // Full wave is a time signal whatever the domain says.
    frequencyDisplay_ = Domain() != 0 && Scale() != kFullWaveScale;
    // For example, 30000 us over 10 divisions gives 3000 us per division.
    usPerDivision_ = int32_t(TimeSpanUs() / uint32_t(Divisions()));
    startFrequencyKhz_ = 0;
    // The spectrum runs from 0 Hz to twice the centre: a 5000 kHz centre gives a 10000 kHz span.
    spanKhz_ = int32_t(2 * GetCenterFrequency());
}

void ECSND_Test::OnMeasurementStart()
{
    SetLevelScale(g_levelScale.load());
    RefreshKey(117);
    // The domain is recomputed before keys 114, 115, 116 and 110 are refreshed, so their captions
    // follow the new run's display.
    UpdateDisplayDomain();
    for (int key : {114, 115, 116, 110})
        RefreshKey(key);
}

int ECSND_Test::ApplySettingsEcho(const CommonSettingsBlock& echo)
{
    DspCommandPacket& p = *packet_;
    const CommonSettingsBlock own = OwnSettings();
    // The DSP finds the compression too low for the centre frequency: once per event.
    if (echo.Get(Settings::kDspEventCode) == kCompressionEvent &&
        echo.Get(Settings::kDspEventCounter) != own.Get(Settings::kDspEventCounter)) {
        p.SetSetting(Settings::kDspEventCounter, echo.Get(Settings::kDspEventCounter));
        if (mainWindow_)
            mainWindow_->PostWindowMessage(WindowMessage::MSG_CMPR_WARNING);
    }
    // The port the DSP now measures with is the one the next start asks for.
    p.SetSetting(kSinglePort, echo.Get(kSinglePort));
    TestBase::ApplySettingsEcho(echo);
    return 0;
}

void ECSND_Test::UpdateControlStates()
{
    TestBase::UpdateControlStates();
    if (!mainWindow_)
        return;
    // The time span key (115) is active only in a time display, and the scale key (109) is off
    // when the domain is 2.
    mainWindow_->EnableKey(115, !FrequencyDisplay());
    mainWindow_->EnableKey(109, Domain() != 2);
}

std::string ECSND_Test::GetStatusText()
{
    // Scale 0 is the log (dB) scale; 1 and 2 are treated as linear in the status text.
    const bool log = Scale() == 0;
    if (FrequencyDisplay())
        return LoadUiString(log ? Text::kFrequencyLog : Text::kFrequencyLinear);
    return LoadUiString(log ? Text::kTimeLog : Text::kTimeLinear);
}

std::string ECSND_Test::GetSoftKey1Text()
{
    if (Scale() != 0)
        return LoadUiString(Text::kDisplayGain) + FormatText("%d", int(packet_->Setting(Settings::kDigitalGain)));
    return LoadUiString(Text::kReferenceLevel) + FormatText("%d dB", int(g_referenceLevel.load()));
}

std::string ECSND_Test::GetSoftKey9Text()
{
    if (FrequencyDisplay())
        return LoadUiString(Text::kSpan) + FormatText("%.3f", GetCenterFrequency() * 0.002);
    const uint64_t span = TimeSpanUs();
    // The wave's travel in the span is halved and rounded up: 10 us at 5920 m/s gives (59200 +
    // 1999) / 2000 = 30 mm rather than 29.6.
    const uint64_t mm = (span * WaveSpeed() + 1999) / 2000; // rounded up
    return LoadUiString(Text::kTimeAndDistance) + FormatText("%u us\n%u mm", unsigned(span), unsigned(mm));
}

std::string ECSND_Test::GetSoftKey10Text()
{
    return LoadUiString(Text::kCompression) + FormatText("%u", unsigned(packet_->Byte(EchoTestSetup::kCompression)));
}

std::string ECSND_Test::GetSoftKey12Text()
{
    return LoadUiString(Text::kWaveSpeed) + FormatText("%u m/s", unsigned(WaveSpeed()));
}

std::string ECSND_Test::GetSoftKey13Text() { return LoadUiString(Text::kMoreSettings); }

// Key 109.
int ECSND_Test::OnSoftKey3(std::string& caption)
{
    const bool frequency = FrequencyDisplay();
    std::vector<std::string> items = {LoadUiString(Text::kLogScale), LoadUiString(Text::kLinearScale)};
    // Full wave is offered only in a time display, because a frequency display is never shown at
    // full-wave scale.
    if (!frequency)
        items.push_back(LoadUiString(Text::kFullWave));
    const uint32_t scale = Scale();
    // The highlighted item is clamped to the last entry of the list, so it always names an item
    // that is offered.
    const int current = int(std::min<uint32_t>(scale, frequency ? 1 : 2));
    const std::optional<int> choice = KeyEntry::Choose(LoadUiString(Text::kSelectScale), items, nullptr, current);
    if (!choice || uint32_t(*choice) == scale)
        return 0;
    packet_->SetByte(EchoTestSetup::kScale, uint8_t(*choice));
    // The restart carries the new scale in the settings words as well, so that the DSP
    // and the display of the next run agree on it.
    packet_->SetSetting(Settings::kDisplayMode, uint32_t(*choice));
    caption = GetSoftKey3Text();
    return 3;
}

// Key 114.
int ECSND_Test::OnSoftKey8(std::string& caption)
{
    const DeviceInfoBlock info = g_deviceInfo.Get();
    // A device lowest of 0 MHz gives 1 kHz; a highest of 0 means no limit from the device, so the
    // 16-bit cap of 65535 kHz applies.
    const uint32_t lowestKhz = std::max<uint32_t>(1, uint32_t(info.LowestFrequencyMhz()) * 1000);
    uint32_t highestKhz = info.HighestFrequencyMhz() != 0
                              ? std::min<uint32_t>(uint32_t(info.HighestFrequencyMhz()) * 1000, kMaxCentreKhz)
                              : kMaxCentreKhz;
    // When the device's lowest lies above the cap, the highest is raised to it, so the clamp below
    // always gets low <= high.
    highestKhz = std::max(highestKhz, lowestKhz);
    NumKeyPad_Dlg keypad(NumKeyPadKind::Decimal, LoadUiString(Text::kEnterCentre), 0, 0, nullptr, lowestKhz * 0.001,
                         highestKhz * 0.001, GetCenterFrequency() * 0.001);
    if (keypad.DoModal() != IDOK)
        return 0;
    // The whole typed value is held to the limits, a value below 1 MHz included.
    const uint64_t typed = uint64_t(keypad.m_integerPart) * 1000 + keypad.m_thousandths % 1000;
    const uint32_t kHz = uint32_t(std::clamp<uint64_t>(typed, lowestKhz, highestKhz));
    // Only a changed centre is written, yet the caption is renewed and 3 returned in both cases.
    if (kHz != GetCenterFrequency())
        packet_->SetU16(EchoTestSetup::kCentreKhz, uint16_t(kHz));
    caption = GetSoftKey8Text();
    return 3;
}

// Key 115.
int ECSND_Test::OnSoftKey9(std::string& caption)
{
    using namespace EchoTestSetup;
    const std::optional<uint32_t> typed =
        KeyEntry::EnterUnsigned(LoadUiString(Text::kEnterTimeSpan), kMinTimeSpanUs, kMaxTimeSpanUs, TimeSpanUs());
    if (!typed)
        return 0;
    // A typed value that rounds back to the current span, such as 1003 us on a 10-division grid
    // holding 1000 us, counts as no change.
    const uint32_t span = RoundToDivisions(*typed);
    if (span == TimeSpanUs())
        return 0;
    packet_->SetU16(kTimeSpanUs, uint16_t(span));
    caption = GetSoftKey9Text();
    return 3;
}

// Key 116.
int ECSND_Test::OnSoftKey10(std::string& caption)
{
    using namespace EchoTestSetup;
    const uint32_t current = packet_->Byte(kCompression);
    const std::optional<uint32_t> typed =
        KeyEntry::EnterUnsigned(LoadUiString(Text::kEnterCompression), 0, kMaxCompression, current);
    if (!typed || *typed == current)
        return 0;
    packet_->SetByte(kCompression, uint8_t(*typed));
    caption = GetSoftKey10Text();
    return 3;
}

// Key 118: only the read-outs change; nothing goes to the DSP.
int ECSND_Test::OnSoftKey12(std::string& caption)
{
    std::vector<std::string> items = {LoadUiString(Text::kEnterWaveSpeedItem)};
    // Item 0 opens the typed entry, and items 1.. follow the material table, so choice n picks
    // table entry n-1.
    for (const MaterialSpeed& m : MaterialSpeedTable)
        items.push_back(LoadUiString(m.nameId) + FormatText(" (%u)", unsigned(m.metresPerSecond)));
    const std::optional<int> choice = KeyEntry::Choose(LoadUiString(Text::kSelectWaveSpeed), items);
    if (!choice)
        return 0;
    const uint16_t before = WaveSpeed();
    if (*choice >= 1) {
        SetWaveSpeed(MaterialSpeedTable[size_t(*choice - 1)].metresPerSecond);
    } else {
        const std::optional<uint32_t> typed =
            KeyEntry::EnterUnsigned(LoadUiString(Text::kEnterWaveSpeed), 1, kMaxWaveSpeed, before);
        if (typed)
            SetWaveSpeed(uint16_t(*typed));
    }
    if (WaveSpeed() == before)
        return 0;
    caption = GetSoftKey12Text();
    // Key 115's caption shows the span's distance in mm, which depends on the wave speed.
    RefreshKey(115);
    return 2;
}

// Key 119.
int ECSND_Test::OnSoftKey13(std::string&)
{
    const bool single = packet_->Setting(kSinglePort) != 0;
    const uint8_t domain = Domain();
    const int offset = DelayOffset();
    const std::vector<std::string> items = {
        LoadUiString(single ? Text::kToDualPort : Text::kToSinglePort),
        LoadUiString(domain == 0 ? Text::kToFrequencyDomain : domain == 1 ? Text::kToTimeDomain : Text::kNoDomain),
        LoadUiString(Text::kDelayOffset) + FormatText("%d", offset),
    };
    // Without a domain there is nothing to toggle to.
    KeyEntry::EnabledItems enabled = KeyEntry::EnableAll(int(items.size()));
    // The domain item is greyed when the domain is 2; the check in the switch also covers any
    // choice that comes back for it.
    KeyEntry::SetEnabled(enabled, kDomainItem, domain <= 1);
    const std::optional<int> choice = KeyEntry::Choose(LoadUiString(Text::kSelectAnAction), items, &enabled);
    if (!choice)
        return 0;
    switch (*choice) {
    case kPortItem:
        // The port goes to the DSP as a queued command and not as a packet change, so 0 is
        // returned. The packet's port bit follows later from the settings echo.
        QueueSettingCommand(CommandCode::kTemperatureOrPort, single ? 0 : 1);
        return 0;
    case kDomainItem:
        if (domain > 1)
            return 0;
        // XOR with 1 swaps time (0) and frequency (1).
        packet_->SetByte(EchoTestSetup::kDomain, uint8_t(domain ^ 1));
        return 3;
    case kOffsetItem: {
        const std::optional<int32_t> typed =
            KeyEntry::EnterSigned("Enter delay offset:", -kMaxDelayOffset, kMaxDelayOffset, offset);
        if (typed && *typed != offset)
            QueueSettingCommand(CommandCode::kModeParameter, uint32_t(*typed + kDelayOffsetZero));
        return 0;
    }
    default: return 0;
    }
}

bool ECSND_Test::OnHorizontalDrag(int distance)
{
    using namespace EchoTestSetup;
    if (graphWidth_ < 1)
        return false;
    // A drag across the whole graph width changes the span by 100 us: 250 pixels on a 500-pixel
    // graph adds 50 us. The arithmetic is signed 64-bit and is clamped before the unsigned cast,
    // so a drag to the left cannot wrap around.
    const int64_t moved = int64_t(TimeSpanUs()) + int64_t(distance) * 100 / graphWidth_;
    const uint32_t span = RoundToDivisions(uint32_t(std::clamp<int64_t>(moved, kMinTimeSpanUs, kMaxTimeSpanUs)));
    if (span == TimeSpanUs())
        return false;
    packet_->SetU16(kTimeSpanUs, uint16_t(span));
    RefreshKey(115);
    // A changed span restarts the measurement only when the main window is a DspLinkWindow. The
    // drag itself is reported as unhandled (false) in every case.
    if (auto* link = dynamic_cast<DspLinkWindow*>(mainWindow_))
        link->StopMeasurement(StopReason::kRestartSameMode);
    return false;
}

bool ECSND_Test::PointTimeUs(double point, double& us) const
{
    const uint32_t denominator = packet_->U16(EchoTestSetup::kDenominator);
    if (denominator == 0)
        return false;
    // With N = 1 and D = 10, point 250 lies at 25 us. A fractional point, such as a difference of
    // two points, is accepted too.
    us = point * packet_->U16(EchoTestSetup::kNumerator) / denominator;
    return true;
}

std::string ECSND_Test::GetMarkerText(int marker, int point)
{
    // Start of the shown trace in decoded_. Any marker outside the trace, or a buffer that lacks
    // the whole shown trace, gives an empty text.
    const size_t first = size_t(std::max(0, shownTrace_)) * size_t(std::max(0, points_));
    if (point < 0 || point >= points_ || decoded_.size() < first + size_t(points_))
        return {};
    // Levels are held in hundredths: 1234 is shown as 12.3.
    const double level = decoded_[first + size_t(point)] * 0.01;
    const bool log = Scale() == 0;
    const char* unit = log ? " dB" : "";
    if (FrequencyDisplay()) {
        // The points spread evenly over 0 to twice the centre: with 501 points and a 5000 kHz
        // centre, point 250 is 5.000 MHz.
        const double mhz = points_ > 1 ? point * (GetCenterFrequency() * 0.002) / (points_ - 1) : 0.0;
        return FormatText("M%d: %.1f%s @ %.3f MHz", marker + 1, level, unit, mhz);
    }
    double us = 0;
    if (!PointTimeUs(point, us))
        return FormatText("M%d: %.1f%s @ ", marker + 1, level, unit) + LoadUiString(StringId::NotAvailable);
    return FormatText("M%d: %.1f%s @ %.2f us, %.2f mm", marker + 1, level, unit, us, EchoDepthMm(us, WaveSpeed()));
}

std::string ECSND_Test::GetDeltaMarkerText(int a, int b)
{
    const size_t first = size_t(std::max(0, shownTrace_)) * size_t(std::max(0, points_));
    if (a < 0 || b < 0 || a >= points_ || b >= points_ || decoded_.size() < first + size_t(points_))
        return {};
    const double dy = (decoded_[first + size_t(b)] - decoded_[first + size_t(a)]) * 0.01;
    std::string text;
    if (FrequencyDisplay()) {
        const double df = points_ > 1 ? GetCenterFrequency() * double(b - a) * 0.002 / (points_ - 1) : 0.0;
        text = FormatText("df: %.3f MHz; dy: %.1f", df, dy);
    } else {
        double dt = 0;
        // The time difference is taken as the time of the point distance b - a, so its sign
        // follows the order of the markers.
        if (!PointTimeUs(double(b - a), dt))
            text = FormatText("dt: %s; dy: %.1f", LoadUiString(StringId::NotAvailable).c_str(), dy);
        else
            text = FormatText("dt: %.2f us, dd: %.2f mm; dy: %.1f", dt, EchoDepthMm(dt, WaveSpeed()), dy);
    }
    if (Scale() == 0)
        text += " dB";
    return text;
}

std::vector<std::string> ECSND_Test::AxisLabelTexts() const
{
    const int c = Divisions();
    std::vector<std::string> texts;
    const bool frequency = FrequencyDisplay();
    const uint16_t speed = WaveSpeed();
    // The loop yields c + 1 labels, one on each vertical gridline.
    for (int i = 0; i <= c; ++i) {
        if (frequency) {
            texts.push_back(FormatText("%.3f", startFrequencyKhz_ * 0.001 + i * (spanKhz_ * 0.001) / c));
            continue;
        }
        const int us = i * UsPerDivision();
        // Inner time labels add the depth us x speed / 2000 in mm: 100 us at 5920 m/s gives "100
        // (296.0)". The end labels show microseconds only.
        if (i > 0 && i < c && speed != 0)
            texts.push_back(FormatText("%i (%.1f)", us, us * 5e-4 * speed));
        else
            texts.push_back(FormatText("%i", us));
    }
    return texts;
}

void ECSND_Test::DrawFrequencyAxis(CDC* dc, int colourIndex)
{
    const int c = Divisions();
    const std::vector<std::string> texts = AxisLabelTexts();
    const int previousMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF previousColour = dc->GetTextColor();
    const int top = mainGraph_.bottom + kLabelGap;
    const int height = dc->GetTextExtent("0").cy;
    const int half = divisionPixelsX_ / 2;
    for (int i = 0; i <= c; ++i) {
        // Each label is centred in a box one division wide around its gridline. The first moves 3
        // pixels right, and the last moves left (7 pixels, or more as its time grows in digits) so
        // that it stays under the graph.
        int x = mainGraph_.left + i * divisionPixelsX_;
        if (i == 0)
            x += 3;
        else if (i == c)
            x -= FrequencyDisplay() ? 7 : LastTimeLabelShift(i * UsPerDivision());
        CRect box(x - half, top, x + half, top + height);
        // Only the middle label (c / 2) takes the highlighted trace colour.
        dc->SetTextColor(LabelColour(i == c / 2, colourIndex));
        dc->DrawText(texts[size_t(i)], &box, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
    }
    // The device context's text colour and background mode are restored, so later drawing is
    // unaffected.
    dc->SetTextColor(previousColour);
    dc->SetBkMode(previousMode);
}

void ECSND_Test::DrawTraces(CDC* dc, CPen* const* pens, int colourIndex)
{
    const int columns = mainGraph_.Width();
    // A graph with no width, or a trace with fewer points than columns, is drawn by the base
    // class.
    if (columns <= 0 || points_ < columns) {
        TestBase::DrawTraces(dc, pens, colourIndex);
        return;
    }
    int shown = 1;
    // Max/min hold and three-trace mode draw three traces, two-trace mode draws two, and the rest
    // draw one.
    if (traceMode_ == kMaxMinHold || traceMode_ == kThreeTraces)
        shown = 3;
    else if (traceMode_ == kTwoTraces)
        shown = 2;
    for (int k = 0; k < shown; ++k) {
        const size_t first = size_t(k) * size_t(points_);
        // Drawing stops at the first trace that tracePoints_ does not hold whole.
        if (tracePoints_.size() < first + size_t(points_))
            break;
        ColumnRuns(*dc, tracePoints_.data() + first, points_, columnRuns_);
        // The pen cycles through the three trace colours from colourIndex, wrapped to 0..2 even
        // when the index is negative.
        DrawColumnRuns(dc, columnRuns_, pens[((colourIndex + k) % 3 + 3) % 3]->Colour());
    }
}

TestBase* CreateEcsndTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t, std::FILE* debugLog)
{
    return new ECSND_Test(mainWindow, packet, debugLog);
}
