#pragma once
// The track walk: visits the events of a node depth first and hands each to a
// traversal task, whose answer steers the walk. A track's own node (a folder's
// tracks, a track's parts) is walked before its automation node. Each level
// holds its node's read lock while it walks it, so a task must not change the
// nodes being walked.
//
// With a context, every level gets a context of its own made from the one
// above and the event entered, so that a task sees each event in its place in
// time.

#include "base/object/cmobject.h"

class CmContainer;
class MContext;
class MDataNode;
class MEvent;
class MTrack;
class MTrackEvent;

class MTraversalTask
{
public:
    // The answers of `visit`.
    enum Answer : int32
    {
        // Go on into the event's children.
        kContinue = 0,
        // Stop the whole walk.
        kStop = 1,
        // Go on with the next event without entering this one.
        kSkip = 2,
        // Do not enter the event's own node, but its automation node.
        kSkipContent = 3,
    };

    virtual ~MTraversalTask() = default;
    virtual int32 visit(MEvent* event, MContext* context) = 0;
};

class MTrackWalker
{
public:
    // False when the task stopped the walk.
    static bool walkEvent(MEvent* event, MContext* context, MTraversalTask& task);
    static bool walkNode(MDataNode* node, MContext* context, MTraversalTask& task);
    static bool walk(MTraversalTask& task, MDataNode* node) { return walkNode(node, nullptr, task); }
};

// Collects every track, at any depth; the container takes no references
// unless its mode says so.
class MTrackEventCollector : public MTraversalTask
{
public:
    explicit MTrackEventCollector(CmContainer& tracks) : tracks(tracks) {}
    int32 visit(MEvent* event, MContext* context) override;

private:
    CmContainer& tracks;
};

// Collects every folder track, outer folders before the folders inside them.
class MFolderTrackCollector : public MTraversalTask
{
public:
    explicit MFolderTrackCollector(CmContainer& folders) : folders(folders) {}
    int32 visit(MEvent* event, MContext* context) override;

private:
    CmContainer& folders;
};

// Finds the track whose track data object plays through a channel.
class MTrackEventFromDevice : public MTraversalTask
{
public:
    explicit MTrackEventFromDevice(CmObject* channel) : channel(channel) {}
    int32 visit(MEvent* event, MContext* context) override;

    MTrackEvent* result = nullptr;

private:
    CmObject* channel;
};

// Finds the track event of a track data object.
class MTrackEventFromTrack : public MTraversalTask
{
public:
    explicit MTrackEventFromTrack(MTrack* track) : track(track) {}
    int32 visit(MEvent* event, MContext* context) override;

    MTrackEvent* result = nullptr;

private:
    MTrack* track;
};
