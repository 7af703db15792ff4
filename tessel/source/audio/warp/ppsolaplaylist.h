#pragma once
// PPsolaPlaylist: the plan of the pitch-mark stream. One segment per pitch
// mark says how long its output period is (the mark's length over the rate)
// and how often it plays: a period repeats while the time map's source
// position has not passed its middle, so periods repeat where the map
// stretches and drop out where it squeezes. Each played period crossfades
// over its whole length (sine squared) into the lead-in of the next one;
// below a rate of 0.52 a period is two faded copies with silence between.
//
// Positions are 64-bit throughout. Planning keeps, per segment, where its
// output begins and how many repetitions lie before it, so that a read finds
// its period by halving.

#include "audio/warp/ppitchmarklist.h"

#include <vector>

class AudioAccessor;
class ITimeWarpHook;

class PPsolaPlaylist
{
public:
    struct Segment
    {
        int32 length = 0;  // output frames of the period
        int32 repeats = 0; // 0: skipped
    };
    // One played repetition of a period.
    struct Cursor
    {
        int64 source = 0; // the mark's source frame
        int32 length = 0;
        int32 offset = 0; // within the repetition
        int64 index = 0;  // over all planned repetitions
    };
    static constexpr int32 kFadeSize = 8192;

    PPsolaPlaylist() = default;
    // A plan of its own over the same marks.
    PPsolaPlaylist(const PPsolaPlaylist& other);
    PPsolaPlaylist& operator=(const PPsolaPlaylist&) = delete;
    ~PPsolaPlaylist();

    // Null empties the plan; the same list does nothing; another makes one
    // segment per mark, its length over the rate rounded half up (a reference
    // is kept). Before a rate above 0 the list is held and the rate makes them.
    void setPitchMarks(Veltraxon::IPitchMarks* marks);
    // Lengths become the marks' over `ratio`, truncated, and the plan starts
    // again; the rate in force changes nothing.
    void setRate(double ratio);
    double getRate() const { return rate; }
    // Not counted.
    void setHook(ITimeWarpHook* value) { hook = value; }

    // The crossfade window, kFadeSize entries; ensurePlanned builds it when missing.
    void createWindow();
    int64 plan(int64 until);
    int64 ensurePlanned(int64 until);
    bool cursorAt(int64 position, Cursor& out) const;
    bool cursorByIndex(int64 index, Cursor& out) const;

    // Frames rendered into `out` (interleaved, the accessor's channels).
    int32 render(AudioAccessor* accessor, float* out, int32 frames, int64 position);
    int32 renderPeriod(AudioAccessor* accessor, float* out, const Cursor& current, const Cursor& next,
                       int32 frames);

    int32 countSegments() const { return static_cast<int32>(segments.size()); }
    const Segment& segmentAt(int32 index) const { return segments[static_cast<std::size_t>(index)]; }
    int64 getPlannedEnd() const { return plannedEnd; }
    int32 getNextSegment() const { return nextSegment; }
    float fadeAt(int32 index) const { return fadeTable[static_cast<std::size_t>(index)]; }

private:
    void resetPlan();
    float fade(double index) const;
    bool cursorOf(int32 segment, int32 repetition, int32 offset, Cursor& out) const;

    std::vector<Segment> segments;
    // Per planned segment: its output start and the repetitions before it.
    std::vector<int64> segmentStart;
    std::vector<int64> repeatsBefore;
    Veltraxon::IPitchMarks* pitchMarks = nullptr;
    int32 nextSegment = 0;
    int64 plannedEnd = 0;
    int64 totalRepeats = 0;
    double rate = -1.0;
    ITimeWarpHook* hook = nullptr;
    std::vector<float> fadeTable;
    std::vector<float> current;
    std::vector<float> leadIn;
};
