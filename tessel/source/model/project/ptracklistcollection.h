#pragma once
// PTrackListCollection, the track lists that the project window shows, as the
// document model asks them: how many there are, and the hooks through which
// a track's selection and record state reach the lists and the mixer. The
// track views replace it; here the hooks find no entries and do nothing.
//
// The project window adds its lists (PTrackList, held), finds them by
// number, keeps a current list and lays them out, at once or deferred to
// the next layout pass.

#include "base/object/cmobject.h"

#include <vector>

class MRoot;
class MTrackEvent;
class PTrackList;

class PTrackListCollection : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(PTrackListCollection, CmObject)

    explicit PTrackListCollection(int32 count = 1) : trackLists(count) {}
    // A copy holds no lists: they belong to one window.
    PTrackListCollection(const PTrackListCollection& other) : CmObject(other), trackLists(other.trackLists) {}
    PTrackListCollection& operator=(const PTrackListCollection&) = delete;
    ~PTrackListCollection() override;

    // The lists added, else the count it was made with.
    virtual int32 countTrackLists() const;
    void setTrackListCount(int32 count) { trackLists = count; }

    // Takes over the caller's reference; a list of a number already present
    // replaces nothing and is refused (false, the reference released).
    bool addTrackList(PTrackList* list);
    // The list of that number; null when none.
    PTrackList* getTrackList(int32 number) const;
    PTrackList* getTrackListAt(int32 index) const;
    // Releases every list.
    void removeAllTrackLists();
    // Every list lists `root`.
    void setRoot(MRoot* root);

    // The list the user works in; not held, forgotten with null.
    void setCurrentTrackList(PTrackList* list) { current = list; }
    PTrackList* getCurrentTrackList() const { return current; }

    // Lays out every list now; the deferred form only marks the layout due,
    // and `layoutIfDue` runs it once.
    void layout();
    void scheduleLayout() { layoutDue = true; }
    bool isLayoutDue() const { return layoutDue; }
    void layoutIfDue();
    int32 getLayoutCount() const { return layoutCount; }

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
    std::vector<PTrackList*> lists;
    PTrackList* current = nullptr;
    int32 layoutCount = 0;
    bool layoutDue = false;
};
