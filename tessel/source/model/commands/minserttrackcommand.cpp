/*
 * Puts tracks into a track list, takes them out, moves them, and reverses each of these edits. A
 * list is reached through a write accessor that is released on scope exit, while MHeldEvent
 * carries the track's reference between the insert or remove command and the list. Order matters
 * around a change: a track leaving an active root is detached while still in its list, and an
 * arriving one is attached after the list has it and the tracks are renumbered. A cleared
 * kCommandUndoable tells an enclosing macro to drop the command.
 */
#include "model/commands/minserttrackcommand.h"

#include "base/containers/cmcontainer.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "model/access/maccessor.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtracklist.h"

namespace
{

// Owns one accessor reference for a scope, so the early returns of the commands release it too. A
// null node leaves `accessor` null, which callers test before use.
struct TrackAccess
{
    explicit TrackAccess(MDataNode* node) : accessor(node ? node->createAccessor(MAccessor::kWrite) : nullptr) {}
    ~TrackAccess()
    {
        if (accessor) accessor->releaseRef();
    }
    TrackAccess(const TrackAccess&) = delete;
    TrackAccess& operator=(const TrackAccess&) = delete;

    MAccessor* accessor;
};

MRoot* rootOf(MDataNode* node)
{
    return node ? node->getRoot() : nullptr;
}

bool isTrackListAccessor(MAccessor* accessor)
{
    return accessor && accessor->isA("MTrackListAccessor");
}

// In front of the track at the index, or by the accessor's own insertion
// when there is none (or the accessor is not a track list's).
bool insertAt(MAccessor& accessor, MEvent* track, int32 index)
{
    MEvent* before = index >= 0 ? accessor.at(index) : nullptr;
    if (before && isTrackListAccessor(&accessor))
        return static_cast<MTrackListAccessor&>(accessor).insertBefore(before, track);
    return accessor.insert(track);
}

// Expects a root that is not null and a track already in its list. An inactive root is renumbered
// too but attaches nothing.
void announceArrival(MRoot* root, MEvent* track)
{
    root->renumberTracks();
    if (!root->isActive()) return;
    track->refreshContent();
    if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(track, new FMessage("UpdateState"), false);
}

void insertTrackAddTo(CmContainer* nodes, CmContainer* events, MDataNode* node, MEvent* event)
{
    if (nodes && node) nodes->add(node);
    if (events && event) events->add(event);
}

void markMembers(MDataNode* node)
{
    if (node) node->setFlags(MDataNode::kChangeMembers);
}

void markRootTrackList(MRoot* root)
{
    if (root) markMembers(root->getChildNode());
}

} // namespace

// ---------------------------------------------------------------------------
// MInsertTrackCommand

MInsertTrackCommand::MInsertTrackCommand(MEvent* track, MDataNode* trackList, int32 index)
    : track(track, true), trackList(trackList), index(index)
{
}

MInsertTrackCommand::~MInsertTrackCommand()
{
    // A command destroyed before it ever ran still counts as holding the track, because the
    // constructor says so. Without the ownership flag that mark must go before the destructor of
    // MHeldEvent would give the reference back.
    if (!(flags & kCommandOwnsObjects)) track.forget();
}

void MInsertTrackCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    insertTrackAddTo(nodes, events, trackList, track.get());
}

void MInsertTrackCommand::doIt()
{
    MEvent* target = track.get();
    MRoot* root = rootOf(trackList);
    if (flags & kUniqueName)
    {
        // Cleared on the first run, so that running doIt again after an undo keeps the name chosen
        // then.
        clearFlags(kUniqueName);
        if (root && target) root->makeNameUnique(target);
    }
    if (!(flags & kCommandOwnsObjects)) track.forget();
    {
        TrackAccess access(trackList);
        if (!access.accessor || !target)
        {
            clearFlags(kCommandUndoable);
            return;
        }
        if (!isTrackListAccessor(access.accessor))
        {
            // The other early exits only clear kCommandUndoable, which makes an enclosing macro
            // drop this command and go on. With kCommandFailed the macro undoes its earlier
            // sub-commands and fails as well.
            setFlags(kCommandFailed);
            clearFlags(kCommandUndoable);
            return;
        }
        const int32 at = index;
        if (!track.put([&](MEvent* event) { return insertAt(*access.accessor, event, at); }))
        {
            clearFlags(kCommandUndoable);
            return;
        }
        markEventTreeChanged(target);
    }
    if (root) announceArrival(root, target);
}

void MInsertTrackCommand::undoIt()
{
    MEvent* target = track.get();
    if (!target) return;
    MRoot* root = rootOf(trackList);
    // Has to come before the removal, while the track is still part of the active project.
    if (root && root->isActive()) target->invalidateContexts();
    TrackAccess access(trackList);
    if (!access.accessor) return;
    if (!track.takeFrom(*access.accessor, (flags & kCommandOwnsObjects) != 0)) return;
    markEventTreeChanged(target);
}

// ---------------------------------------------------------------------------
// MRemoveTrackCommand

MRemoveTrackCommand::MRemoveTrackCommand(MEvent* track, MDataNode* trackList)
    : track(track, false), trackList(trackList)
{
}

void MRemoveTrackCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    insertTrackAddTo(nodes, events, trackList, track.get());
}

void MRemoveTrackCommand::doIt()
{
    MEvent* target = track.get();
    MRoot* root = rootOf(trackList);
    if (!target)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    if (root && root->isActive()) target->invalidateContexts();
    TrackAccess access(trackList);
    if (!access.accessor)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    markRootTrackList(root);
    // Read before the removal, after which the list no longer knows the track. It reaches `index`
    // only once the removal has succeeded.
    const int32 position = access.accessor->indexOf(target);
    if (!track.takeFrom(*access.accessor, (flags & kCommandOwnsObjects) != 0))
    {
        // Not in this list: nothing to own, nothing to undo.
        clearFlags(kCommandOwnsObjects | kCommandUndoable);
        return;
    }
    index = position;
    markEventTreeChanged(target);
}

void MRemoveTrackCommand::undoIt()
{
    MEvent* target = track.get();
    if (!target) return;
    MRoot* root = rootOf(trackList);
    {
        TrackAccess access(trackList);
        if (!access.accessor) return;
        // The index was read while the track was still in the list. B taken from index 1 of A B C
        // leaves A C; going in front of index 1, which is now C, restores A B C.
        const int32 at = index;
        if (!track.put([&](MEvent* event) { return insertAt(*access.accessor, event, at); })) return;
        markEventTreeChanged(target);
    }
    if (!root) return;
    markRootTrackList(root);
    announceArrival(root, target);
}

// ---------------------------------------------------------------------------
// MMoveTrackCommand

MMoveTrackCommand::MMoveTrackCommand(MEvent* track, MDataNode* trackList, int32 index)
    : track(track), trackList(trackList), index(index)
{
}

void MMoveTrackCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    insertTrackAddTo(nodes, events, trackList, track);
}

// After a successful move the old place is stored in `trackList` and `index`, so the next call
// reverses this one. The index counts after the removal: in A B C D, moving A to 2 first leaves B
// C D, then puts A in front of D, giving B C A D with 0 stored. The next call takes A out and puts
// it in front of B again.
void MMoveTrackCommand::doIt()
{
    MDataNode* source = track ? track->getParentNode() : nullptr;
    if (!source || !trackList)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    MRoot* root = rootOf(source);
    {
        TrackAccess from(source);
        if (!from.accessor)
        {
            clearFlags(kCommandUndoable);
            return;
        }
        TrackAccess to(trackList != source ? trackList : nullptr);
        MAccessor* target = trackList != source ? to.accessor : from.accessor;
        if (!target)
        {
            clearFlags(kCommandUndoable);
            return;
        }
        const int32 oldIndex = from.accessor->indexOf(track);
        // The list gives its reference back on removal: this one carries the
        // track across.
        track->retain();
        if (!from.accessor->remove(track))
        {
            track->releaseRef();
            clearFlags(kCommandUndoable);
            return;
        }
        // The list that accepts the track takes over the reference retained above, so no release
        // follows a successful insertion.
        if (!insertAt(*target, track, index))
        {
            // Put it back where it was rather than lose it.
            if (!insertAt(*from.accessor, track, oldIndex)) from.accessor->insert(track);
            clearFlags(kCommandUndoable);
            return;
        }
        markMembers(source);
        if (trackList != source) markMembers(trackList);
        markRootTrackList(root);
        index = oldIndex;
        trackList = source;
    }
    if (root) root->renumberTracks();
}
