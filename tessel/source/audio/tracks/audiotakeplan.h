#pragma once
// What a finished recording leaves on its track, worked out from times alone
// before the model is touched: a linear recording is one event; a recording
// over the cycle is cut into takes, one per lap, on lanes one above the
// other ("Mix" and "Overwrite"), or into one event showing the last lap and
// one region per lap in the clip ("Keep Last").
//
// All times are seconds of transport time; file positions are seconds from
// the first frame of the take file. A cycle that is not longer than 0 counts
// as no cycle: dividing by it would give no lap count, and cutting laps of
// its length would never end.

#include "base/object/ftypes.h"

#include <vector>

struct AudioTakePlan
{
    enum Kind : int32
    {
        kDiscard = 0, // nothing stays: the event and its clip go
        kLinear = 1,  // the recording event from punch-in to punch-out
        kCycle = 2,   // takes over the cycle laps
    };
    // Cycle record modes of the transport.
    enum CycleMode : int32
    {
        kMix = 0,
        kOverwrite = 1,
        kKeepLast = 2,
    };

    struct Input
    {
        double punchIn = 0.0;  // the source's start
        double punchOut = 0.0; // the source's end
        double preRecord = 0.0; // seconds in the file before the punch-in
        bool cycleActive = false;
        double left = 0.0;
        double right = 0.0;
        int32 cycleMode = kMix;
        bool cancelled = false;
        // The clip's length from its file, and whether it holds any frame.
        double clipLength = 0.0;
        bool hasFrames = false;
    };

    // One event of the outcome.
    struct Piece
    {
        double start = 0.0;
        double fileOffset = 0.0;
        double length = 0.0;
        int32 laneStep = 0;   // lanes above the recording's own
        int32 takeNumber = 0; // "Take %d", 0 for an empty description
        bool usesRecordEvent = false; // else a new event over the clip
        bool isResult = false;        // the recording's result event
    };
    // A region marker of "Keep Last": "Take %d" over one lap of the file.
    struct Region
    {
        int32 takeNumber = 0;
        double fileStart = 0.0;
        double length = 0.0;
    };

    static AudioTakePlan compute(const Input& input);

    bool cycleCounts() const { return cycle > 0.0; }
    // The piece that is the result, or null.
    const Piece* result() const;

    Kind kind = kDiscard;
    // After folding into the first lap and clamping to the file.
    double punchIn = 0.0;
    double punchOut = 0.0;
    double fileStart = 0.0;
    double cycle = 0.0;
    std::vector<Piece> pieces;
    std::vector<Region> regions;
};

// The lap count a time lies in, for start and update: trunc((t - L) / C),
// at least 0; 0 whenever the cycle does not count.
int32 cycleLapOf(double time, double left, double right);
