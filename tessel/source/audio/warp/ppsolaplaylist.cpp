/*
 * Renders audio one pitch period at a time, so that period length and playing time can change
 * separately. Each pitch mark becomes a segment whose length is the mark's length divided by the
 * rate, and `plan` decides how often each segment is repeated for the output to follow the source
 * position the hook reports. `render` looks up the period at an output position and the one after
 * it in that plan, and `renderPeriod` crossfades between them. New marks or a new rate discard the
 * plan, so `ensurePlanned` has to run again before more is rendered.
 */
#include "audio/warp/ppsolaplaylist.h"

#include "audio/streams/audioaccessor.h"
#include "audio/warp/audiowarpstreambase.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

PPsolaPlaylist::PPsolaPlaylist(const PPsolaPlaylist& other)
    : segments(other.segments), segmentStart(other.segmentStart), repeatsBefore(other.repeatsBefore),
      pitchMarks(other.pitchMarks), nextSegment(other.nextSegment), plannedEnd(other.plannedEnd),
      totalRepeats(other.totalRepeats), rate(other.rate), fadeTable(other.fadeTable), current(other.current),
      leadIn(other.leadIn)
{
    // The copy shares the marks with the original and holds its own reference, which its
    // destructor gives back.
    if (pitchMarks) pitchMarks->addRef();
}

PPsolaPlaylist::~PPsolaPlaylist()
{
    if (pitchMarks) pitchMarks->release();
}

void PPsolaPlaylist::resetPlan()
{
    nextSegment = 0;
    plannedEnd = 0;
    totalRepeats = 0;
    for (Segment& segment : segments)
        segment.repeats = 0;
    // Both tables keep one entry per segment; only the first `nextSegment` entries mean anything,
    // the rest being zeros until `plan` reaches them.
    segmentStart.assign(segments.size(), 0);
    repeatsBefore.assign(segments.size(), 0);
}

namespace
{

// A mark's length over the rate, rounded half up and kept inside 32 bits; a
// length that is not a number gives an empty period.
int32 psolaScaledLength(float length, double reciprocal)
{
    const double scaled = static_cast<double>(length) * reciprocal + 0.5;
    // Tested before the clamp, which would hand a NaN on to the integer cast, where the result is
    // undefined.
    if (std::isnan(scaled)) return 0;
    return static_cast<int32>(std::clamp(scaled, static_cast<double>(std::numeric_limits<int32>::min()),
                                         static_cast<double>(std::numeric_limits<int32>::max())));
}

} // namespace

void PPsolaPlaylist::setPitchMarks(Veltraxon::IPitchMarks* marks)
{
    // Setting the list already held keeps its segments and the plan made so far.
    if (marks && marks == pitchMarks) return;
    if (!marks && !pitchMarks) return;
    segments.clear();
    if (marks)
    {
        // The stream hands its marks before it sets the rate: until the rate
        // can divide a length, the list is held without lengths, and the
        // first usable rate makes them.
        if (std::isfinite(rate) && rate > 0.0)
        {
            const int32 count = std::max(0, marks->getCount());
            segments.reserve(static_cast<std::size_t>(count));
            const double reciprocal = 1.0 / rate;
            for (int32 i = 0; i < count; ++i)
                segments.push_back({psolaScaledLength(marks->getLength(i), reciprocal), 0});
        }
        marks->addRef();
    }
    resetPlan();
    if (pitchMarks) pitchMarks->release();
    pitchMarks = marks;
}

void PPsolaPlaylist::setRate(double ratio)
{
    if (ratio == rate) return;
    rate = ratio;
    // Marks that arrived before a usable rate have no segments yet; they are made here and get
    // their lengths in the loop below.
    if (pitchMarks && segments.empty())
        segments.resize(static_cast<std::size_t>(std::max(0, pitchMarks->getCount())));
    int32 longest = 0;
    for (int32 i = 0; i < countSegments(); ++i)
    {
        const double length = pitchMarks ? pitchMarks->getLength(i) * (1.0 / ratio) : 0.0;
        // The clamp keeps the value inside the range of int32 before the cast.
        segments[static_cast<std::size_t>(i)].length = static_cast<int32>(std::clamp(length, -1e9, 1e9));
        longest = std::max(longest, segments[static_cast<std::size_t>(i)].length);
    }
    resetPlan();
    // Room for the longest period, so that rendering does not allocate.
    const std::size_t room = static_cast<std::size_t>(std::min(longest, 1 << 20)) * 8;
    if (current.size() < room) current.assign(room, 0.0f);
    if (leadIn.size() < room) leadIn.assign(room, 0.0f);
}

void PPsolaPlaylist::createWindow()
{
    // The rising half of a squared sine over 16382 steps, from 0 to 1.
    fadeTable.resize(kFadeSize);
    for (int32 i = 0; i < kFadeSize; ++i)
    {
        const auto s = static_cast<float>(std::sin(i * 0.5 * std::numbers::pi / 8191.0));
        fadeTable[static_cast<std::size_t>(i)] = s * s;
    }
}

int64 PPsolaPlaylist::ensurePlanned(int64 until)
{
    if (fadeTable.empty()) createWindow();
    return plan(until);
}

int64 PPsolaPlaylist::plan(int64 until)
{
    // A plan that already reaches `until` is left alone, so repeated calls for the same range cost
    // nothing.
    if (rate <= 0.0 || !hook || !pitchMarks || plannedEnd >= until) return plannedEnd;
    const auto m = static_cast<float>(std::max(1.0 / rate, rate));
    auto s = static_cast<int64>(hook->sourcePositionAt(plannedEnd));
    int32 i = nextSegment;
    const int32 count = countSegments();
    while (i < count)
    {
        Segment& segment = segments[static_cast<std::size_t>(i)];
        segmentStart[static_cast<std::size_t>(i)] = plannedEnd;
        repeatsBefore[static_cast<std::size_t>(i)] = totalRepeats;
        const int32 length = segment.length;
        const int64 p = pitchMarks->getPosition(i);
        // Planning runs past `until` by at least one period, since the factor is never below 1:
        // `render` needs the period after the one it plays. With rate 1, length 100 and `until`
        // 1000 it stops once the plan reaches 1100.
        const double limit = static_cast<double>(length) * m + static_cast<double>(until);
        bool reached = false;
        // A period of no frames would never move the plan on.
        while (length > 0 && static_cast<double>(p) + length * 0.5 >= static_cast<double>(s))
        {
            ++segment.repeats;
            ++totalRepeats;
            plannedEnd += length;
            s = static_cast<int64>(hook->sourcePositionAt(plannedEnd) + 0.5);
            if (static_cast<double>(plannedEnd) >= limit)
            {
                reached = true;
                break;
            }
        }
        ++i;
        if (reached) break;
    }
    // Counts the segments planned so far, which is the bound for both cursor searches.
    nextSegment = i;
    return plannedEnd;
}

bool PPsolaPlaylist::cursorOf(int32 segment, int32 repetition, int32 offset, Cursor& out) const
{
    const Segment& item = segments[static_cast<std::size_t>(segment)];
    out.source = pitchMarks ? pitchMarks->getPosition(segment) : 0;
    out.length = item.length;
    out.offset = offset;
    out.index = repeatsBefore[static_cast<std::size_t>(segment)] + repetition;
    return true;
}

bool PPsolaPlaylist::cursorAt(int64 position, Cursor& out) const
{
    if (nextSegment <= 0 || position < 0) return false;
    // The last planned segment that starts at or before the position.
    const auto begin = segmentStart.begin();
    // The search must stop at `nextSegment`, as the zeros behind it would break the ascending
    // order. A segment without repeats shares its start with the next one, and upper_bound passes
    // over it to the later segment.
    const auto found = std::upper_bound(begin, begin + nextSegment, position);
    if (found == begin) return false;
    const auto segment = static_cast<int32>(found - begin - 1);
    const Segment& item = segments[static_cast<std::size_t>(segment)];
    const int64 into = position - segmentStart[static_cast<std::size_t>(segment)];
    if (item.length <= 0 || into >= static_cast<int64>(item.repeats) * item.length) return false;
    // In a segment of length 100 with 2 repeats, 130 frames in means repetition 1 at offset 30.
    return cursorOf(segment, static_cast<int32>(into / item.length), static_cast<int32>(into % item.length),
                    out);
}

bool PPsolaPlaylist::cursorByIndex(int64 index, Cursor& out) const
{
    if (nextSegment <= 0 || index < 0) return false;
    const auto begin = repeatsBefore.begin();
    // The same search over repeat counts: with 2 repeats in the first segment, index 2 is the
    // first repetition of the next segment that has one.
    const auto found = std::upper_bound(begin, begin + nextSegment, index);
    if (found == begin) return false;
    const auto segment = static_cast<int32>(found - begin - 1);
    const int64 into = index - repeatsBefore[static_cast<std::size_t>(segment)];
    if (into >= segments[static_cast<std::size_t>(segment)].repeats) return false;
    return cursorOf(segment, static_cast<int32>(into), 0, out);
}

float PPsolaPlaylist::fade(double index) const
{
    const auto at = static_cast<int64>(index);
    // The index of the longest periods reaches one past the table.
    return fadeTable[static_cast<std::size_t>(std::clamp<int64>(at, 0, kFadeSize - 1))];
}

int32 PPsolaPlaylist::render(AudioAccessor* accessor, float* out, int32 frames, int64 position)
{
    if (!accessor || frames <= 0) return 0;
    // Only the first call plans by itself, while the fade table is still missing; later the caller
    // has to extend the plan first, or a position beyond it renders nothing.
    if (fadeTable.empty()) ensurePlanned(position + frames);
    Cursor current;
    Cursor following;
    if (!cursorAt(position, current) || !cursorByIndex(current.index + 1, following)) return 0;
    const auto channels = static_cast<std::size_t>(std::max<int16>(1, accessor->getChannels()));
    int32 done = renderPeriod(accessor, out, current, following, frames);
    if (done <= 0) return 0;
    while (done < frames)
    {
        current = following;
        current.offset = 0;
        Cursor after;
        // At the end of the plan the last period stays in place as its own successor.
        if (cursorByIndex(following.index + 1, after)) following = after;
        const int32 more = renderPeriod(accessor, out + static_cast<std::size_t>(done) * channels, current,
                                        following, frames - done);
        // A period that renders nothing ends the read (its rest is silence).
        if (more <= 0) break;
        done += more;
    }
    return done;
}

int32 PPsolaPlaylist::renderPeriod(AudioAccessor* accessor, float* out, const Cursor& c, const Cursor& n,
                                   int32 frames)
{
    const int32 length = c.length;
    const int32 o = c.offset;
    // A call may begin or end inside a period; `o` and `e` bound the part rendered, and the fades
    // are computed from the place in the whole period, so a split period sounds the same as an
    // undivided one.
    const int32 e = std::min(o + frames, length);
    if (e <= o) return 0;
    const int32 count = e - o;
    const int32 channels = std::max<int16>(1, accessor->getChannels());
    const auto samples = static_cast<std::size_t>(count) * channels;
    if (current.size() < samples) current.assign(samples, 0.0f);
    if (leadIn.size() < samples) leadIn.assign(samples, 0.0f);

    auto readAt = [&](int64 from, float* into)
    {
        // Cleared first, so frames before the start of the source stay silent: reading 100 frames
        // from -30 leaves 30 silent and puts source frames 0 to 69 behind them.
        std::fill(into, into + samples, 0.0f);
        int32 skip = 0;
        if (from < 0)
        {
            skip = static_cast<int32>(std::min<int64>(count, -from));
            from = 0;
        }
        if (skip >= count) return;
        accessor->setPosition(from);
        accessor->readFrames(count - skip, into + static_cast<std::size_t>(skip) * channels);
    };
    readAt(c.source + o, current.data());
    // The lead-in is the audio just before the next mark. With length 100 and the next mark at 400
    // it covers 300 to 399, so the following period, starting at 400, continues it without a jump.
    readAt(n.source - length + o, leadIn.data());

    auto sampleOf = [&](const std::vector<float>& from, int32 frame, int32 channel)
    { return from[static_cast<std::size_t>(frame - o) * channels + channel]; };
    if (rate < 0.52)
    {
        // Periods stretched to about twice their length or more are not filled by one long
        // crossfade. The fades keep the unstretched length `w`: rate 0.25 and length 400 give a
        // fade-out over frames 0 to 99, silence, and a fade-in from frame 300.
        const auto w = static_cast<float>(rate * length);
        const double f = w > 0.0f ? kFadeSize / static_cast<double>(w) : 0.0;
        const int32 fadeOutEnd = std::min(e, static_cast<int32>(std::ceil(w)));
        int32 j = o;
        for (; j < fadeOutEnd; ++j)
        {
            const float g = 1.0f - fade(j * f + 0.5);
            for (int32 ch = 0; ch < channels; ++ch)
                out[static_cast<std::size_t>(j - o) * channels + ch] = g * sampleOf(current, j, ch);
        }
        for (; j < e; ++j)
            for (int32 ch = 0; ch < channels; ++ch)
                out[static_cast<std::size_t>(j - o) * channels + ch] = 0.0f;
        const double leadStart = length - static_cast<double>(w);
        for (j = std::max(o, static_cast<int32>(std::ceil(leadStart))); j < e; ++j)
        {
            const float g = fade((j - leadStart) * f + 0.5);
            // Added, not assigned, because for rates between 0.5 and 0.52 the two fades overlap in
            // the middle.
            for (int32 ch = 0; ch < channels; ++ch)
                out[static_cast<std::size_t>(j - o) * channels + ch] += g * sampleOf(leadIn, j, ch);
        }
    }
    else
    {
        // Here the crossfade spans the whole period, and the two weights sum to 1 at every frame.
        const double f = length > 0 ? static_cast<double>(kFadeSize) / length : 0.0;
        for (int32 j = o; j < e; ++j)
        {
            const float g = fade(j * f + 0.5);
            for (int32 ch = 0; ch < channels; ++ch)
                out[static_cast<std::size_t>(j - o) * channels + ch] =
                    (1.0f - g) * sampleOf(current, j, ch) + g * sampleOf(leadIn, j, ch);
        }
    }
    return count;
}
