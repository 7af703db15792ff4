#pragma once
// Veltraxon::ITempoTrack, the tempo map as every part of the program and every
// plug-in sees it: the project's tempo track, the transport's local tempo
// track and the constant-tempo track all answer it in this slot order.
//
// Musical positions are ticks, 480 to the quarter note; times are seconds from
// the project start; tempi are quarter notes per minute. The rehearsal tempo
// and mode replace the whole map by one constant tempo (the fixed tempo of the
// stand-alone tracks).

#include "base/object/funknown.h"

namespace Veltraxon
{

class ITempoTrack : public FUnknown
{
public:
    // Tempo at a musical position.
    virtual float getTempo(double ppq) = 0;
    // Tempo at a time in seconds.
    virtual float getTempoAtTime(double seconds) = 0;
    virtual double secondsToPpq(double seconds) = 0;
    virtual double ppqToSeconds(double ppq) = 0;
    virtual void setRehearsalTempo(float bpm) = 0;
    virtual float getRehearsalTempo() = 0;
    virtual void setRehearsalMode(bool on) = 0;
    virtual bool isRehearsalMode() = 0;
    // True while the track has changes not yet announced.
    virtual bool isChangePending() = 0;

    static const FUID iid;

protected:
    ~ITempoTrack() = default;
};

} // namespace Veltraxon
