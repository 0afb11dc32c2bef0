#include "core/TestBase.h"

#include <algorithm>

#include "core/CommandCode.h"
#include "core/DefaultSettingsImage.h"
#include "core/DisplayState.h"
#include "core/DspCommandPacket.h"
#include "core/InstrumentVariant.h"
#include "core/MainWindowKeys.h"
#include "core/WindowMessages.h"
#include "resources/StringTable.h"

namespace {
constexpr size_t kSyncTriggerPeriodOffset = 109; // packet byte, ms

// The settings template as this variant starts a mode with it.
void PrepareTemplate(uint8_t variant)
{
    CommonSettingsBlock t = g_defaultSettings.Template();
    if (variant < InstrumentVariant::kVka) {
        t.Set(Settings::kHxtReceiverBit30, 0);
        t.Set(Settings::kHxtReceiverBits, 0x3F);
        t.Set(Settings::kModeFamilyBits, 18); // TX gain 0 dB
    } else {
        t.Set(Settings::kCenterFrequencyKhz, 875000);
    }
    t.Set(Settings::kReceiverGainCode, 60);
    t.Set(Settings::kDigitalGain, 4);
    t.Set(Settings::kReferenceState, 0);
    g_defaultSettings.SetTemplate(t);
}

// What every mode start clears or sets in the packet's copy of the template.
void NormaliseStartSettings(DspCommandPacket& p)
{
    p.SetSetting(Settings::kCenterFrequency100Hz, 0);
    p.SetSetting(Settings::kDisplayMode, 0);
    p.SetSetting(Settings::kAudioOn, 0);
    p.SetSetting(Settings::kStartClearedBit26, 0);
    p.SetSetting(Settings::kAveragingCount, 1);
    p.SetSetting(Settings::kStartClearedBits, 0);
    p.SetSetting(Settings::kLargeReceiveBuffer, 0);
    p.SetSetting(Settings::kBatteryMinutes, 0x1FF);
    p.SetSetting(Settings::kGraphInputIgnored, 0);
    p.SetSetting(Settings::kGainOffsetCode, 64); // no gain offset
}
} // namespace

TestBase::TestBase(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog)
    : mainWindow_(mainWindow), packet_(packet), variant_(variant), debugLog_(debugLog)
{
    g_graticule.horizontalDivisions = 10;
    g_graticule.labelsPerDivision = 0;
    g_displayDensity = kUsualDisplayDensity;

    if (!g_settingsLoaded) {
        PrepareTemplate(variant);
        g_settingsLoaded = 1;
    }
    // What the previous mode still had waiting belongs to its own setup; so does a
    // command queued while no run was under way to send it (it would go out with the
    // argument cleared below).
    packet_->DiscardWaitingCommands();
    if (packet_->Code() >= CommandCode::kFirstQueuedCode)
        packet_->ClearCommand();
    packet_->SetSettings(g_defaultSettings.Template());
    packet_->SetByte(kSyncTriggerPeriodOffset, 0);
    packet_->SetU32(DspCommandPacket::kArgumentOffset, 0);
    spanKhz_ = 50000;
    g_redrawRequest.store(kRedrawAfterSettings);
    NormaliseStartSettings(*packet_);

    channelTable_.Load();
    RecomputeLevelScale();
}

TestBase::~TestBase()
{
    DefaultSettingsImage& image = g_defaultSettings;
    image.SetU16(DefaultSettingsImage::kMagicOffset, DefaultSettingsImage::kMagic);
    image.SetTemplate(packet_->Settings());
    image.bytes[DefaultSettingsImage::kVariantOffset] = variant_;

    std::array<uint8_t, DspCommandPacket::kSetupSize> setup{};
    packet_->ReadBytes(DspCommandPacket::kSetupOffset, setup.data(), setup.size());
    SaveModeSettings(variant_, packet_->ModeId(), setup);

    if (channelTableDirty_)
        channelTable_.Save(); // a failed write is not reported
}

void TestBase::Destroy() { delete this; }

CommonSettingsBlock TestBase::OwnSettings() const { return packet_->Settings(); }

void TestBase::ApplyKeyRulesAgain()
{
    if (mainWindow_)
        mainWindow_->PostWindowMessage(WindowMessage::MSG_KEY_RULES);
}

void TestBase::RefreshKey(int keyId)
{
    if (mainWindow_)
        mainWindow_->SetKeyText(keyId, GetSoftKeyText(keyId));
}

std::string TestBase::GetSoftKeyText(int keyId)
{
    switch (keyId) {
    case 107: return GetSoftKey1Text();
    case 108: return GetSoftKey2Text();
    case 109: return GetSoftKey3Text();
    case 110: return GetSoftKey4Text();
    case 111: return GetSoftKey5Text();
    case 112: return GetSoftKey6Text();
    case 113: return GetSoftKey7Text();
    case 114: return GetSoftKey8Text();
    case 115: return GetSoftKey9Text();
    case 116: return GetSoftKey10Text();
    case 117: return GetSoftKey11Text();
    case 118: return GetSoftKey12Text();
    case 119: return GetSoftKey13Text();
    case 120: return GetSoftKey14Text();
    default: return {};
    }
}

void TestBase::SetLevelScale(int unitsPerDivision)
{
    g_levelScale = uint8_t(std::clamp(unitsPerDivision, 1, 20));
    RecomputeLevelScale();
}

void TestBase::RecomputeLevelScale()
{
    const int scale = std::clamp(int(g_levelScale.load()), 1, 20);
    levelRange_ = scale * g_graticule.verticalDivisions;
    const int64_t range100 = int64_t(levelRange_) * 100;
    int64_t low = levelOffset1_;
    if (levelDivisor_ > 0) {
        // Coordinate of the main graph's top edge below a second graph of levelOffset2_ pixels.
        const int64_t n = int64_t(levelOffset2_) * range100;
        low += n >= 0 ? (n + levelDivisor_ - 1) / levelDivisor_ : -((-n) / levelDivisor_);
    }
    levelLow_ = int(low);
    levelHigh_ = int(low + range100 - 1);
    switch (OwnSettings().Get(Settings::kDisplayMode)) {
    case 0: topLevel_ = g_referenceLevel.load(); break;
    case 1: topLevel_ = levelRange_; break;
    default: topLevel_ = levelRange_ / 2; break;
    }
    levelSpan_ = (GetSecondGraphShare() ? 600 : 300) * scale / 10;
    levelOffset_ = levelUnitState_ == 2 ? antennaFactor_ + 107 : 0;
}

int TestBase::LevelCoordinate(int value) const
{
    const int base = topLevel_ * 100 + levelLow_;
    return std::clamp(base - value, levelLow_, levelHigh_);
}

int TestBase::PowerCoordinate(int power) const
{
    const int top = OwnSettings().Get(Settings::kDisplayMode) == 0 ? topLevel_ : int(g_referenceLevel.load());
    return std::clamp(top * 100 + levelLow_ - power, levelLow_, levelHigh_);
}

// Defaults of the operations that modes override.
void TestBase::OnMeasurementStart()
{
    RecomputeLevelScale();
    RefreshKey(117);
}
std::string TestBase::GetMarkerText(int, int) { return {}; }
std::string TestBase::GetDeltaMarkerText(int, int) { return {}; }
bool TestBase::UsesBitmapDisplay() { return false; }
void TestBase::DrawBitmap(CDC*) {}
// The level keys follow the display: key 107 names the reference level or the digital
// gain as the display mode now is, and both level keys can be used.
void TestBase::UpdateControlStates()
{
    if (!mainWindow_)
        return;
    mainWindow_->SetKeyText(107, GetSoftKey1Text());
    mainWindow_->EnableKey(107, true);
    mainWindow_->EnableKey(108, true);
}
int TestBase::GetSecondGraphShare() { return 0; }
void TestBase::OnGraphClick(int, int) {}
int TestBase::GetExtraPointCount() { return 0; }
void TestBase::OnKeepAlive() {}
void TestBase::OnStopRestart() {}
void TestBase::DrawOverlay(CDC*) {}
std::string TestBase::GetResultText() { return {}; }
bool TestBase::CanSwitchMarkerTrace() { return false; }
int TestBase::SwitchMarkerTrace() { return 0; }
bool TestBase::CheckResult(ResultWords) { return true; }
bool TestBase::UpdateStartFrequency(uint32_t) { return false; }
uint32_t TestBase::GetCenterFrequency() { return 0; }
void TestBase::ResetDisplayState() { displayState_ = 0; }
void TestBase::OnLevelScaleChanged() {}
void TestBase::OnGraphWidth(int) {}
void TestBase::LogTrace(const int16_t*, int) {}
void TestBase::OnTraceDecoded(int16_t*) {}

// The soft keys' own handlers belong to the key operations; until those are in place
// the keys do nothing.
int TestBase::OnSoftKey9(std::string&) { return 0; }
int TestBase::OnSoftKey10(std::string&) { return 0; }
int TestBase::OnSoftKey12(std::string&) { return 0; }
int TestBase::OnSoftKey13(std::string&) { return 0; }
int TestBase::OnSoftKey14(std::string&) { return 0; }
std::string TestBase::GetSoftKey12Text() { return LoadUiString(StringId::NotAvailable); }
std::string TestBase::GetSoftKey13Text() { return LoadUiString(StringId::NotAvailable); }
std::string TestBase::GetSoftKey9Text() { return " "; }
std::string TestBase::GetSoftKey10Text() { return " "; }
