#pragma once
// The plug-in faces of a track: ITrack and ITrack2, which every track event
// answers with one sub-object; IPlayListAccessor, through which the engine
// events queued for a track are read; and ITrackControllerProvider, through
// which a mixer channel reaches its track's controller. Slot order is fixed:
// functions are only ever appended in a new interface.

#include "base/object/funknown.h"

class IController;
class PSoloHandler;

namespace Veltraxon
{

class IPlaybackObject;

class ITrack : public FUnknown
{
public:
    virtual bool isAutomationTrack() = 0;
    virtual bool isFolder() = 0;
    // The solo state the track shares with its channel; null for a track
    // without one. No reference added.
    virtual PSoloHandler* getSoloHandler() = 0;

    static const FUID iid;

protected:
    ~ITrack() = default;
};

class ITrack2 : public ITrack
{
public:
    // True for the tracks that summarise a folder's contents as ranges.
    virtual bool isFolderData() = 0;
    // The summary ranges of such a track; 0 and 0.0 on other tracks.
    virtual int32 countSummaryEvents() = 0;
    virtual double getSummaryStart(int32 index) = 0;
    virtual double getSummaryLength(int32 index) = 0;

    static const FUID iid;

protected:
    ~ITrack2() = default;
};

class IPlayListAccessor : public FUnknown
{
public:
    // The current event's playback face, then moves on; null at the end. No
    // reference added.
    virtual IPlaybackObject* next() = 0;
    // Back to the first event.
    virtual void rewind() = 0;

    static const FUID iid;

protected:
    ~IPlayListAccessor() = default;
};

} // namespace Veltraxon

class ITrackControllerProvider : public Veltraxon::FUnknown
{
public:
    // The track's controller, kept once found; null while the track has none.
    // No reference added.
    virtual IController* getController() = 0;

    static const Veltraxon::FUID iid;

protected:
    ~ITrackControllerProvider() = default;
};
