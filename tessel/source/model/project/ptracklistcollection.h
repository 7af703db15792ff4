#pragma once
// PTrackListCollection, the track lists of one project window (held, in the
// order added), with the selection that follows between tracks and the
// mixer's selection values, solo that follows the selected track, and the
// enlarging of selected tracks. The document root points to it, so that the
// tracks reach their lists.
//
// A burst of selection changes is handled once: the first change posts
// "Idle" to the collection and the changes after it only mark what is due.
// While the project is busy the "Idle" is posted again for a later pass.

#include "base/object/cmobject.h"

#include <vector>

class MRoot;
class MTrackEvent;
class PTrackList;
class PTrackListEntry;

class PTrackListCollection : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(PTrackListCollection, CmObject)

    // Flags.
    static constexpr uint16 kTrackSelectionChanged = 0x1;
    static constexpr uint16 kValuesChanged = 0x2;
    static constexpr uint16 kSoloFollowAllowed = 0x8;

    // The track mixer's selection-follow mode (0 none; 2 and 3 scroll the
    // selected track into view); none installed answers 0.
    using MixerFollowMode = int32 (*)();
    static void setMixerFollowMode(MixerFollowMode mode);

    // With `count` the number of lists answered before any is added.
    explicit PTrackListCollection(int32 count = 1) : trackLists(count) {}
    // A copy holds no lists: they belong to one window.
    PTrackListCollection(const PTrackListCollection& other) : CmObject(other), trackLists(other.trackLists) {}
    PTrackListCollection& operator=(const PTrackListCollection&) = delete;
    ~PTrackListCollection() override;

    // Slots in order: storeAttributes, restoreAttributes ("TrackLists", one
    // sub-list per list), notify ("Idle").
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    bool notify(FMessage& message) override;

    // The lists added, else the count it was made with.
    virtual int32 countTrackLists() const;
    void setTrackListCount(int32 count) { trackLists = count; }

    // Takes over the caller's reference; a list of a number already present
    // is refused (false, the reference released).
    bool addTrackList(PTrackList* list);
    // Unlinks the list without releasing it (the caller's reference goes
    // with it).
    bool removeTrackList(PTrackList* list);
    // The list of that number; null when none.
    PTrackList* getTrackList(int32 number) const;
    PTrackList* getTrackListAt(int32 index) const;
    // Releases every list.
    void removeAllTrackLists();
    // Every list follows `root`.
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

    // ----- Entries over all lists -----
    int32 totalEntryCount() const;
    PTrackListEntry* entryAt(int32 index) const;
    PTrackListEntry* findEntry(MTrackEvent* track) const;
    PTrackListEntry* firstSelectedEntry() const;
    void rebuildAll();
    // Its entries in every list (all entries for null); true when any list had it.
    bool removeTrack(MTrackEvent* track);
    // In every list that shows it; true when any did.
    bool setTrackSelected(MTrackEvent* track, bool state);
    void deselectAll();
    // Redraws the track's header rows in every list.
    void refreshTrackControls(MTrackEvent* track);
    // The first selected entry of every list brought into view.
    void scrollAllToSelection();

    // The track of the entry above the track's entry: before the lists have
    // entries, the track event before it in the node that holds it; null for
    // the first one.
    virtual MTrackEvent* getPreviousTrack(MTrackEvent* track);
    static MTrackEvent* previousTrackInNode(MTrackEvent* track);
    // The colour controller the lists keep for the track's event controller,
    // when the track has none of its own; none so far.
    virtual CmObject* getEntryColorController(MTrackEvent* /*track*/) { return nullptr; }

    // ----- What the tracks ask -----
    // Whether a list shows an entry for the track.
    virtual bool hasEntry(MTrackEvent* track);
    // Selects or deselects the track's entries, so that every view follows.
    virtual void selectEntry(MTrackEvent* track, bool state);
    // The track's selection changed: the mixer's selection values follow at
    // the next pass (signalTrackSelectionChanged).
    virtual void selectionToMixer(MTrackEvent* track);
    // A selection value changed: the tracks follow at the next pass
    // (signalValuesChanged).
    virtual void selectionFromMixer(MTrackEvent* track);
    // The track's record state changed: its header rows redraw.
    virtual void refreshRecordState(MTrackEvent* track);
    // The first selected entry of the list at that index brought into view.
    virtual void scrollSelectedIntoView(int32 listIndex);

    void signalTrackSelectionChanged();
    void signalValuesChanged();
    // The next announced selection change may move solo.
    void allowSoloFollow() { flags |= kSoloFollowAllowed; }
    uint16 getFlags() const { return flags; }
    // Run by a list when it announces a selection change.
    void soloFollowsSelection();

    // ----- Preferences (program-wide) -----
    static void setEnlargeSelectedTrack(bool state);
    static bool isEnlargeSelectedTrack();
    static void setSoloOnSelectedTrack(bool state);
    static bool isSoloOnSelectedTrack();
    static void setDeepTrackFolding(bool state);
    static bool isDeepTrackFolding();

private:
    void postIdle();
    void valuesToTracks();
    bool tracksToValues();
    void sendSelectionSync();

    uint16 flags = 0;
    int32 trackLists;
    std::vector<PTrackList*> lists;
    PTrackList* current = nullptr;
    int32 layoutCount = 0;
    bool layoutDue = false;
};
