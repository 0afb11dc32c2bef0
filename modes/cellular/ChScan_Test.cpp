/*
 * Runs the channel scan mode: it keeps up to eight channel frequencies in the setup area, sends
 * them to the instrument, and turns each per-channel result record into one table column and,
 * while logging is on, one CSV line. Editing goes through a tap on the table (OnGraphClick, then
 * EditTappedChannel) or through key 118 (OnSoftKey12), which loads a latest list or a built-in
 * preset. After an edit, the list is stored back into the settings image as the latest list of its
 * technology. The work thread fills table_ in CheckResult and the GUI thread draws it; both hold
 * tableMutex_ while doing so.
 */
#include "modes/cellular/ChScan_Test.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/OutputFolder.h"
#include "app/StoredFiles.h"
#include "app/TimeTexts.h"
#include "core/CommandCode.h"
#include "core/DefaultSettingsImage.h"
#include "core/DisplayState.h"
#include "core/DspCommandPacket.h"
#include "core/MainWindowKeys.h"
#include "core/NrRaster.h"
#include "core/TextFormat.h"
#include "platform/Paths.h"
#include "platform/gui/DeviceContext.h"
#include "resources/StringTable.h"
#include "ui/Multi_SelectionDlg.h"
#include "ui/ShowMessage.h"

namespace {
namespace Text {
constexpr int kSelectTechnology = 1671; // "Select a technology"
constexpr int kSignalType = 1675;       // "Signal Type\n"
constexpr int kTapHint = 2359;          // "Tap any column to reconfig frequency."
constexpr int kLoggingOn = 3540;        // "To change a channel setting, you must turn off logging first!"
constexpr int kOnlyOne = 3544;          // "Can not remove the only ONE channel!"
} // namespace Text

constexpr const char* kEntryTitle = "Enter frequency in MHz. Use 0 to delete this channel.";
constexpr const char* kDuplicate = "This frequency has already been defined in channel %d !";
constexpr uint32_t kNoMib = 0xFFFFFFFFu;
constexpr uint16_t kNoCell = 0xFFFF;
constexpr int kLtePciCount = 504;
constexpr int kNrPciCount = 1008;
constexpr int kTitleHeight = 30;
// Delays beyond this are no measurement: shown as "---" rather than as a number of any width.
constexpr float kMaxDelayUs = 1e6f;

struct TechnologyTexts {
    const char* signalType;
    const char* csvPrefix;
};
// Indexed by technology; ApplyTechnology caps the index at 4, so any technology above 4 uses the
// last entry.
constexpr TechnologyTexts kTechnologyTexts[5] = {
    {"FDD_LTE", "FD_LTE, "},
    {"TDD_LTE", "TD_LTE, "},
    {"5G_15KSCS", "5G_15KSCS, "},
    {"5G_30KSCS", "5G_30KSCS, "},
    {"SPANA_SCS", "SPANA_SCS, "},
};

struct Preset {
    const char* name;
    uint8_t technology;
    std::vector<uint32_t> khz;
};
// The khz count of each preset becomes the channel count, so no preset may list more than eight
// frequencies; the first already has eight.
const Preset kPresets[6] = {
    {"Common US FDD_LTE", 0, {723000, 731500, 739000, 751000, 763000, 885000, 1935000, 1950000}},
    {"Common US 5GNR sc15KHz", 2, {627650, 873850, 1965650}},
    {"Common US 5GNR sc30KHz", 3, {2506950, 2606550, 3495360, 3730080, 3851040}},
    {"Common China FDD_LTE", 0, {874200, 939000, 954000, 1815000, 1850000, 1870000}},
    {"Common China 5GNR sc15KHz", 2, {763250, 873750}},
    {"Common China 5GNR sc30KHz", 3, {2524950, 3408960, 3509760}},
};
constexpr const char* kLatestNames[4] = {"Latest FDD-LTE", "Latest TDD-LTE", "Latest 5GNR_sc15KHz",
                                         "Latest 5GNR_sc30KHz"};

// Little-endian reads from a byte buffer, matching the byte order SetChannelKhz writes.
uint16_t U16(const uint8_t* p, size_t offset) { return uint16_t(p[offset] | p[offset + 1] << 8); }
uint32_t U32(const uint8_t* p, size_t offset)
{
    return uint32_t(p[offset]) | uint32_t(p[offset + 1]) << 8 | uint32_t(p[offset + 2]) << 16 |
           uint32_t(p[offset + 3]) << 24;
}
// memcpy avoids an unaligned or type-punned float read from the record bytes.
float F32(const uint8_t* p, size_t offset)
{
    float v;
    std::memcpy(&v, p + offset, 4);
    return v;
}
// NR identities carry the beam in their low three bits. 0xFFFF is rejected first; otherwise 0xFFFF
// / 8 would pass the range test.
bool ValidIdentity(uint16_t identity, bool nr)
{
    return nr ? identity != kNoCell && identity / 8 < kNrPciCount : identity < kLtePciCount;
}
std::string DelayText(float delay)
{
    if (!std::isfinite(delay) || std::fabs(delay) > kMaxDelayUs)
        return "---";
    return FormatText("%.3f", double(delay));
}
// Converts an offset within the mode's setup area into a packet offset.
size_t Area(size_t byte) { return DspCommandPacket::kSetupOffset + byte; }
// Each technology's latest list is one ChannelList::kSize block; technology 2 starts two blocks
// past the first.
size_t LatestList(uint8_t technology)
{
    return DefaultSettingsImage::kLatestChannelListsOffset + DefaultSettingsImage::kChannelListSize * technology;
}
} // namespace

ChScan_Test::ChScan_Test(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog)
    : LTE4G_Test(mainWindow, packet, variant, debugLog)
{
    // The image's technology byte names the list to start with; one it has no list for
    // starts the FDD list.
    uint8_t technology = g_defaultSettings.bytes[DefaultSettingsImage::kTechnologyOffset];
    if (technology >= ChannelList::kTechnologies)
        technology = 0;
    // This must come before ApplyTechnology, because ApplyTechnology reads the technology byte
    // that this call writes into the area.
    LoadLatestList(technology);
    packet_->SetByte(Area(ChannelList::kDisplayMode), 0);
    ApplyTechnology();
    packet_->SetModeId(kModeId);
    g_graticule.secondGraphDivisions = kTexts;
    // The table must be sized before WriteTableHeader fills its first column. showGscn_ is cleared
    // first so the frequency header reads Fc_MHz.
    SetTableSize(kTexts, kColumns);
    logBuffer_.reserve(kLogLimit);
    showGscn_ = false;
    WriteTableHeader();
    OnStopRestart();
}

void ChScan_Test::Destroy() { LTE4G_Test::Destroy(); }

uint8_t ChScan_Test::Technology() const { return packet_->Byte(Area(ChannelList::kTechnology)); }

uint8_t ChScan_Test::ChannelScanTechnology() const
{
    // The header writer of the base asks before the area is set up: LTE until then.
    return std::min<uint8_t>(Technology(), ChannelList::kTechnologies);
}

// For example, a stored 0 reads as 1 and a stored 200 reads as 8.
int ChScan_Test::ChannelCount() const
{
    // The count comes from the settings file or the instrument: held to the list's size.
    return std::clamp<int>(packet_->Byte(Area(ChannelList::kCount)), 1, ChannelList::kMaxChannels);
}

// An index outside 0..7 reads as 0 kHz. Channel c is the little-endian u32 at setup byte 24 + 4c.
uint32_t ChScan_Test::ChannelKhz(int channel) const
{
    if (channel < 0 || channel >= ChannelList::kMaxChannels)
        return 0;
    uint8_t b[4];
    packet_->ReadBytes(Area(ChannelList::kChannels + 4 * size_t(channel)), b, 4);
    return U32(b, 0);
}

void ChScan_Test::SetChannelKhz(int channel, uint32_t khz)
{
    if (channel < 0 || channel >= ChannelList::kMaxChannels)
        return;
    const uint8_t b[4] = {uint8_t(khz), uint8_t(khz >> 8), uint8_t(khz >> 16), uint8_t(khz >> 24)};
    packet_->WriteBytes(Area(ChannelList::kChannels + 4 * size_t(channel)), b, 4);
}

void ChScan_Test::SetChannelCount(int count)
{
    packet_->SetByte(Area(ChannelList::kCount), uint8_t(std::clamp(count, 1, ChannelList::kMaxChannels)));
}

void ChScan_Test::LoadLatestList(uint8_t technology)
{
    if (technology >= ChannelList::kTechnologies)
        return;
    // The whole 64-byte block is copied, so the display mode, block case and duplex bytes also
    // come from the stored list. The technology byte is then forced to the requested list.
    packet_->WriteBytes(Area(0), g_defaultSettings.bytes.data() + LatestList(technology), ChannelList::kSize);
    packet_->SetByte(Area(ChannelList::kTechnology), technology);
    // A stored count outside 1..8 is held inside, and the entries past it are cleared.
    const int count = ChannelCount();
    // Writing back the clamped count and zeroing the entries past it keeps a stored list with a
    // bad count from showing stale channels.
    SetChannelCount(count);
    for (int c = count; c < ChannelList::kMaxChannels; ++c)
        SetChannelKhz(c, 0);
}

void ChScan_Test::StoreLatestList()
{
    const uint8_t technology = Technology();
    if (technology >= ChannelList::kTechnologies)
        return;
    packet_->ReadBytes(Area(0), g_defaultSettings.bytes.data() + LatestList(technology), ChannelList::kSize);
    // Recording the technology makes the next construction start with this list.
    g_defaultSettings.bytes[DefaultSettingsImage::kTechnologyOffset] = technology;
}

void ChScan_Test::ApplyTechnology()
{
    const uint8_t technology = Technology();
    const TechnologyTexts& texts = kTechnologyTexts[std::min<uint8_t>(technology, 4)];
    // Only technologies 2 and 3, the two NR spacings, count as NR. For NR the duplex state is the
    // block case plus 4; technologies 0 and 1 give 1 and 2, and any other gives 0.
    isNr_ = technology == 2 || technology == 3 ? 1 : 0;
    channelKind_ = isNr_ ? 2 : 1;
    if (technology == 0)
        duplexState_ = 1;
    else if (technology == 1)
        duplexState_ = 2;
    else if (isNr_)
        duplexState_ = uint8_t(packet_->Byte(Area(ChannelList::kBlockCase)) + 4);
    else
        duplexState_ = 0;
    signalTypeText_ = texts.signalType;
    csvPrefix_ = texts.csvPrefix;
}

void ChScan_Test::ApplyPreset(int preset)
{
    if (preset < 0 || preset >= 6)
        return;
    const Preset& p = kPresets[preset];
    packet_->SetByte(Area(ChannelList::kTechnology), p.technology);
    // LTE presets clear the duplex byte; OnStopRestart later sets it from the technology. NR
    // presets set block case 3 with parameter 100 for 30 kHz spacing, and 0 with 40 for 15 kHz.
    if (p.technology < 2) {
        packet_->SetByte(Area(ChannelList::kDuplex), 0);
    } else {
        const bool scs30 = p.technology == 3;
        packet_->SetByte(Area(ChannelList::kBlockCase), scs30 ? 3 : 0);
        packet_->SetByte(Area(ChannelList::kPresetParameter), scs30 ? 100 : 40);
    }
    const int count = int(p.khz.size());
    SetChannelCount(count);
    // Entries past the preset's count are zeroed so no earlier channel stays behind them.
    for (int c = 0; c < ChannelList::kMaxChannels; ++c)
        SetChannelKhz(c, c < count ? p.khz[size_t(c)] : 0);
}

int ChScan_Test::ApplySettingsEcho(const CommonSettingsBlock& echo)
{
    // The instrument echoes the frequency it tunes to; the mode shows the channel's.
    CommonSettingsBlock own = echo;
    // Replaces the echoed centre frequency with the channel last reported, so the shared settings
    // show the measured channel.
    own.Set(Settings::kCenterFrequencyKhz, channelKhz_.load());
    TestBase::ApplySettingsEcho(own);
    return 0;
}

std::string ChScan_Test::GetModeName() { return "ChScan"; }

void ChScan_Test::UpdateControlStates()
{
    LTE4G_Test::UpdateControlStates();
    if (!mainWindow_)
        return;
    mainWindow_->EnableKey(121, false);
    mainWindow_->EnableKey(122, false);
    mainWindow_->SetKeyText(119, LoadUiString(StringId::NotAvailable));
    mainWindow_->EnableKey(119, false);
    mainWindow_->EnableKey(114, false);
    // Key 117 is enabled only while the technology is NR.
    mainWindow_->EnableKey(117, isNr_ != 0);
}

void ChScan_Test::OnGraphClick(int point, int y)
{
    // The window hands over the trace point under the tap; the table spans the same width.
    if (secondGraph_.IsRectEmpty() || y < secondGraph_.top || y >= secondGraph_.bottom || point < 0)
        return; // not on the table
    const int points = std::max(2, points_);
    // Maps the trace point back to a pixel. For example, with 501 points and a 1000-pixel graph,
    // point 250 lands 500 pixels right of the table's left edge.
    const int x = secondGraph_.left + int(int64_t(point) * mainGraph_.Width() / (points - 1));
    if (loggingInterval_.load() != 0) {
        ShowMessage(LoadUiString(Text::kLoggingOn));
        return;
    }
    const int columnWidth = secondGraph_.Width() / kColumns;
    if (columnWidth < 1)
        return;
    // Column 0 holds the headers, so a tap there gives -1, which EditTappedChannel rejects. With
    // 100-pixel columns, a tap 250 pixels in edits channel index 1.
    EditTappedChannel((x - secondGraph_.left) / columnWidth - 1);
}

void ChScan_Test::EditTappedChannel(int d)
{
    if (d < 0 || d >= ChannelList::kMaxChannels)
        return;
    const int count = ChannelCount();
    int newCount = count;
    // A tap on any empty column becomes an append at index count, so the list never gets gaps. For
    // example, with count 3 a tap on column 7 edits index 3.
    if (d >= count) {
        d = count; // a new channel at the end
        newCount = count + 1;
    }
    uint32_t digit = 0;
    const uint32_t khz = ShowFrequencyMenu(d < count ? ChannelKhz(d) : 0, digit, kEntryTitle);
    // The menu returns 1 for cancel, so 1 kHz can't be entered as a frequency.
    if (khz == 1)
        return; // cancelled: the list is as before
    if (khz != 0) {
        // Every existing channel is compared, the edited one included, so entering a channel's own
        // frequency again shows the duplicate message and changes nothing.
        for (int j = 0; j < count; ++j)
            if (ChannelKhz(j) == khz) {
                ShowMessage(FormatText(kDuplicate, j + 1));
                return;
            }
        SetChannelKhz(d, khz);
        SetChannelCount(newCount);
    } else {
        if (d >= count)
            return; // nothing to delete at the new column
        if (count == 1) {
            ShowMessage(LoadUiString(Text::kOnlyOne));
            return;
        }
        // Deletion shifts later channels down. For example, with count 3 and d = 1, channel 1
        // takes channel 2's frequency, channel 2 is zeroed and the count becomes 2.
        for (int c = d; c + 1 < count; ++c)
            SetChannelKhz(c, ChannelKhz(c + 1));
        SetChannelKhz(count - 1, 0);
        SetChannelCount(count - 1);
    }
    packet_->SetByte(Area(ChannelList::kLastEdited), uint8_t(d));
    // The list is stored as a latest list only while the packet carries this mode's identifier.
    if (packet_->ModeId() == kModeId)
        StoreLatestList();
    Command(CommandCode::kApplySetup);
    ResetDisplayState();
}

ResultUse ChScan_Test::ProcessTrace(ResultWords result) { return TestBase::ProcessTrace(result); }

void ChScan_Test::OnStopRestart()
{
    // The display mode byte is set to 0 before the base restart reads it.
    packet_->SetByte(Area(ChannelList::kDisplayMode), 0);
    LTE4G_Test::OnStopRestart(); // display mode 0: linear, scale 0
    channelKhz_ = packet_->Setting(Settings::kCenterFrequencyKhz);
    const uint8_t technology = Technology();
    // For LTE the technology doubles as the duplex byte: 0 for FDD, 1 for TDD. NR leaves that byte
    // alone.
    if (technology < 2)
        packet_->SetByte(Area(ChannelList::kDuplex), technology);
}

void ChScan_Test::WriteTableHeader()
{
    const bool nr = Technology() >= 2 && Technology() <= 3;
    const char* headers[kTexts] = {
        nr ? "PCI (Bix)" : "Cell-ID",
        "PS-RP",
        "PS-SNR",
        "SS-RP",
        "SS-SNR",
        nr ? "SS-RSRQ" : "RS-RSRQ",
        "RS-RP",
        "RS-SNR",
        "PBCH-RP",
        "PBCH-SNR",
        showGscn_.load() ? "Fc_GSCN" : "Fc_MHz",
        "MIB in hex",
        "Delay(us)",
    };
    std::lock_guard lock(tableMutex_);
    // Every cell is cleared and only column 0 gets the header texts, so channel columns stay empty
    // until their next record arrives.
    std::fill(table_.begin(), table_.end(), std::string());
    for (int r = 0; r < kTexts; ++r) {
        const size_t index = size_t(r) * size_t(tableColumns_);
        if (index < table_.size())
            table_[index] = headers[r];
    }
}

std::vector<std::string> ChScan_Test::ColumnTexts(int column) const
{
    std::vector<std::string> texts;
    std::lock_guard lock(tableMutex_);
    for (int r = 0; r < tableRows_; ++r) {
        const size_t index = size_t(r) * size_t(tableColumns_) + size_t(column);
        // A column outside the table still yields one empty text per row.
        texts.push_back(column >= 0 && column < tableColumns_ && index < table_.size() ? table_[index] : "");
    }
    return texts;
}

void ChScan_Test::DrawGridTexts(CDC* dc)
{
    std::lock_guard lock(tableMutex_);
    const int previousMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF previousColour = dc->GetTextColor();
    CFont* font = TableFont();
    CFont* previousFont = font ? dc->SelectObject(font) : nullptr;
    // ((i % 3) + 3) % 3 keeps the colour index in 0..2 even when colourIndex is negative. The MIB
    // row's channel cells use that colour; the header cell keeps the normal colour.
    const COLORREF mib = g_drawColors.trace[((titleColour_ % 3) + 3) % 3];
    for (size_t i = 0; i < table_.size() && i < cellRects_.size(); ++i) {
        if (table_[i].empty())
            continue;
        const bool mibText = int(i) / tableColumns_ == kMibText && int(i) % tableColumns_ != 0;
        dc->SetTextColor(mibText ? mib : previousColour);
        CRect box = cellRects_[i];
        dc->DrawText(table_[i], &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    }
    if (previousFont)
        dc->SelectObject(previousFont);
    dc->SetTextColor(previousColour);
    dc->SetBkMode(previousMode);
}

void ChScan_Test::DrawTitleText(CDC* dc, int colourIndex)
{
    // Kept for DrawGridTexts, so the MIB row's colour follows the title's.
    titleColour_ = colourIndex;
    CFont* font = mainWindow_ ? mainWindow_->TitleFont() : nullptr;
    CFont* previousFont = font ? dc->SelectObject(font) : nullptr;
    const int previousMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF previousColour = dc->GetTextColor();
    // The title sits in the 30 pixels above whichever graph is higher. The status goes on the
    // left, and the tap hint goes on the right in the next trace colour.
    const int graphTop = HasSecondGraph() ? std::min(mainGraph_.top, secondGraph_.top) : mainGraph_.top;
    CRect box(mainGraph_.left, graphTop - kTitleHeight, mainGraph_.right, graphTop - 2);
    dc->SetTextColor(g_drawColors.trace[((colourIndex % 3) + 3) % 3]);
    dc->DrawText(GetStatusText(), &box, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    dc->SetTextColor(g_drawColors.trace[(((colourIndex + 1) % 3) + 3) % 3]);
    dc->DrawText(TapHint(), &box, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    dc->SetTextColor(previousColour);
    dc->SetBkMode(previousMode);
    if (font)
        dc->SelectObject(previousFont);
}

// The table holds a channel a column: a tap on a column edits that channel.
std::string ChScan_Test::TapHint() const { return LoadUiString(Text::kTapHint); }

std::string ChScan_Test::GetResultText() { return std::string(); }

int ChScan_Test::OnSoftKey11(std::string&)
{
    const bool on = !showGscn_.load();
    showGscn_ = on;
    // Only the header cell of the frequency row changes here. Channel cells switch format as their
    // next records arrive, because CheckResult reads showGscn_.
    SetTableText(kFrequencyText * kColumns, on ? "Fc_GSCN" : "Fc_MHz");
    return 0;
}

std::string ChScan_Test::GetSoftKey11Text() { return "MHz<->GSCN"; }

std::string ChScan_Test::GetSoftKey12Text() { return LoadUiString(Text::kSignalType) + signalTypeText_; }

std::string ChScan_Test::GetStatusText()
{
    std::string text = LTE4G_Test::GetStatusText();
    constexpr std::string_view kPrefix = "4GLTE, ";
    // Removes a leading "4GLTE, " from the base status, only when the text starts with it.
    if (text.rfind(kPrefix, 0) == 0)
        text.erase(0, kPrefix.size());
    return text;
}

uint32_t ChScan_Test::GetCenterFrequency() { return channelKhz_.load(); }

uint32_t ChScan_Test::GscnToKhz(uint32_t g)
{
    // Traced through the code: GSCN 2 gives (3 / 3) × 900 + 200 + 150 = 1250 kHz, and GSCN 7499
    // takes the upper branch, giving 1440 × 7499 − 7798560 = 3000000 kHz.
    if (g == 0)
        return 0;
    if (g > 7498)
        return uint32_t(std::min<uint64_t>(1440ull * g - 7798560ull, 0xFFFFFFFFull));
    return (g + 1) / 3 * 900 + 100 * g + 150;
}

std::array<std::string, ChScan_Test::kTexts> ChScan_Test::ChannelTexts(const uint8_t* r, bool nr, uint32_t khz,
                                                                        bool showGscn)
{
    using namespace ChannelRecord;
    std::array<std::string, kTexts> t;
    const uint16_t identity = U16(r, kIdentity);
    const bool valid = ValidIdentity(identity, nr);
    if (!valid)
        t[0] = "---";
    else
        t[0] = nr ? FormatText("%u(%u)", unsigned(identity / 8), unsigned(identity % 8)) : FormatText("%u", identity);
    const uint32_t mib = U32(r, kMib);
    if (!valid) {
        for (int k = 1; k <= 9; ++k)
            t[size_t(k)] = "---";
        t[kMibText] = "---";
    } else {
        size_t k = 1;
        // Texts 1..9 are filled in the header's order: the PS pair, the SS pair followed by RSRQ,
        // then the RS pair and the PBCH pair. A stored power of 70 shows as -80.
        for (size_t s = 0; s < 4; ++s) {
            t[k++] = FormatText("%d", int(r[kPower + s]) - 150);
            t[k++] = FormatText("%d dB", int(int8_t(r[kSnr + s])));
            if (s == 1)
                t[k++] = FormatText("%d dB", int(int8_t(r[kRsrq])));
        }
        if (mib == kNoMib)
            t[kMibText] = "---";
        else if (nr && ((mib >> 2) & 1) * 16 + ((mib >> 20) & 0xF) >= 24)
            t[kMibText] = "NCD-SSB";
        else
            t[kMibText] = FormatText("%x", mib);
    }
    if (showGscn) {
        const uint32_t gscn = FreqToGscn(khz);
        // A GSCN is shown only when converting it back gives exactly the channel's kHz; other
        // frequencies show "---".
        t[kFrequencyText] = gscn != 0 && GscnToKhz(gscn) == khz ? FormatText("%u", gscn) : "---";
    } else {
        // For example, 1935000 kHz shows as "1935.000".
        t[kFrequencyText] = FormatText("%.3f", khz * 0.001);
    }
    t[12] = DelayText(F32(r, kDelay));
    return t;
}

std::string ChScan_Test::LogLine(const uint8_t* r, bool nr, const std::string& prefix, double mhz, uint32_t sweep,
                                 const std::string& gnss)
{
    using namespace ChannelRecord;
    // The GNSS text fills the longitude, latitude and UTC columns of LogHeader.
    std::string line = prefix + FormatText("%.3f,%u,", mhz, unsigned(sweep)) + gnss;
    const uint16_t identity = U16(r, kIdentity);
    if (!ValidIdentity(identity, nr)) {
        // Twelve "---" fields cover PCI through MIB, so the delay stays in its own column.
        line += ",---,---,---,---,---,---,---,---,---,---,---,---,";
    } else {
        line += nr ? FormatText(",%u,%u,", unsigned(identity / 8), unsigned(identity % 8))
                   : FormatText(",%u,---,", unsigned(identity));
        auto pair = [&](size_t s) {
            return FormatText("%d,%d,", int(r[kPower + s]) - 150, int(int8_t(r[kSnr + s])));
        };
        line += pair(0) + pair(1) + FormatText("%d,", int(int8_t(r[kRsrq]))) + pair(2) + pair(3);
        const uint32_t mib = U32(r, kMib);
        line += mib == kNoMib ? std::string("---,") : FormatText("%x,", mib);
    }
    return line + DelayText(F32(r, kDelay)) + "\n";
}

bool ChScan_Test::CheckResult(ResultWords result)
{
    using namespace ChannelRecord;
    if (result.size() < kWords)
        return false; // shorter than a channel record
    const uint8_t* r = reinterpret_cast<const uint8_t*>(result.data());
    const int channel = r[kIndex];
    // A record for a channel past the current count is dropped, for example one left over from
    // before a channel was deleted.
    if (channel >= ChannelCount())
        return false;
    const uint32_t khz = ChannelKhz(channel);
    channelKhz_ = khz;
    channelMhz_ = khz * 0.001;
    const bool nr = isNr_ != 0;

    // The log: a sweep is logged whole or not at all, decided on its first channel.
    const uint8_t interval = loggingInterval_.load();
    if (interval != 0) {
        // Elapsed time is built from the records' durations, not from a clock. With interval 5, a
        // sweep is logged when at least 5000 ms have passed since the last logged one.
        elapsedMs_ += U16(r, kDurationMs);
        if (channel == 0) {
            sweepLogged_ = elapsedMs_ - lastLogMs_ >= uint32_t(interval) * 1000u;
            if (sweepLogged_) {
                recordCounter_ = recordCounter_.load() + 1;
                lastLogMs_ = elapsedMs_;
            }
        }
        if (sweepLogged_)
            AppendLogLine(LogLine(r, nr, csvPrefix_, channelMhz_, recordCounter_.load(), FormatGpsColumns()));
        // The last channel of a sweep writes the buffered lines out, so a sweep reaches the file
        // as a whole.
        if (r[kLast] != 0)
            FlushLog();
    }

    const auto texts = ChannelTexts(r, nr, khz, showGscn_.load());
    std::lock_guard lock(tableMutex_);
    for (int k = 0; k < kTexts; ++k) {
        // Row k, column channel + 1: column 0 holds the headers.
        const size_t index = size_t(k) * size_t(tableColumns_) + size_t(channel + 1);
        if (index < table_.size())
            table_[index] = texts[size_t(k)];
    }
    return true;
}

void ChScan_Test::AppendLogLine(const std::string& line)
{
    // A whole sweep of eight lines may pass the buffer: what waits goes out first, so no
    // line is lost and none is split.
    if (logBuffer_.size() + line.size() > kLogLimit)
        FlushLog();
    // A single line longer than kLogLimit is not kept.
    if (line.size() <= kLogLimit)
        logBuffer_ += line;
}

void ChScan_Test::FlushLog()
{
    if (logBuffer_.empty())
        return;
    AppendLogRows(logBuffer_); // a failure stops the log and says so
    logBuffer_.clear();
}

std::string ChScan_Test::LogHeader() const
{
    return "Type,Fc_MHz,Sweep_count,longitude,latitude,UTC_time_s,PCI,Bix,PS-RP(dBm/RE),PS-SNR(dB),SS-RP(dBm/RE),"
           "SS-SNR(dB),RSRQ(dB),RS-RP(dBm/RE),RS-SNR(dB),PBCH-RP(dBm/RE),PBCH-SNR(dB),MIB(hex),Delay(us)";
}

std::string ChScan_Test::NewLogFileName(const std::string& folder)
{
    // The time follows the prefix directly: "ChScan20261212210709.csv".
    std::string stamp = GetTimestampSuffix();
    // Removes the separator so the time follows the prefix directly.
    if (!stamp.empty() && stamp.front() == '_')
        stamp.erase(0, 1);
    return folder + LogFilePrefix() + stamp + ".csv";
}

bool ChScan_Test::CreateLogFile(const std::string& name)
{
    if (!LTE4G_Test::CreateLogFile(name))
        return false;
    std::lock_guard lock(logMutex_);
    // Clearing the buffer keeps lines made for the previous file out of the new one. Clearing
    // sweepLogged_ makes logging wait for the next channel 0.
    logBuffer_.clear();
    sweepLogged_ = false;
    return true;
}

bool ChScan_Test::ContinueLogInFreshFile()
{
    FlushLog(); // lines that wait belong to the log they were made for
    return LTE4G_Test::ContinueLogInFreshFile();
}

int ChScan_Test::OnSoftKey12(std::string& caption)
{
    std::string items[10];
    // Choices 0..3 are the four latest lists by technology, and 4..9 are the six presets.
    for (int k = 0; k < 4; ++k)
        items[k] = kLatestNames[k];
    for (int k = 0; k < 6; ++k)
        items[4 + k] = kPresets[k].name;
    int choice = -1;
    Multi_SelectionDlg dialog(10, items, &choice, LoadUiString(Text::kSelectTechnology), nullptr, nullptr,
                              kSelection10Keys, 0, -(int(std::min<uint8_t>(Technology(), 9)) + 1));
    if (dialog.DoModal() != IDOK || choice < 0 || choice > 9)
        return 0;
    // Both paths rewrite the technology, so the technology fields and the key text are recomputed
    // afterwards.
    showGscn_ = false;
    if (choice < 4)
        LoadLatestList(uint8_t(choice));
    else
        ApplyPreset(choice - 4);
    ApplyTechnology();
    ResetDisplayState();
    RefreshKey(118);
    caption = GetSoftKey12Text();
    return 3;
}

TestBase* CreateChScanTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog)
{
    return new ChScan_Test(mainWindow, packet, variant, debugLog);
}
