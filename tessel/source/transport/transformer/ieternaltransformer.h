#pragma once
// The inner time transformers: objects that map the transport's running
// (eternal) time to project time. The cycle transformer loops between the
// locators; the play-order engines follow the play-order list. They are
// installed in the one global transformer (TEternalToProjectTransformer),
// through which every mapping goes.
//
// Every operation takes the domain its times are given in and answers in the
// same domain. A stretch of running time maps to one or more project slices.

#include "base/containers/cmtarray.h"
#include "base/object/funknown.h"

class TTime;
class TTimeDomain;

// One piece of project time covering part of a running interval.
struct TProjectSlice
{
    enum Flags : int32
    {
        kStartsLoop = 0x1, // starts at the start of the looped range (the project time jumps there)
        kEndsLoop = 0x2,   // ends at the end of the looped range
        kPastStop = 0x4,   // at or after the transport's scheduled stop
    };

    TProjectSlice() = default;
    TProjectSlice(double projectStart, double projectEnd, double offset)
        : projectStart(projectStart), projectEnd(projectEnd), offset(offset)
    {
    }

    // Where the piece ends in running time.
    double runningEnd() const { return projectEnd + offset; }

    double projectStart = 0.0;
    double projectEnd = 0.0;
    // Running time minus project time within the piece.
    double offset = 0.0;
    // The end of the looped range for pieces of a loop; 0 otherwise.
    double rangeEnd = 0.0;
    int32 flags = 0;

    bool operator==(const TProjectSlice& other) const
    {
        return projectStart == other.projectStart && projectEnd == other.projectEnd &&
               offset == other.offset && rangeEnd == other.rangeEnd && flags == other.flags;
    }
};

using TProjectSlices = CmTArray<TProjectSlice>;

class IEternalTransformer : public Veltraxon::FUnknown
{
public:
    // Take the current transport state as the new base.
    virtual tresult reset(bool force) = 0;
    // Grows whenever the mapping changed.
    virtual int32 getChangeCount() = 0;
    // Appends the slices that cover the running interval [from, to).
    virtual bool getSlices(double from, double to, const TTimeDomain& domain, TProjectSlices& slices) = 0;
    virtual double toProjectTime(double time, const TTimeDomain& domain) = 0;
    // The transport device locates to a time; the transformer may move it.
    virtual tresult locateTo(TTime& time) = 0;
    // The transport passed a slice boundary (a play-order engine takes its
    // pending jump).
    virtual tresult boundaryReached() = 0;
    // The start and end of the transformed range; -1.0 for no end.
    virtual double getStartTime(const TTimeDomain& domain) = 0;
    virtual double getEndTime(const TTimeDomain& domain) = 0;
    // The transport device moves its cursor; the transformer may map it.
    virtual tresult cursorMoved(TTime& time) = 0;
    // Maps a project time back, in place.
    virtual tresult fromProjectTime(TTime& time) = 0;
    // Moves on to the next part of the order.
    virtual bool advance() = 0;

    static const Veltraxon::FUID iid;

protected:
    ~IEternalTransformer() = default;
};

// What the track-loop mapper reads of a track's own loop (the track loop
// handler of the document model answers it).
class ITrackLoop
{
public:
    // The loop is on and in force.
    virtual bool isActive() = 0;
    // With `out` null the loop start in seconds; otherwise the start converted
    // into `out`'s domain, stored in `out` and answered.
    virtual double getLoopStart(TTime* out) = 0;
    virtual double getLoopEnd(TTime* out) = 0;

protected:
    ~ITrackLoop() = default;
};
