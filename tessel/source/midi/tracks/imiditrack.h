#pragma once
// The plug-in face of a MIDI or instrument track event. The operations keep
// their order: plug-ins built on this header rely on it.

#include "base/object/funknown.h"

namespace Veltraxon
{

class IMidiTrack : public FUnknown
{
public:
    // Marks the event so that it picks a MIDI channel when it is inserted.
    virtual void assignDefaultChannel() = 0;
    virtual int32 getMidiChannel() const = 0;
    // The track's MIDI channel (0 to 15); true.
    virtual bool setMidiChannel(int32 channel) = 0;

    static const FUID iid;

protected:
    ~IMidiTrack() = default;
};

} // namespace Veltraxon
