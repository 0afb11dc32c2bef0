/*
 * Runs the numeric keypad in four kinds, with the kind code clamped to 0..3: signed and unsigned
 * whole numbers, decimals and frequencies. The last two are held as integer part, thousandths and
 * a fourth decimal digit. The constructor normalises the limits and the start value, and formats
 * the start into m_text. Keys then edit m_text (EditText), step the held value and reformat it
 * (Step), or end the dialog. Accept parses m_text into the kind's fields, clamped to the limits;
 * EndWithAction ends with an action code. The frequency kind also reads the global band selection
 * for its band, channel and user keys.
 */
#include "ui/NumKeyPad_Dlg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/BandSelection.h"
#include "core/DeviceInfoBlock.h"
#include "core/NrRaster.h"
#include "resources/DialogTemplates.h"
#include "resources/StringTable.h"
#include "resources/UiGlobals.h"
#include "ui/DialogFit.h"
#include "ui/Multi_SelectionDlg.h"
#include "ui/UiFonts.h"

namespace {

constexpr COLORREF kLabelFace = RGB(0, 60, 100); // the dialog's own background
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr uint64_t kSaturated = 99999999999ull; // more than any ten-character entry

int ValidKind(int kind) { return std::clamp(kind, 0, 3); }

// Doubles from the callers become whole numbers by truncation, saturated at the ends of
// the target type (a NaN counts as 0), so that no conversion is undefined.
template <typename T>
T Truncated(double v)
{
    if (!(v == v))
        return 0;
    // For uint32_t the minimum is 0, so every negative double gives 0; -1.5 gives 0, and 3.9 gives
    // 3.
    if (v <= double(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    if (v >= double(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return T(v);
}

// The leading decimal digits of a text, read in base 10 (a leading zero is no octal
// prefix) and saturated rather than wrapped; *digits tells how many were read.
uint64_t LeadingNumber(std::string_view text, size_t* digits = nullptr)
{
    uint64_t value = 0;
    size_t n = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') {
        // The value never exceeds kSaturated before this step, so value * 10 + 9 stays far below
        // 2^64. "12a" gives 12 with two digits read, and twenty nines give kSaturated.
        value = std::min(kSaturated, value * 10 + uint64_t(text[n] - '0'));
        ++n;
    }
    if (digits)
        *digits = n;
    return value;
}

bool SelectsBandRow(int32_t selection) { return selection >= 0 && selection < kEutraBandRowCount; }

// The band state as the keypad reads it: anything outside the known codes is no choice.
int32_t BandSelection()
{
    const int32_t s = g_bandSelection;
    return s >= 0 && s <= kBandSelectionNrArfcn ? s : kBandSelectionNone;
}

// The selected band may switch direction when the other direction exists and holds the
// current channel: downlink-only bands have no uplink, and a few bands have a narrower
// uplink than downlink.
bool CanToggleDirection(const EutraBandRow& row, bool uplink, int32_t channelOffset)
{
    const bool other = !uplink;
    // A LowKhz of 0 marks the other direction as absent, and the channel offset must also fall
    // among that direction's channels.
    return row.LowKhz(other) != 0 && channelOffset >= 0 && uint32_t(channelOffset) < row.ChannelCount(other);
}

std::string Fixed3(float v)
{
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 3).ptr;
    return std::string(buffer, end);
}

void ColourAsLabel(CColorButton& key)
{
    ApplyStandardKeyColours(key, kLabelFace);
    key.m_textColour = kWhite;
    // Every bevel colour is the background as well, so the key reads as plain white text on the
    // dialog.
    key.m_lightColour = key.m_highlightColour = key.m_shadowColour = key.m_darkShadowColour = kLabelFace;
}

} // namespace

NumKeyPad_Dlg::NumKeyPad_Dlg(int kind, std::string title, int digit100Hz, int unused, CWnd* parent, double minimum,
                             double maximum, double current)
    : CDialog(LayoutTemplate(kNumKeyPadTemplates[ValidKind(kind)]), parent),
      m_kind(ValidKind(kind)),
      m_title(std::move(title)),
      m_unused(unused)
{
    if (m_kind == NumKeyPadKind::UnsignedInteger) {
        // Unsigned limits take absolute values, so a minimum of -5 becomes 5.
        minimum = std::fabs(minimum);
        maximum = std::fabs(maximum);
    }
    // Reversed limits are repaired by moving the maximum: minimum 10 and maximum 3 become 10 and
    // 11.
    if (minimum > maximum)
        maximum = minimum + 1;
    // Both the signed and the unsigned sets are filled whatever the kind. Accept and Step read the
    // set of the dialog's kind, and the decimal kinds use the unsigned limits.
    m_signedMinimum = Truncated<int32_t>(minimum);
    m_signedMaximum = Truncated<int32_t>(maximum);
    m_signedValue = Truncated<int32_t>(current);
    m_minimum = Truncated<uint32_t>(minimum);
    m_maximum = Truncated<uint32_t>(maximum);
    m_value = Truncated<uint32_t>(current);
    // Limits that are no numbers or lie beyond the types still make an ordered range.
    m_signedMaximum = std::max(m_signedMaximum, m_signedMinimum);
    m_maximum = std::max(m_maximum, m_minimum);
    m_minimumShown = float(minimum);
    m_maximumShown = float(maximum);
    if (IsDecimalKind()) {
        // Rounded, not truncated: 4.007 is 4006.9999... as a double, and a keypad opened
        // and accepted unchanged must give back the value it was given.
        const double thousandths = std::clamp(current * 1000.0, 0.0, 4.0e15);
        // std::clamp passes a NaN through unchanged, so a NaN is caught here and gives 0.
        const uint64_t whole = thousandths == thousandths ? uint64_t(std::llround(thousandths)) : 0;
        m_integerPart = uint32_t(std::min<uint64_t>(whole / 1000, std::numeric_limits<uint32_t>::max()));
        m_thousandths = uint32_t(whole % 1000);
        m_fourthDigit = uint32_t(std::clamp(digit100Hz, 0, 9));
        // The start in thousandths, capped to uint32_t, is what the GSCN and NR-ARFCN captions are
        // computed from.
        const uint32_t kHz = uint32_t(std::min<uint64_t>(whole, std::numeric_limits<uint32_t>::max()));
        m_gscn = FreqToGscn(kHz);
        m_nrArfcn = FreqToNrArfcn(kHz);
    }
    // Only m_text is set here, because the window does not exist yet; OnInitDialog shows it.
    ShowValue();
}

CColorButton& NumKeyPad_Dlg::Key(int controlId)
{
    // OK and Cancel sit after the keys for Range through Channel. Any other id is clamped into
    // that span, so every call returns an element.
    if (controlId == IDOK)
        return m_keys[22];
    if (controlId == IDCANCEL)
        return m_keys[23];
    return m_keys[std::clamp(controlId, kNumKeyPadRangeId, kNumKeyPadChannelId) - kNumKeyPadRangeId];
}

void NumKeyPad_Dlg::DoDataExchange(CDataExchange* dx)
{
    for (int id = kNumKeyPadRangeId; id <= kNumKeyPadChannelId; ++id)
        DDX_Control(dx, id, Key(id));
    DDX_Control(dx, IDOK, Key(IDOK));
    DDX_Control(dx, IDCANCEL, Key(IDCANCEL));
}

BOOL NumKeyPad_Dlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(UiText(m_title));
    for (CColorButton& key : m_keys) {
        if (!key.GetSafeHwnd())
            continue; // not on this kind's template
        const int id = key.GetDlgCtrlID();
        // Digit, point, minus, band, user-frequency and channel keys are yellow; every other key
        // present is cyan.
        const bool entryKey = (id >= kNumKeyPadFirstDigitId && id < kNumKeyPadBackId) || id == kNumKeyPadPointId ||
                              id == kNumKeyPadMinusId || id == kNumKeyPadBandId || id == kNumKeyPadUserFrequencyId ||
                              id == kNumKeyPadChannelId;
        ApplyStandardKeyColours(key, entryKey ? kKeyFaceYellow : kKeyFaceCyan);
        key.SetFont(&g_uiFonts[g_uiLanguage & 1]);
    }
    ColourAsLabel(Key(kNumKeyPadRangeId));
    ApplyStandardKeyColours(Key(kNumKeyPadDisplayId), kWhite);

    Key(kNumKeyPadBackId).SetWindowText(LoadUiString(StringId::KeypadBack));
    Key(kNumKeyPadClearId).SetWindowText(LoadUiString(StringId::Clear));
    Key(IDCANCEL).SetWindowText(LoadUiString(StringId::Cancel));
    // Only the frequency kind has a GHz accept key, and there OK accepts in MHz. The other kinds
    // caption Up and Down instead.
    if (m_kind == NumKeyPadKind::Frequency) {
        Key(IDOK).SetWindowText(LoadUiString(StringId::MhzOk));
        Key(kNumKeyPadGhzId).SetWindowText(LoadUiString(StringId::GhzOk));
    } else {
        Key(IDOK).SetWindowText(LoadUiString(StringId::Ok));
        Key(kNumKeyPadUpId).SetWindowText(LoadUiString(StringId::KeypadUp));
        Key(kNumKeyPadDownId).SetWindowText(LoadUiString(StringId::KeypadDown));
    }

    char range[96];
    if (m_kind == NumKeyPadKind::SignedInteger)
        std::snprintf(range, sizeof range, " [%d, %d]:", int(m_signedMinimum), int(m_signedMaximum));
    else
        std::snprintf(range, sizeof range, " [%u, %u]:", unsigned(m_minimum), unsigned(m_maximum));
    // Decimal kinds show the float limits with three decimals, such as "[0.000, 6000.000]:". The
    // others show the whole-number limits of their own type after the Range text.
    Key(kNumKeyPadRangeId).SetWindowText(IsDecimalKind()
                                             ? "[" + Fixed3(m_minimumShown) + ", " + Fixed3(m_maximumShown) + "]:"
                                             : LoadUiString(StringId::Range) + range);

    // Now that the window exists, the text prepared by the constructor can be shown.
    ShowText();
    if (m_kind == NumKeyPadKind::Frequency)
        ShowFrequencyExtras();
    FitDialogToScreen(*this);
    return true;
}

void NumKeyPad_Dlg::ShowValue()
{
    char text[48];
    if (m_kind == NumKeyPadKind::SignedInteger)
        std::snprintf(text, sizeof text, "%d", int(m_signedValue));
    else if (m_kind == NumKeyPadKind::UnsignedInteger)
        std::snprintf(text, sizeof text, "%u", unsigned(m_value));
    else
        std::snprintf(text, sizeof text, "%u.%03u%u", unsigned(m_integerPart), unsigned(m_thousandths % 1000),
                      unsigned(m_fourthDigit % 10));
    m_text = text;
    // A fresh text is replaced by the first typed key instead of being appended to.
    m_fresh = true;
    const size_t point = m_text.find('.');
    m_pointPresent = point != std::string::npos;
    m_pointPosition = m_pointPresent ? uint8_t(std::min<size_t>(point, 255)) : 0;
}

void NumKeyPad_Dlg::ShowText()
{
    if (GetSafeHwnd())
        Key(kNumKeyPadDisplayId).SetWindowText(m_text);
}

void NumKeyPad_Dlg::ShowFrequencyExtras()
{
    const int32_t selection = BandSelection();
    const bool uplink = g_bandUplink != 0;
    std::string band = LoadUiString(StringId::BandKeyHeading);
    std::string channel;
    char number[32];
    if (SelectsBandRow(selection)) {
        const EutraBandRow& row = EutraBandTable[size_t(selection)];
        std::snprintf(number, sizeof number, " %u", unsigned(row.band));
        band += LoadUiString(uplink ? StringId::EutraUplink : StringId::EutraDownlink) + number;
        // The channel is the row's offset for the chosen direction plus the global channel offset,
        // summed as long long.
        std::snprintf(number, sizeof number, "%lld", (long long)row.Offset(uplink) + g_bandChannelOffset);
        channel = LoadUiString(StringId::ChannelCaption) + number;
    } else if (selection == kBandSelectionGscn) {
        band += LoadUiString(StringId::BySsbGscn);
        std::snprintf(number, sizeof number, "GSCN\n%u", unsigned(m_gscn));
        channel = number;
    } else if (selection == kBandSelectionNrArfcn) {
        band += LoadUiString(StringId::ByNrArfcn);
        std::snprintf(number, sizeof number, "ARFCN\n%u", unsigned(m_nrArfcn));
        channel = number;
    } else {
        band += LoadUiString(StringId::ByMhzGhz);
    }
    Key(kNumKeyPadBandId).SetWindowText(band);
    CColorButton& channelKey = Key(kNumKeyPadChannelId);
    // With no band or raster selected there is no channel, so the key shows Not available and is
    // disabled.
    channelKey.SetWindowText(channel.empty() ? LoadUiString(StringId::NotAvailable) : channel);
    channelKey.EnableWindow(!channel.empty());

    CColorButton& userKey = Key(kNumKeyPadUserFrequencyId);
    if (selection == kBandSelectionNone) {
        userKey.SetWindowText(LoadUiString(StringId::SaveRecallUserFrequency));
        // Typed values are accepted only when no selection is made, so only then is the GHz key
        // judged.
        ApplyGhzRule();
        return;
    }
    // A band or raster chooses the frequency: typing and stepping have no say.
    for (int id = kNumKeyPadFirstDigitId; id <= kNumKeyPadPointId; ++id)
        Key(id).EnableWindow(false);
    Key(kNumKeyPadGhzId).EnableWindow(false);
    // With OK and GHz disabled, the dialog can end only through Cancel or the band, channel and
    // user-frequency actions.
    Key(IDOK).EnableWindow(false);
    userKey.SetWindowText(LoadUiString(StringId::ToggleUpDownBand));
    userKey.EnableWindow(SelectsBandRow(selection) &&
                         CanToggleDirection(EutraBandTable[size_t(selection)], uplink, g_bandChannelOffset));
}

void NumKeyPad_Dlg::ApplyGhzRule()
{
    if (m_kind != NumKeyPadKind::Frequency || BandSelection() != kBandSelectionNone || !GetSafeHwnd())
        return;
    // The leading whole number of the text is read as gigahertz, or the held integer part when the
    // text is empty. With a highest frequency of 6000 MHz, "3.5" gives 3 and 3000 MHz allows the
    // key, while "7" disables it.
    const uint64_t gigahertz = m_text.empty() ? m_integerPart : LeadingNumber(m_text);
    const uint64_t highestMhz = g_deviceInfo.Get().HighestFrequencyMhz();
    // m_fourthDigit is the held value's digit, from the start value or from stepping, not a typed
    // one.
    Key(kNumKeyPadGhzId).EnableWindow(m_fourthDigit == 0 && gigahertz * 1000 <= highestMhz);
}

void NumKeyPad_Dlg::EditText(int controlId)
{
    if (controlId == kNumKeyPadBackId) {
        // After Back, the remaining text is edited further rather than replaced, so "4.0070"
        // becomes "4.007" and the next digit is appended.
        m_fresh = false;
        if (!m_text.empty()) {
            if (m_text.back() == '.')
                m_pointPresent = false;
            m_text.pop_back();
        }
    } else {
        if (controlId == kNumKeyPadMinusId && m_kind != NumKeyPadKind::SignedInteger)
            return; // the minus key acts only on signed numbers
        if (controlId == kNumKeyPadPointId && !IsDecimalKind())
            return;
        // The first key after a shown value starts a new text.
        if (m_fresh) {
            m_text.clear();
            m_pointPresent = false;
            m_fresh = false;
        }
        const bool full = m_text.size() >= kNumKeyPadMaxText;
        if (controlId >= kNumKeyPadFirstDigitId && controlId < kNumKeyPadFirstDigitId + 10) {
            // At most four decimals are taken: with the point at index 2, "12.3456" has size 7 = 2
            // + 5 and takes no more digits.
            const bool fourDecimals = m_pointPresent && m_text.size() >= size_t(m_pointPosition) + 5;
            if (!full && !fourDecimals)
                m_text += char('0' + controlId - kNumKeyPadFirstDigitId);
        } else if (controlId == kNumKeyPadMinusId) {
            // A minus is taken only as the first character.
            if (m_text.empty())
                m_text = "-";
        } else if (controlId == kNumKeyPadPointId) {
            if (!m_pointPresent && !full) {
                // A leading point becomes "0.", and the point's index is that of the last
                // character.
                m_text += m_text.empty() ? "0." : ".";
                m_pointPresent = true;
                m_pointPosition = uint8_t(m_text.size() - 1);
            }
        } else if (controlId == kNumKeyPadClearId) {
            m_text.clear();
            m_pointPresent = false;
            // Clear also drops the held fractions, and the frequency kind drops the integer part
            // too, so ApplyGhzRule then reads 0.
            if (IsDecimalKind()) {
                m_thousandths = 0;
                m_fourthDigit = 0;
            }
            if (m_kind == NumKeyPadKind::Frequency)
                m_integerPart = 0;
        }
    }
    ShowText();
    ApplyGhzRule();
}

void NumKeyPad_Dlg::Step(bool up)
{
    const int64_t delta = up ? 1 : -1;
    switch (m_kind) {
    case NumKeyPadKind::SignedInteger:
        // Sums run in int64_t, so stepping past a limit stops at it rather than wrapping: m_value
        // 0 stepped down with a minimum of 0 stays 0.
        m_signedValue = int32_t(std::clamp<int64_t>(int64_t(m_signedValue) + delta, m_signedMinimum, m_signedMaximum));
        break;
    case NumKeyPadKind::UnsignedInteger:
        m_value = uint32_t(std::clamp<int64_t>(int64_t(m_value) + delta, m_minimum, m_maximum));
        break;
    case NumKeyPadKind::Decimal:
        // The decimal kind steps the integer part by one within the unsigned limits, and the
        // decimals stay as they are.
        m_integerPart = uint32_t(std::clamp<int64_t>(int64_t(m_integerPart) + delta, m_minimum, m_maximum));
        break;
    default: {
        // In 100-Hz steps, carrying through the kHz into the MHz; nothing below 0.0000.
        constexpr uint64_t kTop = uint64_t(std::numeric_limits<uint32_t>::max()) * 10000 + 9999;
        // Integer part 4, thousandths 7 and fourth digit 0 make 40070 steps; one step up gives
        // 40071, shown as "4.0071".
        uint64_t steps = (uint64_t(m_integerPart) * 1000 + m_thousandths % 1000) * 10 + m_fourthDigit % 10;
        // kTop is the largest integer part with .9999, so the count never passes what the three
        // fields can hold.
        if (up && steps < kTop)
            ++steps;
        else if (!up && steps > 0)
            --steps;
        m_fourthDigit = uint32_t(steps % 10);
        m_thousandths = uint32_t(steps / 10 % 1000);
        m_integerPart = uint32_t(steps / 10000);
        break;
    }
    }
    // ShowValue rewrites m_text from the stepped value and marks it fresh, so any typed text that
    // was not accepted is dropped.
    ShowValue();
    ShowText();
    ApplyGhzRule();
}

void NumKeyPad_Dlg::Accept(bool gigahertz)
{
    // Empty or overlong text leaves the dialog open.
    if (m_text.empty() || m_text.size() > kNumKeyPadMaxText)
        return;
    if (!IsDecimalKind()) {
        const bool negative = m_text[0] == '-';
        size_t digits = 0;
        const uint64_t magnitude = LeadingNumber(std::string_view(m_text).substr(negative ? 1 : 0), &digits);
        if (digits == 0)
            return; // a lone minus sign is no number
        // The sign is applied in int64_t before the clamp: "-12" with limits -5 and 100 gives -5.
        const int64_t typed = negative ? -int64_t(magnitude) : int64_t(magnitude);
        if (m_kind == NumKeyPadKind::SignedInteger)
            m_signedValue = int32_t(std::clamp<int64_t>(typed, m_signedMinimum, m_signedMaximum));
        else
            m_value = uint32_t(std::clamp<int64_t>(typed, m_minimum, m_maximum));
        EndDialog(IDOK);
        return;
    }
    const std::string_view text = m_text;
    size_t digits = 0;
    uint64_t whole = LeadingNumber(text, &digits);
    uint64_t thousandths = 0, fourth = 0;
    const size_t point = text.find('.');
    if (point != std::string_view::npos) {
        // The decimals as typed, short ones padded with zeros, at most four.
        uint32_t decimals[4] = {};
        // "12.5" gives decimals 5, 0, 0 and 0, which is thousandths 500 and fourth digit 0.
        for (size_t i = 0; i < 4 && point + 1 + i < text.size(); ++i)
            decimals[i] = uint32_t(text[point + 1 + i] - '0');
        thousandths = decimals[0] * 100 + decimals[1] * 10 + decimals[2];
        fourth = decimals[3];
    }
    if (gigahertz) {
        // Here the typed number was in gigahertz: "2.4501" becomes 2450 with thousandths 100, as
        // the fourth decimal moves into the thousandths.
        whole = whole * 1000 + thousandths;
        thousandths = fourth * 100;
        fourth = 0;
    }
    // A whole part of 0 is kept unclamped. Otherwise it is held to the unsigned limits, and the
    // decimals are dropped when either limit is hit: with a maximum of 6000, 6000.5 gives
    // 6000.000. The whole part then fits the uint32_t cast.
    if (whole != 0) {
        if (whole < m_minimum) {
            whole = m_minimum;
            thousandths = fourth = 0;
        } else if (whole >= m_maximum) {
            whole = m_maximum;
            thousandths = fourth = 0;
        }
    }
    m_integerPart = uint32_t(whole);
    m_thousandths = uint32_t(thousandths);
    m_fourthDigit = uint32_t(fourth);
    m_action = NumKeyPadAction::Value;
    EndDialog(IDOK);
}

void NumKeyPad_Dlg::EndWithAction(uint8_t action)
{
    m_action = action;
    // Action endings clear the fourth digit; the other value fields stay as they were.
    m_fourthDigit = 0;
    EndDialog(IDOK);
}

void NumKeyPad_Dlg::AskUserFrequency()
{
    const std::string items[] = {
        LoadUiString(StringId::SaveFrequencyToUserChannel),
        LoadUiString(StringId::SelectFrequencyFromUserChannel),
        LoadUiString(StringId::ResetFrequencyLists),
    };
    int choice = -1;
    // This is a single choice from three items on the 10-key template. Item 0, 1 or 2 maps to
    // UserChannel, UserChannel + 1 or UserChannel + 2.
    Multi_SelectionDlg list(3, items, &choice, LoadUiString(StringId::MakeASelection), this, nullptr,
                            kSelection10Keys, 0, 0);
    // A cancelled list leaves the keypad open as it was: cancelling must not enter a value.
    if (list.DoModal() == IDOK && choice >= 0 && choice < 3)
        EndWithAction(uint8_t(NumKeyPadAction::UserChannel + choice));
}

BOOL NumKeyPad_Dlg::OnCommand(int controlId)
{
    if ((controlId >= kNumKeyPadFirstDigitId && controlId <= kNumKeyPadClearId) || controlId == kNumKeyPadPointId ||
        controlId == kNumKeyPadMinusId) {
        EditText(controlId);
        return true;
    }
    if (controlId == kNumKeyPadUpId || controlId == kNumKeyPadDownId) {
        Step(controlId == kNumKeyPadUpId);
        return true;
    }
    if (controlId == IDOK) {
        Accept(false);
        return true;
    }
    if (m_kind == NumKeyPadKind::Frequency) {
        const int32_t selection = BandSelection();
        switch (controlId) {
        case kNumKeyPadGhzId:
            Accept(true);
            return true;
        case kNumKeyPadBandId:
            EndWithAction(NumKeyPadAction::BandSelect);
            return true;
        case kNumKeyPadChannelId:
            // With no band or raster selected nothing happens here; ShowFrequencyExtras has
            // disabled this key then.
            if (SelectsBandRow(selection))
                EndWithAction(NumKeyPadAction::BandChannel);
            else if (selection == kBandSelectionGscn)
                EndWithAction(NumKeyPadAction::GscnChannel);
            else if (selection == kBandSelectionNrArfcn)
                EndWithAction(NumKeyPadAction::NrArfcnChannel);
            return true;
        case kNumKeyPadUserFrequencyId:
            // Without a band, the key opens the user-frequency list; with a band selected, it ends
            // the dialog with the direction toggle.
            if (selection == kBandSelectionNone)
                AskUserFrequency();
            else
                EndWithAction(NumKeyPadAction::ToggleUplink);
            return true;
        default: break;
        }
    }
    // The range and display keys are captions, so their presses are swallowed.
    if (controlId == kNumKeyPadRangeId || controlId == kNumKeyPadDisplayId)
        return true;
    return CDialog::OnCommand(controlId);
}
