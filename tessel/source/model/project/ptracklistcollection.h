#pragma once
// PTrackListCollection, the track lists that the project window shows, as the
// document model asks them: how many there are, and the hooks through which
// a track's selection and record state reach the lists and the mixer. The
// track views replace it; here the hooks find no entries and do nothing.

#include "base/object/cmobject.h"

class MTrackEvent;

class PTrackListCollection : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(PTrackListCollection, CmObject)

    explicit PTrackListCollection(int32 count = 1) : trackLists(count) {}
    PTrackListCollection(const PTrackListCollection& other) = default;

    virtual int32 countTrackLists() const { return trackLists; }
    void setTrackListCount(int32 count) { trackLists = count; }

    // The track of the entry above the track's entry: until the lists have
    // entries, the track event before it in the node that holds it; null for
    // the first one.
    virtual MTrackEvent* getPreviousTrack(MTrackEvent* track) { return previousTrackInNode(track); }
    static MTrackEvent* previousTrackInNode(MTrackEvent* track);
    // The colour controller the lists keep for the track's event controller,
    // when the track has none of its own; none until the lists have entries.
    virtual CmObject* getEntryColorController(MTrackEvent* /*track*/) { return nullptr; }

    // Whether a list shows an entry for the track.
    virtual bool hasEntry(MTrackEvent* /*track*/) { return false; }
    // Selects or deselects the track's entry, so that every view follows.
    virtual void selectEntry(MTrackEvent* /*track*/, bool /*state*/) {}
    // Carries the project's selection of the track over to the mixer, and the
    // mixer's back into the project.
    virtual void selectionToMixer(MTrackEvent* /*track*/) {}
    virtual void selectionFromMixer(MTrackEvent* /*track*/) {}
    // The track's record state changed.
    virtual void refreshRecordState(MTrackEvent* /*track*/) {}
    // Scrolls the first entry of the list whose track event is selected into
    // view.
    virtual void scrollSelectedIntoView(int32 /*listIndex*/) {}

private:
    int32 trackLists;
};
