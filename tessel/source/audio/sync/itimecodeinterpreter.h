#pragma once
// The faces that an audio driver component sees of a time-code reader: it
// switches the interpreter on, hands it every position it decodes from an
// audio input, and asks the sync clock for the exact sample position after a
// start or a jump. The operations follow the three FUnknown ones in this
// slot order. Positions and sample times count samples; system times are
// nanoseconds of the transport clock.

#include "base/object/funknown.h"
#include "platform/threads/nonblocking.h"

namespace Veltraxon
{

class ITimeCodeInterpreter : public FUnknown
{
public:
    virtual void setActive(bool on) = 0;
    // `advance`: the samples the position should have moved since the last call.
    virtual void timeCodeReceived(int64 position, bool running, int64 systemTime, int64 sampleTime,
                                  int32 advance) = 0;
    virtual void locate(int64 position) = 0;
    // Subtracted from every position.
    virtual void setSampleOffset(int64 offset) = 0;

    static const FUID iid;

protected:
    ~ITimeCodeInterpreter() = default;
};

class ISyncClock : public FUnknown
{
public:
    // Once after a start or a jump: the position at `sampleTime`; false, and
    // `position` untouched, otherwise. The engine asks on the audio thread.
    virtual bool getPosition(int64 sampleTime, int64& position) QUIVRA_NONBLOCKING = 0;
    // Slots the component may call that mean nothing here.
    virtual bool isReserved() QUIVRA_NONBLOCKING = 0;
    // Non-zero while the clock holds the position still; the engine asks on
    // the audio thread.
    virtual int32 getReserved() QUIVRA_NONBLOCKING = 0;

    static const FUID iid;

protected:
    ~ISyncClock() = default;
};

} // namespace Veltraxon
