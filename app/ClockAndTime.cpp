// The "Ref-clock or GNSS setup" item of the More menu.
#include <cstdio>
#include <string>

#include "app/CVKAHXTDlg.h"
#include "app/ClockAndTime.h"
#include "app/MoreBTN_MenuDlg.h"
#include "core/CommandCode.h"
#include "core/DeviceInfoBlock.h"
#include "core/DspCommandPacket.h"
#include "core/GnssFix.h"
#include "platform/ByteOrder.h"
#include "resources/StringTable.h"
#include "ui/Display_Dlg.h"
#include "ui/Multi_Entry_Dlg.h"
#include "ui/Multi_SelectionDlg.h"
#include "ui/ShowMessage.h"

namespace {
// Each text id here is loaded with LoadUiString; the entry labels step by four ids, one for each
// of the eight entries.
constexpr int kSelectAnAction = 3135;
constexpr int kIsUtcTime = 4300;
constexpr int kYearMonthDayCorrect = 4304;
constexpr int kUsePriorPosition = 4308;
constexpr int kFirstEntryLabel = 4312; // Year .. Time zone, every four ids
constexpr int kNoSuchDate = 4344;
constexpr int kTimeNotPermitted = 4348;
constexpr int kTimeNotSet = 4352;
constexpr int kZoneNotPermitted = 4356;
constexpr int kZoneNotSet = 4360;
constexpr int kUtcUnit = 4364;
constexpr int kHoursUnit = 4368;
constexpr int kYearOutOfRange = 4372;

// The entries, in the order EnterSystemTime fills them, are year, month, day, day of week, hour,
// minute, second and time zone in hours; the zone is last so that the loop over the first seven
// covers exactly the clock fields.
constexpr int kEntries = 8;
constexpr int kZoneEntry = 7;
constexpr int32_t kMinima[kEntries] = {2025, 1, 1, 0, 0, 0, 0, -11};
constexpr int32_t kMaxima[kEntries] = {2125, 12, 31, 6, 23, 59, 59, 12};
// The years a time record can carry.
constexpr int kFirstRecordYear = 2020;
// A byte offset reaches 255, so the last year a record holds is 2020 + 255 = 2275.
constexpr int kLastRecordYear = kFirstRecordYear + 255;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must already be 1..12, or kDays is read out of range; EnterSystemTime checks the
    // month first, and the || stops before this call.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

void TakeTime(GnssTimeRecord& record, const SYSTEMTIME& t)
{
    // (year & 0xFF) + 28 equals year - 2020 modulo 256, because 2048 is a multiple of 256; for
    // 2025, 233 + 28 = 261 wraps to 5. This holds only for 2020..2275, which is why both callers
    // check that range first.
    record.yearFrom2020 = uint8_t((t.wYear & 0xFF) + 28);
    record.month = uint8_t(t.wMonth);
    record.day = uint8_t(t.wDay);
    record.hour = uint8_t(t.wHour);
    record.minute = uint8_t(t.wMinute);
    record.second = uint8_t(t.wSecond);
    record.flags = GnssTimeRecord::kTimeValid;
}

// Tells the operator why the host's clock or zone kept its old setting.
void ReportSetterFailure(int notPermittedText, int failedText)
{
    // The permission text is chosen only when the setter's last error is a permission error; any
    // other failure gets the general text.
    ShowMessage("", IsPermissionError(LastClockError()) ? notPermittedText : failedText);
}
} // namespace

void GnssTimeRecord::WriteTo(DspCommandPacket& packet) const
{
    // The record goes into the packet as eight consecutive bytes in this order, and ReadFrom reads
    // them back in the same order.
    const uint8_t bytes[8] = {yearFrom2020, month, day, hour, minute, second, flags, choice};
    packet.WriteBytes(kPacketOffset, bytes, sizeof bytes);
}

GnssTimeRecord GnssTimeRecord::ReadFrom(const DspCommandPacket& packet)
{
    uint8_t b[8];
    packet.ReadBytes(kPacketOffset, b, sizeof b);
    return {b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]};
}

void MoreBTN_MenuDlg::OnClockAndTime()
{
    // The result is reset before any early return, so a cancelled menu leaves 0.
    m_result = 0;
    if (!m_packet)
        return;
    std::string texts[ReferenceChoice::kCount];
    for (int i = 0; i < ReferenceChoice::kCount; ++i)
        texts[i] = LoadUiString(ReferenceChoice::kFirstTextId + 4 * i);
    // The instrument's reference state as its last echo reported it.
    const uint16_t enabled = m_echo.Get(Settings::kReferenceState) != 0 ? ReferenceChoice::kWhileActive
                                                                         : ReferenceChoice::kWhileInactive;
    int choice = -1;
    Multi_SelectionDlg list(ReferenceChoice::kCount, texts, &choice, LoadUiString(kSelectAnAction), m_mainWindow,
                            &enabled, kSelection10Keys, 0, 0);
    // enabled is a bit mask of the choices offered; a choice whose bit is clear is dropped just
    // like a cancel, and nothing is queued.
    if (list.DoModal() != IDOK || choice < 0 || choice >= ReferenceChoice::kCount || !((enabled >> choice) & 1))
        return;

    // A fix reported before the change says nothing about the new reference.
    GnssFix fix = g_gnssFix.Get();
    fix.bytes[16] = 0;
    g_gnssFix.Set(fix);

    // The record starts from the packet's current bytes. Its flags are cleared so that a zero at
    // the check below means that no time was taken from the host clock.
    GnssTimeRecord record = GnssTimeRecord::ReadFrom(*m_packet);
    record.flags = 0;
    // Only the two GNSS choices need a time and a position; any other choice is written with flags
    // 0.
    if (choice == ReferenceChoice::kGnssWithPll || choice == ReferenceChoice::kGnssWithoutPll) {
        SYSTEMTIME shown{};
        if (!ConfirmUtcTime(record, shown))
            return;
        // Flags are still 0 when the operator answered no, or when the host year is outside the
        // record's range; in either case the time is entered by hand.
        if (record.flags == 0)
            EnterSystemTime(record, shown);
        // A cancelled or refused entry leaves kTimeValid clear, and the command is then never
        // queued.
        if (!(record.flags & GnssTimeRecord::kTimeValid) || !CheckPriorGpsPosition(record))
            return;
    }
    record.choice = uint8_t(choice);
    record.WriteTo(*m_packet);
    m_packet->QueueCommand(CommandCode::kGnssReference, 0);
}

bool MoreBTN_MenuDlg::ConfirmUtcTime(GnssTimeRecord& record, SYSTEMTIME& shown)
{
    // GetSystemTime reads UTC, which matches the UTC question shown to the operator.
    GetSystemTime(&shown);
    char time[64];
    std::snprintf(time, sizeof time, " %u-%u-%u-%u-%u ", unsigned(shown.wYear), unsigned(shown.wMonth),
                  unsigned(shown.wDay), unsigned(shown.wHour), unsigned(shown.wMinute));
    const std::string question = LoadUiString(kIsUtcTime) + time + LoadUiString(kYearMonthDayCorrect);
    Display_Dlg dialog(question, kDisplayYesNo, -1, m_mainWindow);
    if (dialog.DoModal() != IDOK)
        return false;
    // A host clock outside the years a record can carry cannot be right: the operator
    // enters the time instead.
    if (dialog.m_answerNo == 0 && shown.wYear >= kFirstRecordYear && shown.wYear <= kLastRecordYear)
        TakeTime(record, shown);
    return true;
}

void MoreBTN_MenuDlg::EnterSystemTime(GnssTimeRecord& record, const SYSTEMTIME& shown)
{
    TIME_ZONE_INFORMATION zone{};
    GetTimeZoneInformation(&zone);
    // Bias is in minutes, and UTC = local + Bias, so the zone in hours is -Bias/60: a Bias of -120
    // gives +2. Division truncates, so -330 gives 5.
    const int32_t shownZone = -zone.Bias / 60;
    int32_t values[kEntries] = {shown.wYear, shown.wMonth,  shown.wDay,    shown.wDayOfWeek,
                                shown.wHour, shown.wMinute, shown.wSecond, shownZone};
    // This copy lets the code below tell which fields the operator actually changed.
    const int32_t before[kEntries] = {values[0], values[1], values[2], values[3],
                                      values[4], values[5], values[6], values[7]};
    std::string labels[kEntries], units[kEntries];
    for (int i = 0; i < kEntries; ++i) {
        labels[i] = LoadUiString(kFirstEntryLabel + 4 * i);
        units[i] = LoadUiString(i == kZoneEntry ? kHoursUnit : kUtcUnit);
    }
    int32_t minima[kEntries], maxima[kEntries];
    for (int i = 0; i < kEntries; ++i) {
        minima[i] = kMinima[i];
        maxima[i] = kMaxima[i];
    }
    Multi_Entry_Dlg entry(m_mainWindow);
    entry.m_count = kEntries;
    entry.m_values = values;
    entry.m_minima = minima;
    entry.m_maxima = maxima;
    entry.m_labels = labels;
    entry.m_units = units;
    if (entry.DoModal() != IDOK)
        return;

    // Values the keypad was never opened for keep what the host showed: a clock never set
    // may show a year that no record can carry, and a zone beyond the entry's limits
    // stays as it is unless the operator changes it. A day the month does not have is
    // refused.
    char text[160];
    // The year is checked against the record's range of 2020..2275, while the message quotes the
    // entry limits of 2025..2125.
    if (values[0] < kFirstRecordYear || values[0] > kLastRecordYear) {
        std::snprintf(text, sizeof text, LoadUiString(kYearOutOfRange).c_str(), unsigned(kMinima[0]),
                      unsigned(kMaxima[0]));
        ShowMessage(text);
        return;
    }
    // Example: 2024-02-30 is refused, because DaysInMonth(2024, 2) returns 29.
    if (values[1] < 1 || values[1] > 12 || values[2] < 1 || values[2] > DaysInMonth(values[0], values[1])) {
        std::snprintf(text, sizeof text, LoadUiString(kNoSuchDate).c_str(), unsigned(values[0]), unsigned(values[1]),
                      unsigned(values[2]));
        ShowMessage(text);
        return;
    }

    SYSTEMTIME time = shown;
    bool timeChanged = false;
    // Only the first seven entries decide whether the clock is set. The zone is compared
    // separately, so changing only the zone leaves the clock untouched.
    for (int i = 0; i < kZoneEntry; ++i)
        timeChanged = timeChanged || values[i] != before[i];
    if (timeChanged) {
        time.wYear = WORD(values[0]);
        time.wMonth = WORD(values[1]);
        time.wDay = WORD(values[2]);
        time.wDayOfWeek = WORD(values[3]);
        time.wHour = WORD(values[4]);
        time.wMinute = WORD(values[5]);
        time.wSecond = WORD(values[6]);
        time.wMilliseconds = 0;
        // A failure returns before TakeTime, so kTimeValid stays clear and OnClockAndTime queues
        // nothing.
        if (!SetSystemTime(&time)) {
            ReportSetterFailure(kTimeNotPermitted, kTimeNotSet);
            return;
        }
    }
    if (values[kZoneEntry] != shownZone) {
        TIME_ZONE_INFORMATION newZone = zone;
        // This inverts the conversion above: +2 hours becomes a Bias of -120.
        newZone.Bias = -60 * values[kZoneEntry];
        if (!SetTimeZoneInformation(&newZone)) {
            ReportSetterFailure(kZoneNotPermitted, kZoneNotSet);
            return;
        }
    }
    // If nothing but the zone changed, this is still the UTC time the host showed.
    TakeTime(record, time);
}

bool MoreBTN_MenuDlg::CheckPriorGpsPosition(GnssTimeRecord& record)
{
    const DeviceInfoBlock info = g_deviceInfo.Get();
    const int32_t latitude = ReadI32(&info.bytes[DeviceInfoBlock::kPriorLatitudeOffset]);
    const int32_t longitude = ReadI32(&info.bytes[DeviceInfoBlock::kPriorLongitudeOffset]);
    const int32_t elevation = ReadI32(&info.bytes[DeviceInfoBlock::kPriorElevationOffset]);
    char question[256];
    // The three values are shown as truncated integer quotients: a latitude of 48500000 shows as
    // 48.
    std::snprintf(question, sizeof question, LoadUiString(kUsePriorPosition).c_str(), int(latitude / 1000000),
                  int(longitude / 1000000), int(elevation / 100));
    Display_Dlg dialog(question, kDisplayYesNo, -1, m_mainWindow);
    if (dialog.DoModal() != IDOK)
        return false;
    // A dismissed dialog has already returned false, which drops the whole action; otherwise
    // kUsePriorPosition is added only when m_answerNo is 0.
    if (dialog.m_answerNo == 0)
        record.flags |= GnssTimeRecord::kUsePriorPosition;
    return true;
}
