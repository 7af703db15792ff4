#pragma once
// MTrackIconController, the controller of a track's icon in the track list,
// as the track event makes it: with the track, its colour controller and the
// colour controller's "color" value. The track views replace it.

#include "base/object/cmobject.h"

#include <string>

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

    // Where the track pictures keep their thumbnails (a native path; empty:
    // none). Start-up sets it.
    static void setThumbnailFolder(const std::string& folder) { thumbnailFolder() = folder; }
    static const std::string& getThumbnailFolder() { return thumbnailFolder(); }
    CmObject* getColorController() const { return colorController; }
    UValue* getColorValue() const { return colorValue; }

private:
    static std::string& thumbnailFolder()
    {
        static std::string folder;
        return folder;
    }

    MTrackEvent* track;
    CmObject* colorController;
    UValue* colorValue;
};
