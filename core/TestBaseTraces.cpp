// From a complete result to the trace polylines: geometry, decoding, holds and peaks.
#include <algorithm>
#include <bit>
#include <cmath>

#include "core/DisplayState.h"
#include "core/TestBase.h"

namespace {
// Hundredths of a dB as the traces hold them; levels that do not fit a 16-bit value are
// held at its ends.
int16_t TruncateToLevel(float v)
{
    // NaN reads as 0; levels between the ends are cut toward zero, so -1234.9 hundredths become
    // -1234.
    if (std::isnan(v))
        return 0;
    if (v >= 32767.0f)
        return 32767;
    if (v <= -32768.0f)
        return -32768;
    return int16_t(v); // toward zero
}

uint8_t TraceByte(ResultWords words, size_t firstWord, size_t index)
{
    // Bytes are packed four to a word, lowest byte first: byte index 5 is bits 8 to 15 of the word
    // after firstWord.
    return uint8_t(words[firstWord + index / 4] >> (8 * (index % 4)));
}
} // namespace

void TestBase::SetGraphArea(const CRect& main, const CRect& second, int divisionPixelsX, int divisionPixelsY,
                            int levelOffset1, int levelOffset2, int levelDivisor)
{
    mainGraph_ = main;
    secondGraph_ = second;
    divisionPixelsX_ = divisionPixelsX;
    divisionPixelsY_ = divisionPixelsY;
    // Zero when the graticule has no second-graph divisions, which avoids dividing by zero.
    secondDivisionPixelsY_ =
        g_graticule.secondGraphDivisions > 0 ? second.Height() / g_graticule.secondGraphDivisions : 0;
    levelOffset1_ = levelOffset1;
    levelOffset2_ = levelOffset2;
    levelDivisor_ = levelDivisor;
    graphWidth_ = main.right - main.left;
    // The level scale is recomputed only after the new geometry and offsets are stored, because it
    // is derived from them.
    RecomputeLevelScale();
    OnGraphWidth(graphWidth_);
}

// Clears everything first, so a refused run leaves empty buffers and zero points, and DecodeTrace
// then refuses every result.
int TestBase::AllocTraceBuffers(int points, int traces, int x0, int offset)
{
    decoded_.clear();
    tracePoints_.clear();
    holdMaximum_.clear();
    holdMinimum_.clear();
    points_ = traces_ = 0;
    // The polylines hold three traces; a run announcing more (or no points) is not shown.
    if (points < 1 || points > kMaxPoints || traces < 1 || traces > kMaxTraces || offset < 0)
        return -1;

    points_ = points;
    traces_ = traces;
    x0_ = x0;
    pointOffset_ = offset;
    const int divisor = std::max(1, g_graticule.horizontalDivisions);
    // Points per horizontal division, rounded up: 501 points with no offset over 10 divisions give
    // 51.
    decimationStep_ = (points + offset + divisor - 1) / divisor;
    decoded_.assign(size_t(points) * size_t(traces), 0);
    // Sized for kMaxTraces whatever the run's trace count, so ProcessTrace can always use the
    // second and third blocks as hold polylines.
    tracePoints_.assign(size_t(points) * kMaxTraces, POINT{});
    holdMaximum_.assign(size_t(points), 0);
    holdMinimum_.assign(size_t(points), 0);
    FillTraceX(kMaxTraces, points, x0, offset);
    // Returns the x index of the last point, offset + points - 1.
    traceExtentX_ = offset + points - 1;
    return traceExtentX_;
}

// Every trace gets the same x coordinates; the call is skipped if the buffer is too small for the
// geometry asked for.
void TestBase::FillTraceX(int traces, int points, int x0, int offset)
{
    traces = std::min(traces, kMaxTraces);
    if (tracePoints_.size() < size_t(traces) * size_t(points))
        return;
    for (int t = 0; t < traces; ++t)
        for (int j = 0; j < points; ++j)
            tracePoints_[size_t(t) * size_t(points) + size_t(j)].x = x0 + offset + j;
}

const int16_t* TestBase::DecodeTrace(ResultWords result)
{
    if (!CheckResult(result))
        return nullptr;
    const size_t count = size_t(points_) * size_t(traces_);
    if (count == 0 || decoded_.size() < count)
        return nullptr;
    // The result holds extraWords_ leading words, then the top and bottom levels as floats, then
    // one byte per point packed four to a word. For example, 1001 values need 251 byte words.
    const size_t levelsWord = extraWords_;
    const size_t firstByteWord = levelsWord + 2;
    if (result.size() < firstByteWord + (count + 3) / 4)
        return nullptr; // shorter than the run's geometry: not a whole trace

    const float top = std::bit_cast<float>(result[levelsWord]);
    const float bottom = std::bit_cast<float>(result[levelsWord + 1]);
    // Single precision, in this order, so that byte 0 gives the top and 255 the bottom.
    const float topHundredths = top * 100.0f;
    // Worked case: with top -10 and bottom -110, each step is 2000 / 51 hundredths, so byte 51
    // decodes to -1000 - 2000 = -3000.
    const float perStep = (top - bottom) * 100.0f / 255.0f;
    for (size_t i = 0; i < count; ++i)
        decoded_[i] = TruncateToLevel(topHundredths - perStep * float(TraceByte(result, firstByteWord, i)));

    // A one-shot request: cleared before saving, so only the first trace decoded after it is
    // saved.
    if (saveNextTrace_ == 1) {
        saveNextTrace_ = 0;
        SaveTrace();
    }
    return decoded_.data();
}

ResultUse TestBase::ProcessTrace(ResultWords result)
{
    if (!DecodeTrace(result))
        return ResultUse::kRefused;
    OnTraceDecoded(decoded_.data());

    const size_t count = size_t(points_) * size_t(traces_);
    // Every decoded value, of every trace, gets its screen y before the holds are updated from the
    // first trace.
    for (size_t k = 0; k < count; ++k)
        tracePoints_[k].y = LevelCoordinate(decoded_[k]);

    const size_t n = size_t(points_);
    POINT* live = tracePoints_.data();
    POINT* second = live + n;
    POINT* third = live + 2 * n;
    if (traceMode_ == kMaxMinHold) {
        // A redraw request below 1 restarts max/min hold: both holds are reseeded from this trace
        // and the request is raised.
        if (int8_t(g_redrawRequest.load()) < 1) {
            g_redrawRequest.fetch_add(1);
            std::copy_n(decoded_.begin(), n, holdMaximum_.begin());
            std::copy_n(decoded_.begin(), n, holdMinimum_.begin());
            for (size_t j = 0; j < n; ++j)
                second[j].y = third[j].y = live[j].y;
        }
        // Holds compare levels in hundredths of a dB, while the polylines copy the live y of the
        // point that set the new hold.
        for (size_t j = 0; j < n; ++j) {
            const int16_t v = decoded_[j];
            if (v < holdMinimum_[j]) {
                holdMinimum_[j] = v;
                third[j].y = live[j].y;
            }
            if (holdMaximum_[j] < v) {
                holdMaximum_[j] = v;
                second[j].y = live[j].y;
            }
        }
    } else if (traceMode_ == kMaxHold) {
        if (int8_t(g_redrawRequest.load()) < 1) {
            g_redrawRequest.store(1);
            for (size_t j = 0; j < n; ++j)
                second[j].y = (topLevel_ + 40) * 100;
        }
        // In max hold the third polyline keeps, for each point, the largest y coordinate seen
        // since the last reseed.
        for (size_t j = 0; j < n; ++j)
            if (live[j].y > third[j].y)
                third[j].y = live[j].y;
    }
    return ResultUse::kDrawn;
}

int TestBase::FindPeak(int from, int count)
{
    // from is an absolute point index; the search is kept inside the run, and the count is trimmed
    // at its end.
    const int start = std::max(from, pointOffset_);
    const int end = points_ + pointOffset_;
    if (start + count > end)
        count = end - start;
    const int trace = std::clamp(shownTrace_, 0, std::max(0, traces_ - 1));
    // With nothing to search, the start index is returned rather than -1.
    if (count <= 0 || decoded_.empty())
        return start;
    const int16_t* values = decoded_.data() + size_t(trace) * size_t(points_) + size_t(start - pointOffset_);
    int best = count - 1;
    // Scanning down with a strict comparison keeps the later point on ties: for values 5, 7, 7 the
    // result is index 2.
    for (int i = count - 2; i >= 0; --i)
        if (values[i] > values[best])
            best = i;
    return start + best;
}
