#pragma once
// The arranger track and its play-order engine as the marker track accessor
// reads and drives them.

#include "app/markers/pmarkertrackaccessor.h"

class MPlayRangeTrackEvent;
class TPlayOrderTrackEngine;

// The track's play ranges in node order, and its active chain step by step
// (an item counts as often as it repeats); times in seconds.
class PPlayRangeMarkers final : public IMarkerPlayRanges
{
public:
    // The track is not held.
    explicit PPlayRangeMarkers(MPlayRangeTrackEvent* track) : track(track) {}

    int32 countPlayRanges() override;
    double getPlayRangeStart(int32 index) override;
    int32 countPlayOrderEntries() override;
    double getPlayOrderEntryStart(int32 entry) override;

    MPlayRangeTrackEvent* getTrack() const { return track; }

private:
    MPlayRangeTrackEvent* track;
};

// The engine in force: a range jump cues the range, an entry jump jumps to
// the chain step; the jump option is the engine's "immediate".
class PPlayOrderEngineMarkers final : public IMarkerPlayOrderEngine
{
public:
    // `ranges` answers for the engine's track when the engine plays that
    // track; neither is held.
    PPlayOrderEngineMarkers(TPlayOrderTrackEngine* engine, PPlayRangeMarkers* ranges)
        : engine(engine), ranges(ranges)
    {
    }

    IMarkerPlayRanges* getBoundTrack() override;
    int32 getMode() override;
    int32 getCurrentEntry() override;
    void jumpToPlayRange(int32 index, bool jumpOption) override;
    void jumpToEntry(int32 entry, bool jumpOption) override;

private:
    TPlayOrderTrackEngine* engine;
    PPlayRangeMarkers* ranges;
};
