#pragma once
// MTrack, the track data object of a track event.

#include "model/events/mevent.h"

class MTrack : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(MTrack, CmObject)

    MTrack() = default;
    MTrack(const MTrack& other) = default;

    // The number shown for the track; the project root gives them out.
    virtual void setTrackNumber(int32 number) { trackNumber = number; }
    int32 getTrackNumber() const { return trackNumber; }
    // The track's place among the tracks when its channel is not a mixer
    // channel.
    int32 getOrderNumber() const { return orderNumber; }
    void setOrderNumber(int32 number) { orderNumber = number; }

    // Told when the part an editor works in becomes current or stops being so.
    virtual void setCurrentPart(MEvent* /*part*/, bool /*current*/, bool /*flag*/) {}
    // The connected device channel or device node; null while unconnected.
    virtual CmObject* getChannel() const { return nullptr; }

private:
    int32 trackNumber = 0;
    int32 orderNumber = 0;
};
