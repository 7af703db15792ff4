#pragma once
// MTrackIconController, the controller of a track's icon in the track list,
// as the track event makes it: with the track, its colour controller and the
// colour controller's "color" value. The track views replace it.

#include "base/object/cmobject.h"

class MTrackEvent;
class UValue;

class MTrackIconController : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(MTrackIconController, CmObject)

    // Holds a reference to the colour controller and the value; the track
    // owns this controller and is not held.
    MTrackIconController(MTrackEvent* track, CmObject* colorController, UValue* colorValue);
    MTrackIconController(const MTrackIconController& other);
    MTrackIconController& operator=(const MTrackIconController&) = delete;
    ~MTrackIconController() override;

    MTrackEvent* getTrack() const { return track; }
    CmObject* getColorController() const { return colorController; }
    UValue* getColorValue() const { return colorValue; }

private:
    MTrackEvent* track;
    CmObject* colorController;
    UValue* colorValue;
};
