#pragma once
// The event selection of the event area and the track selection that follows
// it.
//
// PTrackListSelection selects events on every track of the area at once. As
// in every event editor the selected state is the event's own flag; the
// selection counts, lists and clears those flags over the area's track views
// in the track list's order (a node two views share counts once). Selecting a
// shared copy also selects its group object in the root, so the group's other
// members show the mark.
//
// PTrackSelectionSynchronizer lets the selected tracks follow the area's
// selection while "Track Follows Event Selection" is on: after a change it
// posts itself an idle message, and there a track becomes selected exactly
// when it holds a selected event (event selection) or the range covers its
// row (range selection). A burst of changes costs one pass over the tracks.
// It holds neither the list nor the area: the area owns it and lets it go
// before either.
//
// The three editing preferences of the event area register at start-up
// under "PEventEdit".

#include "model/editing/meventselection.h"

#include <vector>

class GViewer;
class PTrackList;
class PTrackListEntry;
class PTrackView;

class PTrackListSelection : public MEventSelection
{
    CM_DECLARE_CLASS_NO_RECORD(PTrackListSelection, MEventSelection)

    // The owner is the event area and `list` the list it shows (neither
    // held).
    PTrackListSelection(GViewer* area, PTrackList* list);
    PTrackListSelection(const PTrackListSelection& other) = default;

    // Beside MEventSelection's: a change of the event's state is announced
    // (code 1) while notifications are on; a shared copy takes its group
    // object along and leaves the count to the next walk.
    bool add(CmObject* element) override;
    // The mirror of add; true for an event.
    bool remove(CmObject* element) override;
    // Every event deselected, then the folder tracks among the area's track
    // views hear "Select None"; announced.
    void removeAll() override;
    void markDirty() { invalidate(); }

    // The area's track views in the list's order (entries whose edit unit
    // is a track view); empty without a list.
    std::vector<PTrackView*> trackViews() const;
    static std::vector<PTrackView*> trackViewsOf(PTrackList* list);
    // The entry's track view, or null.
    static PTrackView* trackViewOf(PTrackListEntry* entry);

protected:
    void deselectAll() override;
    void rebuildList() const override;
    void recount() const override;

    PTrackList* getTrackList() const { return list; }

private:
    // Selects or deselects the group object of a shared copy.
    void markGroupOf(MEvent* event, bool state);

    PTrackList* list = nullptr;
};

class PTrackSelectionSynchronizer : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PTrackSelectionSynchronizer, CmObject)

    static constexpr uint32 kPending = 0x1;

    // Neither is held.
    PTrackSelectionSynchronizer(PTrackList* list, GViewer* area);
    PTrackSelectionSynchronizer(const PTrackSelectionSynchronizer&) = delete;
    PTrackSelectionSynchronizer& operator=(const PTrackSelectionSynchronizer&) = delete;
    // Withdraws its idle message.
    ~PTrackSelectionSynchronizer() override;
    CmObject* clone() const override { return nullptr; }

    // The area's current selection, or the list's root when a track's node
    // has structure or content changes pending, makes the catch-up pending;
    // other senders reach CmObject.
    void update(CmObject* sender, int32 code) override;
    // "Idle" runs the pending catch-up while the preference is on.
    bool notify(FMessage& message) override;
    using CmObject::notify;
    void catchUpIfPending();
    // Brings every entry's selected flag in step with the area's selection;
    // nothing while the transport records or for an empty selection.
    void synchronize();

    bool isPending() const { return (flags & kPending) != 0; }
    PTrackList* getTrackList() const { return list; }

private:
    void setPending();

    PTrackList* list = nullptr;
    GViewer* area = nullptr;
    uint32 flags = 0;
};

// The preferences of the event area, bound to these switches.
namespace PEventEditPreferences
{
bool isAutomationFollowingEvents();
bool isUpDownSelectingTracksOnly();
bool isTrackFollowingEventSelection();
void setTrackFollowsEventSelection(bool state);
void setUpDownSelectingTracksOnly(bool state);
// The start-up initialiser "PTrackViewList"; nothing without a preference
// manager, and once only.
void registerPreferences();
} // namespace PEventEditPreferences
