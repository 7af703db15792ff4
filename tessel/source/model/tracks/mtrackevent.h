#pragma once
// MTrackEvent, the event of one track in the track list; its track data object
// is an MTrack. A track's content node reports its changes to the track (the
// message "UpdateDone" with the node), and contexts inside a track widen the
// track's dirty range to the events that changed, which its views redraw.
//
// These classes hold what the tree and its contexts ask of a track; the
// tracks themselves build on them.

#include "model/events/mevent.h"
#include "model/tracks/mtrack.h"

class MTrackList;

class MTrackEvent : public MEvent
{
    CM_DECLARE_CLASS_IDENTITY(MTrackEvent, MEvent)

    // The name of the message a track receives when its content node's changes
    // are announced; it carries the node under "Node".
    static constexpr const char* kUpdateDone = "UpdateDone";

    // Track flags.
    enum TrackFlags : uint32
    {
        // Events that begin before their part are dropped rather than cut, and
        // gluing parts keeps events whole.
        kTrackKeepEventsWhole = 0x02,
    };

    MTrackEvent() = default;
    MTrackEvent(const MTrackEvent& other) = default;

    bool isTrack() const override { return true; }

    // The track data object; no reference added.
    virtual MTrack* getTrack() const = 0;
    // Seconds by which the track's content is shifted in time.
    virtual double getTimeOffset() const = 0;
    // Widens the range of global seconds that views of the track redraw.
    virtual void extendDirtyRange(double start, double end) = 0;
    virtual void clearDirtyRange() = 0;
    virtual uint32 getTrackFlags() const { return 0; }
    virtual bool isFolder() const { return false; }
    virtual bool isAutomationTrack() const { return false; }
    // The list of the track's automation tracks; null when it has none.
    virtual MTrackList* getAutomationNode() const { return nullptr; }
};
