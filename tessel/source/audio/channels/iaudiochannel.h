#pragma once
// What an audio track and its mixer channel say to each other. The track
// hands the channel its playlist (the events the loader reads the time
// buffer from) and its recorder (which hears about every take); the channel
// answers the track through IAudioChannel. Events and takes travel as
// PAudioSegment: a run of a clip placed on the track's time line.
//
// The operations keep their order: the track classes built on these headers
// rely on it.

#include "base/object/funknown.h"

class PAudioSegment;

namespace Veltraxon
{

class IAudioPlaylist : public FUnknown
{
public:
    // The event sounding at `seconds`, or else the next one after it, with a
    // reference for the caller; null when none follows. `previous` is the
    // event the caller asked about last (null at first), so that a playlist
    // may step on from it instead of searching.
    virtual PAudioSegment* getEventAt(double seconds, PAudioSegment* previous) = 0;

    static const FUID iid;

protected:
    ~IAudioPlaylist() = default;
};

class IAudioRecorder : public FUnknown
{
public:
    // The take's segment, with its time on the track; not held by the call.
    virtual void takeStarted(PAudioSegment* segment) = 0;
    // The time asked for minus the time of the take's first sample, in
    // seconds: 0 when the take begins where it was asked to, negative when it
    // begins later, positive with a pre-record.
    virtual void setStartOffset(double seconds) = 0;
    // One run of samples as written into the take, one buffer per channel.
    virtual void samplesRecorded(float** buffers, int32 frames) = 0;
    // Called on every idle pass of the GUI thread while the take runs.
    virtual void refresh() = 0;
    // The take's segment with its offset and end.
    virtual void takeFinished(PAudioSegment* segment) = 0;

    static const FUID iid;

protected:
    ~IAudioRecorder() = default;
};

class IAudioChannel : public FUnknown
{
public:
    // Neither is held: the track outlives its channel's use of them.
    virtual void setPlaylist(IAudioPlaylist* playlist) = 0;
    virtual void setRecordListener(IAudioRecorder* listener) = 0;
    // Drops the cached event; with `markStale` the buffered audio of
    // [from, to] seconds (everything for 0, 0) is read again.
    virtual void invalidate(bool markStale, double from, double to) = 0;
    virtual bool isTakeEndFixed() = 0;

    static const FUID iid;

protected:
    ~IAudioChannel() = default;
};

} // namespace Veltraxon
