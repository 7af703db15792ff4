#pragma once
// The plug-in face of an audio track event. The operations keep their order:
// plug-ins built on this header rely on it.

#include "base/object/funknown.h"

namespace Veltraxon
{

class IAudioTrack : public FUnknown
{
public:
    // Only while the track has no channel: a speaker arrangement of n
    // channels becomes what the channel will be made with. False otherwise.
    virtual bool setChannelCount(int32 n) = 0;
    // The project-object interface of the event the last finished recording
    // made (no reference added), or null. With `checkPresent` null also when
    // the event is no longer on the track.
    virtual FUnknown* getLastRecordedEvent(bool checkPresent) = 0;

    static const FUID iid;

protected:
    ~IAudioTrack() = default;
};

} // namespace Veltraxon
