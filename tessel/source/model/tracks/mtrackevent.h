#pragma once
// MTrackEvent, the event of one track in the track list, and MTrack, its track
// data object. A track's content node reports its changes to the track (the
// message "UpdateDone" with the node), and contexts inside a track widen the
// track's dirty range to the events that changed, which its views redraw.
//
// These classes hold what the tree and its contexts ask of a track; the
// tracks themselves build on them.

#include "model/events/mevent.h"

class MTrackList;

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
