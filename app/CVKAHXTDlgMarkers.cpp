// The six trace markers of the main window and the mouse on the graph: the marker keys
// 121..126 and their menu, clicks and drags, the wheel, the peak searches, and the
// read-outs and symbols that the paint adds over the traces.
//
// Every marker member is touched on the GUI thread only: keys, mouse and paint. Pending
// markers are resolved by the paint itself, under the mode's lock, so the trace they
// search is the one that is drawn.
#include <algorithm>
#include <cstdlib>

#include "app/CVKAHXTDlg.h"
#include "app/MarkerPeaks.h"
#include "core/DisplayState.h"
#include "core/KeyEntryDialogs.h"
#include "core/TestBase.h"
#include "core/TextFormat.h"
#include "resources/StringTable.h"

namespace {
constexpr int kMarkerSelectText = 1966;
constexpr int kMarkerMenuFirstText = 1970; // ten items, four ids apart
constexpr int kMarkerMenuItems = 10;
// A press and release closer than this (squared pixels) is a click, not a drag.
constexpr int kClickDistanceSquared = 11;
constexpr uint32_t kGraphInputLocked = 1u << 16; // echo word 4
constexpr int kReadoutWidth = 320, kReadoutHeight = 22;
constexpr COLORREF kDeltaColour[2] = {RGB(255, 255, 0), RGB(0, 0, 255)};

COLORREF MarkerColour(int marker, int scheme)
{
    const int pair = marker / 2;
    if (marker % 2 == 0)
        return RGB(255 - 32 * pair, 0, 64 * pair);
    return scheme == 0 ? RGB(32 + 64 * pair, 255, 224 - 64 * pair) : RGB(32 * pair, 0, 32 * pair);
}

// The shown trace's values as the marker searches read them.
MarkerTrace ShownTraceOf(TestBase& mode)
{
    MarkerTrace t;
    const std::vector<int16_t>& decoded = mode.DecodedValues();
    const int shown = mode.PointCount();
    const int trace = std::clamp(mode.ShownTrace(), 0, std::max(0, mode.TraceCount() - 1));
    if (shown <= 0 || decoded.size() < size_t(trace + 1) * size_t(shown))
        return t;
    t.values = decoded.data() + size_t(trace) * size_t(shown);
    t.first = mode.GetExtraPointCount();
    t.points = t.first + shown;
    return t;
}
} // namespace

void CVKAHXTDlg::OnMarkerButton(int keyId)
{
    if (mode_ == nullptr)
        return;
    {
        std::lock_guard lock(modeMutex_);
        const MarkerTrace t = ShownTraceOf(*mode_);
        const int m = markers_.active;
        int& position = markers_.position[size_t(m)];
        switch (keyId) {
        case 121:
            break;
        case 122:
            if (markers_.state[size_t(m)] != kMarkerOff)
                markers_.state[size_t(m)] = kMarkerOff;
            else
                PlaceMarkerAtHighest(m);
            break;
        case 123:
            if (t.points > 0)
                position = std::clamp(position - 1, t.first, t.points - 1);
            break;
        case 124:
            if (t.points > 0)
                position = std::clamp(position + 1, t.first, t.points - 1);
            break;
        case 125:
            MarkerPreviousPeak();
            break;
        case 126:
            MarkerNextPeak();
            break;
        default:
            return;
        }
    }
    if (keyId == 121)
        ShowMarkerMenu();
    SelectMarker();
    InvalidateRect(nullptr, false);
}

// Under the mode's lock.
void CVKAHXTDlg::PlaceMarkerAtHighest(int marker)
{
    markers_.position[size_t(marker)] = mode_->FindPeak(0, mode_->PointCount() + mode_->GetExtraPointCount());
    markers_.state[size_t(marker)] = kMarkerOn;
}

void CVKAHXTDlg::ShowMarkerMenu()
{
    for (uint8_t& s : markers_.state)
        s &= 1; // set becomes off, pending becomes on
    std::vector<std::string> items;
    for (int i = 0; i < kMarkerMenuItems; ++i)
        items.push_back(LoadUiString(kMarkerMenuFirstText + 4 * i));
    items[6] += FormatText(" %u", unsigned(markerWidths_.half.load()));
    KeyEntry::EnabledItems enabled = KeyEntry::EnableAll(kMarkerMenuItems);
    {
        std::lock_guard lock(modeMutex_);
        KeyEntry::SetEnabled(enabled, 9, mode_->CanSwitchMarkerTrace());
    }
    const std::optional<int> choice = KeyEntry::Choose(UiText("Select a marker action"), items, &enabled, -1);
    if (!choice)
        return;
    if (*choice == 6) {
        // The keypad is open without the mode's lock: results go on meanwhile.
        int points;
        {
            std::lock_guard lock(modeMutex_);
            points = mode_->PointCount();
        }
        const auto n = KeyEntry::EnterUnsigned(UiText("Enter Peak Qualifying Number"), 1, uint32_t(std::max(1, points / 2)),
                                               uint32_t(std::max(1, markerWidths_.half.load())));
        if (n)
            markerWidths_.half = int(*n);
        return;
    }
    std::lock_guard lock(modeMutex_);
    if (*choice < kMarkers) {
        markers_.active = uint8_t(*choice);
        if (markers_.state[size_t(*choice)] == kMarkerOff)
            PlaceMarkerAtHighest(*choice);
    } else if (*choice == 7) {
        markers_.state.fill(kMarkerOff);
    } else if (*choice == 8) {
        std::array<int32_t, 6> record;
        record.fill(-1);
        mode_->InitMarkerSet(record);
        for (int m = 0; m < kMarkers; ++m)
            if (record[size_t(m)] >= 0) {
                markers_.position[size_t(m)] = record[size_t(m)];
                markers_.state[size_t(m)] = kMarkerOn;
            }
    } else if (*choice == 9) {
        mode_->SwitchMarkerTrace();
    }
}

void CVKAHXTDlg::SelectMarker()
{
    RefreshMarkerStateKey();
    Key(121).SetWindowText(LoadUiString(kMarkerSelectText) + FormatText("%d", markers_.active + 1));
    const bool enable = markers_.state[markers_.active] != kMarkerOff;
    for (int id = 123; id <= 126; ++id)
        Key(id).EnableWindow(enable);
}

// The markers in use are counted again and, when the active marker is off while another
// is in use, the lowest one in use becomes active before the key shows its state.
void CVKAHXTDlg::RefreshMarkerStateKey()
{
    int sum = 0;
    for (uint8_t s : markers_.state)
        sum += s;
    markers_.inUse = uint8_t(sum);
    if (markers_.state[markers_.active] == kMarkerOff && sum != 0)
        for (int m = 0; m < kMarkers; ++m)
            if (markers_.state[size_t(m)] != kMarkerOff) {
                markers_.active = uint8_t(m);
                break;
            }
    const uint8_t state = markers_.state[markers_.active];
    Key(122).SetWindowText(state == kMarkerSet ? "Set" : state == kMarkerOn ? "ON" : "OFF");
}

// Under the mode's lock.
void CVKAHXTDlg::MarkerNextPeak()
{
    int& position = markers_.position[markers_.active];
    position = NextMarkerPeak(ShownTraceOf(*mode_), position, markerWidths_.half.load());
}

// Under the mode's lock.
void CVKAHXTDlg::MarkerPreviousPeak()
{
    int& position = markers_.position[markers_.active];
    position = PreviousMarkerPeak(ShownTraceOf(*mode_), position, markerWidths_.half.load());
}

// Under the mode's lock, before the markers are drawn.
void CVKAHXTDlg::UpdateMarkers()
{
    const MarkerTrace t = ShownTraceOf(*mode_);
    if (t.values == nullptr)
        return;
    const int window = std::max(1, markerWidths_.peakWindow.load());
    bool resolved = false;
    for (int m = 0; m < kMarkers; ++m) {
        if (markers_.state[size_t(m)] != kMarkerPending)
            continue;
        const int start = std::clamp(markers_.position[size_t(m)] - window / 2, 0, std::max(0, t.points - window));
        markers_.position[size_t(m)] = mode_->FindPeak(start, window);
        markers_.state[size_t(m)] = kMarkerOn;
        resolved = true;
    }
    if (resolved)
        SelectMarker();
    auto indexOf = [&](int m) { return std::clamp(markers_.position[size_t(m)] - t.first, 0, t.points - t.first - 1); };
    // Only markers that are on read the trace anew; a marker that is set (waiting for its
    // place on the graph) keeps showing what it read last, and so does a pair's delta.
    for (int m = 0; m < kMarkers; ++m)
        if (markers_.state[size_t(m)] == kMarkerOn)
            markers_.texts[size_t(m)] = mode_->GetMarkerText(m, indexOf(m));
    for (int pair = 0; pair < 3; ++pair) {
        const bool both = markers_.state[size_t(2 * pair)] == kMarkerOn && markers_.state[size_t(2 * pair + 1)] == kMarkerOn;
        if (both)
            markers_.texts[size_t(6 + pair)] = mode_->GetDeltaMarkerText(indexOf(2 * pair), indexOf(2 * pair + 1));
    }
}

void CVKAHXTDlg::LayoutMarkerReadouts(int count)
{
    // Three groups of three rows in the graph's upper left corner.
    const CRect graph = mode_->MainGraph();
    const int raise = count * mode_->SecondGraph().Height();
    const int left = graph.left + 6, top = graph.top + 4 - raise;
    for (int i = 0; i < 9; ++i)
        markers_.readouts[size_t(i)] =
            CRect(left, top + i * kReadoutHeight, left + kReadoutWidth, top + (i + 1) * kReadoutHeight);
}

// Under the mode's lock.
void CVKAHXTDlg::DrawMarkerReadouts(CDC* dc)
{
    if (markers_.inUse == 0)
        return;
    UpdateMarkers();
    LayoutMarkerReadouts(0);
    const int scheme = colorScheme_;
    CFont* previous = dc->SelectObject(&smallFont_);
    dc->SetBkMode(TRANSPARENT);
    auto draw = [&](int index, COLORREF colour) {
        if (markers_.texts[size_t(index)].empty())
            return;
        dc->SetTextColor(colour);
        CRect r = markers_.readouts[size_t(index)];
        dc->DrawText(markers_.texts[size_t(index)], &r, DT_SINGLELINE | DT_VCENTER);
    };
    for (int pair = 0; pair < 3; ++pair) {
        const uint8_t a = markers_.state[size_t(2 * pair)], b = markers_.state[size_t(2 * pair + 1)];
        if (a)
            draw(2 * pair, MarkerColour(2 * pair, scheme));
        if (b)
            draw(2 * pair + 1, MarkerColour(2 * pair + 1, scheme));
        if (a & b)
            draw(6 + pair, kDeltaColour[scheme]);
    }
    dc->SelectObject(previous);
}

// Under the mode's lock and the plot mapping.
void CVKAHXTDlg::DrawMarkerSymbols(CDC* dc)
{
    const MarkerTrace t = ShownTraceOf(*mode_);
    const std::vector<POINT>& points = mode_->TracePoints();
    const int shown = mode_->PointCount();
    if (t.values == nullptr || markers_.inUse == 0)
        return;
    const int trace = std::clamp(mode_->ShownTrace(), 0, std::max(0, mode_->TraceCount() - 1));
    if (points.size() < size_t(trace + 1) * size_t(shown))
        return;
    const POINT* row = points.data() + size_t(trace) * size_t(shown);
    const int step = std::max(1, markerWidths_.step.load());
    for (int m = 0; m < kMarkers; ++m) {
        if (markers_.state[size_t(m)] == kMarkerOff)
            continue;
        const int i = std::clamp(markers_.position[size_t(m)] - t.first, 0, shown - 1);
        const POINT tip = row[i];
        const int y = std::max(0, int(tip.y) - mode_->LevelSpan());
        const POINT symbol[4] = {tip, {row[std::max(0, i - step)].x, y}, {row[std::min(shown - 1, i + step)].x, y}, tip};
        CPen pen(PS_SOLID, 0, MarkerColour(m, colorScheme_));
        CPen* previous = dc->SelectObject(&pen);
        dc->Polyline(symbol, 4);
        dc->SelectObject(previous);
    }
}

void CVKAHXTDlg::OnLButtonDown(UINT flags, CPoint point)
{
    EndLastingStatusText();
    if (flags != MK_LBUTTON)
        return;
    markers_.press = point;
    if (markers_.inUse == 0)
        g_redrawRequest = 255;
}

void CVKAHXTDlg::OnLButtonUp(UINT flags, CPoint point)
{
    const CPoint p = markers_.press;
    const bool inside = p.x >= graphArea_.left && p.x < graphArea_.right && p.y >= graphArea_.top && p.y < graphArea_.bottom;
    if (!inside || flags != 0 || !runFlag_.load() || mode_ == nullptr || (Echo().w[4] & kGraphInputLocked) != 0)
        return;
    OnGraphPointer(p, point);
}

void CVKAHXTDlg::OnGraphPointer(CPoint press, CPoint release)
{
    // What a tap or a drag writes into the settings words is the operator's until the
    // instrument has taken it.
    DspCommandPacket::OperatorEdit edit(packet_);
    const int dx = press.x - release.x, dy = press.y - release.y;
    const bool click = dx * dx + dy * dy < kClickDistanceSquared;
    const bool horizontal = !click && dy * dy < dx * dx;
    int index = 0;
    {
        std::lock_guard lock(modeMutex_);
        const int points = mode_->PointCount() + mode_->GetExtraPointCount();
        if (click) {
            const CRect graph = mode_->MainGraph();
            const int w = graph.Width();
            if (w <= 0 || points <= 0 || release.x < graph.left || release.x >= graph.left + w)
                return;
            index = std::min(points - 1, (w / 2 + (release.x - graph.left) * (points - 1)) / w);
        }
        if (markers_.inUse != 0) {
            if (click) {
                int target = -1;
                for (int m = 0; m < kMarkers && target < 0; ++m)
                    if (markers_.state[size_t(m)] == kMarkerSet)
                        target = m;
                if (target < 0 && markers_.state[markers_.active] == kMarkerOn)
                    target = markers_.active;
                if (target >= 0) {
                    markers_.state[size_t(target)] = kMarkerPending;
                    markers_.position[size_t(target)] = index;
                }
            } else if (horizontal) {
                int& position = markers_.position[markers_.active];
                position = std::clamp(position - dx, 0, std::max(0, points - 1));
            }
            if (click || horizontal) {
                InvalidateRect(nullptr, false);
                return;
            }
        }
    }
    if (OnReplayGraphPointer(click, horizontal ? dx : dy))
        return;
    // A tap runs without the mode's lock, as the mode's keys do: it may ask the operator
    // (a keypad, a message), and the work thread must go on decoding and drawing results
    // while the dialog is open. A drag never asks; it changes the level scale that the
    // decoding reads, so it holds the lock for its short while.
    bool changed = false;
    if (click) {
        mode_->OnGraphClick(index, release.y);
    } else if (!paused_.load()) {
        std::lock_guard lock(modeMutex_);
        changed = horizontal ? mode_->OnHorizontalDrag(dx) : mode_->OnVerticalDrag(dy);
    }
    if (changed) {
        g_redrawRequest = 255;
        InvalidateRect(nullptr, false);
    }
}

BOOL CVKAHXTDlg::OnMouseWheel(UINT, short delta, CPoint)
{
    if (mode_ == nullptr || markers_.state[markers_.active] != kMarkerOn)
        return false;
    {
        std::lock_guard lock(modeMutex_);
        const int points = mode_->PointCount() + mode_->GetExtraPointCount();
        int& position = markers_.position[markers_.active];
        position = std::clamp(position + (delta < 0 ? -1 : 1), 0, std::max(0, points - 1));
    }
    InvalidateRect(nullptr, false);
    return true;
}
