#pragma once
// The small filters, track tasks and sort keys that serve the project root:
// finding one event by identity, checking the event-identifier table against
// the tree, clearing edit-solo marks, and ordering tracks by their place in
// the mixer.

#include "base/containers/cmtarray.h"
#include "model/events/meventfilter.h"
#include "model/tracks/mtrackwalk.h"

#include <unordered_set>

class MTrackEvent;

// Accepts exactly one event.
class MEventIdentityFilter : public MEventFilter
{
public:
    explicit MEventIdentityFilter(const MEvent* event) : event(event) {}
    bool accepts(MEvent* candidate) override { return candidate == event; }

private:
    const MEvent* event;
};

// Accepts nothing; gathers every visited event that the table holds, so that
// the pairs of events no longer visited can be dropped afterwards.
class MVerifyUIDFilter : public MEventFilter
{
public:
    explicit MVerifyUIDFilter(const CmAssociationArray<int32, MEvent*>& table);
    bool accepts(MEvent* event) override;
    // Removes, from the last pair to the first, every pair whose event was not
    // gathered.
    void prune(CmAssociationArray<int32, MEvent*>& table) const;

private:
    std::unordered_set<const MEvent*> inTable;
    std::unordered_set<const MEvent*> found;
};

// Clears the edit-solo mark of every track's content node.
class MResetEditSolo : public MTraversalTask
{
public:
    int32 visit(MEvent* track, MContext* context) override;
};

// A track's place for sorting: its mixer channel's order number, else the
// track data object's own order number. Equal keys keep the order of adding.
class MTrackSorter
{
public:
    MTrackSorter() = default;
    explicit MTrackSorter(MTrackEvent* track);

    MTrackEvent* getTrack() const { return track; }
    int32 getKey() const { return key; }

    bool operator==(const MTrackSorter& other) const { return key == other.key; }
    bool operator<(const MTrackSorter& other) const { return key < other.key; }
    bool operator>(const MTrackSorter& other) const { return key > other.key; }

private:
    MTrackEvent* track = nullptr;
    int32 key = 0;
};
