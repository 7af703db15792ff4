#pragma once
// Helpers for editors that place material onto the parts of other tracks: a
// walk over the tracks of a track list that goes into folder tracks (folders
// themselves are never handed on), and a collector that keeps one edit
// context per event of the tracks it is given and finds the context that
// covers a musical position.

#include "base/containers/cmarray.h"

class MDataNode;
class MEditContext;
class MEvent;

class TrackIterator
{
public:
    virtual ~TrackIterator() = default;
    virtual void add(MEvent* track) = 0;
};

class TrackFilter
{
public:
    virtual ~TrackFilter() = default;
    virtual bool test(MEvent* track) = 0;
};

// Hands every track of the node that passes the filter to the receiver, and
// walks into folder tracks in their place. Without filter every track passes.
void walkTracks(TrackIterator& receiver, MDataNode* node, TrackFilter* filter);
// The same over the node the event owns.
void walkTracksOf(TrackIterator& receiver, MEvent* event, TrackFilter* filter);

class ContextCollect : public TrackIterator
{
public:
    // The root is the event whose tracks `collectContextTracks` walks.
    explicit ContextCollect(MEvent* root);
    ContextCollect(const ContextCollect&) = delete;
    ContextCollect& operator=(const ContextCollect&) = delete;
    ~ContextCollect() override = default;

    // One new context, from the track's registered edit context, for every
    // event of the track's node that has none here yet; nothing when no edit
    // context is registered for that node.
    void add(MEvent* track) override;
    // Takes a reference of its own; false for null.
    bool addContext(MEditContext* context);
    bool isEmpty() const { return contexts.count() == 0; }
    // Whether a context here has the event as its owner.
    bool contains(MEvent* event) const;
    // The context whose owner covers the musical position (whole ticks of the
    // project): the one before the first that starts after it, else the last;
    // null when empty.
    MEditContext* contextAt(int32 position) const;
    // Adds again every track below the root that one of the contexts lies in.
    void collectContextTracks();

    int32 count() const { return contexts.count(); }
    MEditContext* at(int32 index) const;
    MEvent* getRoot() const { return root; }

private:
    CmArray contexts{64, 64};
    MEvent* root;
};

// Passes the tracks that a context of the collector lies in.
class TestTrackContain : public TrackFilter
{
public:
    explicit TestTrackContain(ContextCollect& collector) : collector(collector) {}
    bool test(MEvent* track) override;

private:
    ContextCollect& collector;
};

// The tracks below the collector's root that pass TestTrackContain, collected
// at construction.
class TrackArray : public TrackIterator
{
public:
    explicit TrackArray(ContextCollect& collector);
    TrackArray(const TrackArray&) = delete;
    TrackArray& operator=(const TrackArray&) = delete;

    void add(MEvent* track) override;
    int32 count() const { return tracks.count(); }
    MEvent* at(int32 index) const;

private:
    ContextCollect& collector;
    CmArray tracks{0, 10};
};
