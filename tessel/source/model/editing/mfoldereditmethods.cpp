/*
 * Carries edits made on a folder's summary ranges over to the events and tracks beneath them.
 * Edits of a range take its covered events, grouped by context, from the summary track's candidate
 * list, and hand them to the command preparer or to the edit methods of their context. Range
 * actions instead walk the folder's child tracks with one track action. Copying and pasting pair
 * child tracks by position, and mapping rebuilds a track's path inside another folder. The context
 * passed in may belong to the folder track or to its summary track; both are resolved to the
 * folder first.
 */
#include "model/editing/mfoldereditmethods.h"

#include "base/containers/cmcontainer.h"
#include "base/containers/cmlinkedlist.h"
#include "base/strings/utranslator.h"
#include "model/access/maccessor.h"
#include "model/commands/mpostcommands.h"
#include "model/contexts/mcandidatelists.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/mrange.h"
#include "model/editing/mtimerangepair.h"
#include "model/editing/mtrackactions.h"
#include "model/folders/mfolderdatatrack.h"
#include "model/folders/mfolderrange.h"
#include "model/folders/mfoldertrack.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/transfer/mtransfertrack.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace
{

// Summary entries are neither stored nor copied.
constexpr int32 kFolderEditEntry = 3;

MFolderDataEvent* asRange(CmObject* object)
{
    if (!object || !object->isA("MFolderDataEvent")) return nullptr;
    auto* range = static_cast<MFolderDataEvent*>(object);
    // A range without a parent data track is refused here, because the callers use
    // getParentDataTrack() without testing it again.
    return range->getParentDataTrack() ? range : nullptr;
}

bool isLockedTrackOf(MEditContext* context)
{
    MEvent* track = context ? context->getTrack() : nullptr;
    return track && track->isLocked();
}

// Calls the step for every covered event of the range on an unlocked track.
template <typename Step>
void forEachCovered(MFolderDataEvent* range, Step step)
{
    // The list groups events by context, so a missing context or a locked track drops a whole
    // group at once. Locks of single events are not looked at here; that is left to the step.
    MContextCandidateList* list = range->getParentDataTrack()->getOrBuildCandidateList(range);
    if (!list) return;
    for (int32 g = 0; g < list->countGroups(); ++g)
    {
        MEditContext* context = list->groupContext(g);
        if (!context || isLockedTrackOf(context)) continue;
        // The step may change the group's array; work on a snapshot.
        std::vector<MEvent*> events;
        for (int32 i = 0; i < list->eventCount(g); ++i)
            events.push_back(list->eventAt(g, i));
        for (MEvent* event : events)
            if (event) step(event, context);
    }
}

void releaseAccessor(MAccessor* accessor)
{
    if (accessor) accessor->release();
}

// Entries that are not tracks are skipped, so an index in the result can differ from the index in
// the child node. createTransfer() and insertTransfer() both number tracks by this result, which
// keeps their positions comparable.
std::vector<MEvent*> tracksOfFolder(MFolderTrack* folder)
{
    std::vector<MEvent*> tracks;
    MDataNode* list = folder ? folder->getChildNode() : nullptr;
    for (int32 i = 0, n = list ? list->count() : 0; i < n; ++i)
        if (MEvent* track = list->eventAt(i); track && track->isTrack()) tracks.push_back(track);
    return tracks;
}

} // namespace

// This function and the next each have a static of their own, so they return two distinct objects
// of the same class, each built on its first call.
MFolderEditMethods& MFolderEditMethods::getFolderInstance()
{
    static MFolderEditMethods instance;
    return instance;
}

MFolderEditMethods& MFolderEditMethods::getSummaryInstance()
{
    static MFolderEditMethods instance;
    return instance;
}

MFolderTrack* MFolderEditMethods::folderOf(MContext* context)
{
    MEvent* owner = context ? context->getOwner() : nullptr;
    if (!owner) return nullptr;
    if (owner->isA("MFolderDataTrack")) return static_cast<MFolderDataTrack*>(owner)->getFolderTrack();
    if (owner->isA("MFolderTrack")) return static_cast<MFolderTrack*>(owner);
    return nullptr;
}

// Child track contexts have to be built on the folder's context, not on that of its summary track,
// so a summary context is exchanged for the folder context its track knows. No reference is added
// for the caller.
MContext* MFolderEditMethods::folderContextOf(MContext* context)
{
    MEvent* owner = context ? context->getOwner() : nullptr;
    if (!owner) return nullptr;
    if (owner->isA("MFolderDataTrack"))
    {
        MEditContext* folderContext = static_cast<MFolderDataTrack*>(owner)->getFolderContext();
        return folderContext && folderOf(folderContext) ? folderContext : nullptr;
    }
    return owner->isA("MFolderTrack") ? context : nullptr;
}

bool MFolderEditMethods::canAccept(CmObject* object, MContext* /*context*/)
{
    return object && object->isA("MFolderDataEvent");
}

bool MFolderEditMethods::duplicateObjects(MRoot* /*root*/, const CmContainer& /*source*/,
                                          CmContainer& /*destination*/, int32 /*mode*/)
{
    return false;
}

bool MFolderEditMethods::hasEditableContent(MEvent* event)
{
    return event && event->isA("MFolderDataEvent");
}

// ---------------------------------------------------------------------------
// Edits of the covered events

bool MFolderEditMethods::removeEvent(MCommandPreparer* preparer, MContext* /*context*/, MEvent* event)
{
    MFolderDataEvent* range = asRange(event);
    if (!range || !preparer) return false;
    forEachCovered(range,
                   [preparer](MEvent* covered, MEditContext* context)
                   {
                       // The selected flag is cleared only if the preparer took the removal, so an
                       // event that stays also stays selected.
                       if (preparer->prepareRemove(covered, context, false, false)) covered->setSelected(false);
                   });
    // True says that the event was a folder range, not that something was removed: a range
    // covering nothing gives true as well.
    return true;
}

bool MFolderEditMethods::mute(MCommandPreparer* preparer, MContext* /*context*/, MEvent* event, bool muted)
{
    MFolderDataEvent* range = asRange(event);
    if (!range || !preparer) return false;
    forEachCovered(range,
                   [preparer, muted](MEvent* covered, MEditContext* context)
                   {
                       if (MEditMethods* methods = context->getEditMethods())
                           methods->mute(preparer, context, covered, muted);
                   });
    // Only mute states changed: the next summary update recounts them.
    if (MDataNode* ranges = range->getParentDataTrack()->getChildNode()) ranges->setFlags(0x100);
    return true;
}

bool MFolderEditMethods::glue(MCommandPreparer* preparer, CmContainer& events, MContext* /*context*/)
{
    if (!preparer) return false;
    // Events of all the given ranges are gathered by context before anything is glued. If one
    // range covers events A and B of a track and another covers C of the same track, the three
    // reach the base class in a single call and can become one event; working range by range would
    // keep C apart.
    MContextCandidateList combined;
    std::unique_ptr<CmIterator> walk(events.newIterator());
    while (walk && !walk->done())
    {
        MFolderDataEvent* range = asRange(walk->next());
        if (!range) continue;
        MContextCandidateList* list = range->getParentDataTrack()->getOrBuildCandidateList(range);
        for (int32 g = 0; list && g < list->countGroups(); ++g)
            for (int32 i = 0; i < list->eventCount(g); ++i)
                if (MEvent* covered = list->eventAt(g, i); covered && !(covered->getFlags() & MEvent::kLocked))
                    combined.add(covered, list->groupContext(g));
    }
    for (int32 g = 0; g < combined.countGroups(); ++g)
    {
        CmLinkedList grouped;
        for (int32 i = 0; i < combined.eventCount(g); ++i)
            grouped.add(combined.eventAt(g, i));
        // The qualified call runs the base class version on the plain events. An unqualified one
        // would come back to this override, which looks for folder ranges and would find none
        // among them.
        MEditMethods::glue(preparer, grouped, combined.groupContext(g));
    }
    return true;
}

bool MFolderEditMethods::isSelectedViaFolder(MEvent* owner, MEvent* event, MContext* /*context*/)
{
    if (!owner || !event || !owner->isA("MFolderTrack")) return false;
    MFolderDataTrack* summary = static_cast<MFolderTrack*>(owner)->getDataTrack();
    MDataNode* ranges = summary ? summary->getChildNode() : nullptr;
    for (int32 i = 0, n = ranges ? ranges->count() : 0; i < n; ++i)
    {
        MFolderDataEvent* range = asRange(ranges->eventAt(i));
        if (!range) continue;
        MContextCandidateList* list = summary->getOrBuildCandidateList(range);
        // The first range that covers the event decides, selected or not; later ranges are not
        // consulted.
        if (list && list->containsEvent(event)) return range->isSelected();
    }
    return false;
}

// ---------------------------------------------------------------------------
// Dragging a range edge

bool MFolderEditMethods::setEventTime(int32 mode, MEvent* event, MContext* context,
                                      MCommandPreparer* preparer, double time)
{
    // Dragging a range edge moves one event per covered track context: the one lying furthest out
    // on the dragged side. All of them shift by the same distance, from the range's old edge to
    // the new time, so their offsets from each other are kept. The work goes in three steps: pick
    // the edges, hold the position within the size limits, then prepare the changes.
    MFolderDataEvent* range = asRange(event);
    if (!range || !preparer || !context || !context->getOwner() ||
        !context->getOwner()->isA("MFolderDataTrack"))
        return false;
    MFolderDataTrack* summary = range->getParentDataTrack();
    const bool atEnd = (mode & kEditEnd) != 0;
    const bool noLimits = (mode & kRangeNoLimits) != 0;

    // Freshly collected: the stored list may predate edits since the rebuild.
    MContextCandidateList covered(MContextCandidateList::kHoldContexts);
    MFolderDataTrack::collectEventsInRange(summary->getFolderContext(), range->getStart(),
                                           range->getStart() + range->getLength(), covered);

    // The chosen event of one group, its edge before the drag, and the limits its start and end
    // may move in.
    struct Edge
    {
        MEvent* event;
        MEditContext* context;
        double edge;
        double lowestStart, highestStart, lowestEnd, highestEnd;
    };
    std::vector<Edge> edges;
    for (int32 g = 0; g < covered.countGroups(); ++g)
    {
        MEditContext* entry = covered.groupContext(g);
        if (!entry || isLockedTrackOf(entry)) continue;
        Edge best{nullptr, entry, 0.0, 0.0, 0.0, 0.0, 0.0};
        for (int32 i = 0; i < covered.eventCount(g); ++i)
        {
            MEvent* candidate = covered.eventAt(g, i);
            // Point events have no edge to drag and locked events stay put. Events locked in
            // position take part only when the mode has kRangeTakeLocked.
            if (!candidate || (candidate->getFlags() & MEvent::kLocked) || candidate->isPointEvent()) continue;
            if (!(mode & kRangeTakeLocked) && (candidate->getFlags() & MEvent::kPositionLocked)) continue;
            const double edge = atEnd ? entry->getEventEnd(candidate) : entry->getEventStart(candidate);
            // For the end, the latest end above zero wins; for the start, the earliest start. Of
            // events ending at 4 and 6 the one ending at 6 is taken; on a tie the first one found
            // stays.
            if (atEnd ? (edge > 0.0 && (!best.event || edge > best.edge)) : (!best.event || edge < best.edge))
            {
                best.event = candidate;
                best.edge = edge;
            }
        }
        if (!best.event) continue;
        // Starting from infinite limits leaves the event free on each side that getSizeLimits()
        // does not narrow.
        best.lowestStart = best.lowestEnd = -std::numeric_limits<double>::infinity();
        best.highestStart = best.highestEnd = std::numeric_limits<double>::infinity();
        best.event->getSizeLimits(entry, 0, best.lowestStart, best.highestStart, best.lowestEnd, best.highestEnd);
        edges.push_back(best);
    }
    if (edges.empty()) return false;

    const double rangeEdge = atEnd ? range->getStart() + range->getLength() : range->getStart();
    double position = time;
    if (!noLimits)
    {
        // Pulls the shared position back until no edge passes its outer limit. With the range end
        // at 10, a time of 14 and an event ending at 10 that may reach 12, the event would land on
        // 14, so the position drops to 12 for all tracks. One pass is enough, because the position
        // only falls for an end and only rises for a start, and edges already handled stay within
        // their limit. Edges past their inner limit are left out, as the next loop removes those
        // events.
        for (const Edge& e : edges)
        {
            const double moved = e.edge + (position - rangeEdge);
            if (atEnd && moved >= e.lowestEnd && moved > e.highestEnd) position -= moved - e.highestEnd;
            if (!atEnd && moved <= e.highestStart && moved < e.lowestStart) position += e.lowestStart - moved;
        }
    }

    // The covered events take a plain size change of the same edge.
    const int32 innerMode = (mode & kEditEnd) | kEditSize;
    std::vector<MRemoveOverlapsPostCommand*> overlaps;
    for (const Edge& e : edges)
    {
        double moved = e.edge + (position - rangeEdge);
        if (!noLimits)
        {
            // An event squeezed past its smallest size is removed instead of resized. With a range
            // end dragged from 10 to 5, an event ending at 9 would end at 4; if its lowest end is
            // 4.5, it goes.
            if (atEnd ? moved < e.lowestEnd : moved > e.highestStart)
            {
                preparer->prepareRemove(e.event, e.context, false, false);
                continue;
            }
            moved = atEnd ? std::min(moved, e.highestEnd) : std::max(moved, e.lowestStart);
        }
        MEditMethods* methods = e.context->getEditMethods();
        if (!methods) continue;
        methods->setEventTime(innerMode, e.event, e.context, preparer, moved);
        // Overlaps are left to a post command. None is added for folder ranges, for edit methods
        // that do not delete overlaps, or when the mode has kRangeKeepOverlaps.
        if (!e.event->isFolderData() && methods->deleteOverlaps() && !(mode & kRangeKeepOverlaps))
            preparer->addPostCommand(new MRemoveOverlapsPostCommand(e.context, e.event));
    }
    return true;
}

// ---------------------------------------------------------------------------
// Range actions

bool MFolderEditMethods::runRangeAction(MCommandPreparer* preparer, MContext* context, MTrackAction& action,
                                        bool force, bool refuseOpen)
{
    MFolderTrack* folder = folderOf(context);
    MContext* folderContext = folderContextOf(context);
    if (!preparer || !folder || !folderContext || !folder->getChildNode()) return false;
    // A closed folder passes in every case. An expanded one passes only if refuseOpen is false and
    // either force is set or the edit scope is 1. So insertTime() never works on an open folder,
    // deleteTime() and splitRange() depend on the scope, and deleteRange() lets its caller decide
    // through force.
    if (folder->isExpanded() && (refuseOpen || (!force && preparer->getEditScope() != 1))) return false;
    // The walker brings the action to the child tracks, and the outcome collects in the action
    // itself, which is why the callers set up its fields, such as bars, before calling this
    // method.
    MTrackWalker::walkNode(folder->getChildNode(), folderContext, action);
    return action.result;
}

bool MFolderEditMethods::insertTime(MCommandPreparer* preparer, MContext* context, const MTimeRangePair& range,
                                    bool testOnly, bool keepLocalDistance, MAccessor* accessor, int32 extra,
                                    const MBarsRecord* bars)
{
    const MRange& seconds = range.getSecondsRange();
    MInsertTimeAction action(preparer, seconds.getStart(), seconds.getLength(), testOnly, nullptr,
                             keepLocalDistance, extra);
    action.bars = bars;
    const bool result = runRangeAction(preparer, context, action, false, true);
    // The action finds its events through the child tracks and does not use the accessor, but this
    // method has taken it over and has to release it whatever the result. deleteTime(),
    // deleteRange() and splitRange() do the same.
    releaseAccessor(accessor);
    return result;
}

bool MFolderEditMethods::deleteTime(MCommandPreparer* preparer, MContext* context, double start, double length,
                                    bool testOnly, bool keepLocalDistance, MAccessor* accessor, int32 extra,
                                    const MBarsRecord* bars)
{
    MDeleteTimeAction action(preparer, start, length, testOnly, nullptr, keepLocalDistance, extra);
    action.bars = bars;
    const bool result = runRangeAction(preparer, context, action, false, false);
    releaseAccessor(accessor);
    return result;
}

bool MFolderEditMethods::deleteRange(MCommandPreparer* preparer, MContext* context, double start,
                                     double length, bool testOnly, MAccessor* accessor, bool force)
{
    MDeleteRangeAction action(preparer, start, length, testOnly, nullptr, force);
    const bool result = runRangeAction(preparer, context, action, force, false);
    releaseAccessor(accessor);
    return result;
}

bool MFolderEditMethods::cropRange(MCommandPreparer* /*preparer*/, MContext* /*context*/, double /*start*/,
                                   double /*length*/, bool /*testOnly*/, MAccessor* accessor)
{
    // Cropping is refused for folders, yet the accessor still has to be released here, as in the
    // other range methods.
    releaseAccessor(accessor);
    return false;
}

bool MFolderEditMethods::trimEdge(MCommandPreparer* /*preparer*/, bool /*atStart*/, MEvent* /*event*/,
                                  MContext* /*context*/, double /*time*/, bool /*testOnly*/)
{
    return false;
}

bool MFolderEditMethods::splitRange(MCommandPreparer* preparer, MContext* context, double start, double length,
                                    bool testOnly, bool selectedOnly, MAccessor* accessor)
{
    MSplitRangeAction action(preparer, start, length, testOnly, nullptr, selectedOnly);
    const bool result = runRangeAction(preparer, context, action, false, false);
    releaseAccessor(accessor);
    return result;
}

// ---------------------------------------------------------------------------
// Copying and pasting

MTransferTrack* MFolderEditMethods::createTransfer(MContext* context, double start, double length, int32 flags,
                                                   int32 depthMode, MTransferGroupMap* groupMap)
{
    MFolderTrack* folder = folderOf(context);
    MContext* folderContext = folderContextOf(context);
    if (!folder || !folderContext) return nullptr;
    MTransferFolder* result = nullptr;
    const std::vector<MEvent*> tracks = tracksOfFolder(folder);
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        MContext trackContext(*folderContext, tracks[i]);
        MEditMethods* methods = tracks[i]->getEditMethods();
        MTransferTrack* transfer =
            methods ? methods->createTransfer(&trackContext, start, length, flags, depthMode, groupMap) : nullptr;
        // A track that yields no transfer gets a plain one in its place, so each track takes up
        // one position. If the second of three tracks gave nothing and were left out, the third
        // track's content would arrive at position 1 and be pasted into the second track.
        if (!transfer) transfer = new MTransferTrack(&trackContext, static_cast<int32>(i), (flags & kTransferNoTrackCopy) == 0);
        transfer->setRow(static_cast<int32>(i));
        transfer->setOrdinal(static_cast<int32>(i));
        // Made with the first child, so a folder without tracks returns null and not an empty
        // transfer.
        if (!result) result = new MTransferFolder(folderContext, 0);
        // A child the folder does not accept would have no holder left, so its reference is given
        // back here.
        if (!result->addChild(transfer)) transfer->releaseRef();
    }
    return result;
}

bool MFolderEditMethods::insertTransfer(MCommandPreparer* preparer, MContext* context, CmObject* transfer,
                                        const MTimeRangePair& range, int32 flags, int32 depthMode,
                                        MTransferGroupMap* groupMap)
{
    MFolderTrack* folder = folderOf(context);
    MContext* folderContext = folderContextOf(context);
    if (!preparer || !folder || !folderContext || !transfer || !transfer->isA("MTransferFolder")) return false;
    MDataNode* trackList = folder->getChildNode();
    if (!trackList) return false;
    MRoot* root = context->getRoot();
    const std::vector<MEvent*> existing = tracksOfFolder(folder);

    auto* folderTransfer = static_cast<MTransferFolder*>(transfer);
    bool pastedAny = false;
    // Counts the children, including those that are skipped for want of a track, so the later ones
    // still meet the existing track of the same position.
    size_t position = 0;
    for (auto* link = static_cast<CmILink*>(folderTransfer->getChildren().at(0)); link;
         link = link->getNext(), ++position)
    {
        auto* share = static_cast<MTransferTrack*>(link);
        MEvent* target = nullptr;
        // A child pastes into the existing track at its own position if the class fits; other
        // positions are not searched. With two tracks in the folder and three children, the third
        // child gets a new track, and so does the second if the track at position 1 is of another
        // class.
        if (position < existing.size() && existing[position]->isTypeOf(share->getTrackClass()))
            target = existing[position];
        if (!target)
        {
            MTrackEvent* made = nullptr;
            if (share->isFolder())
                made = new MFolderTrack(root, u"");
            else if (MEvent* first = share->getFirstEvent())
                made = MTrackEventConstructorArray::instance().create(first, root);
            // Nothing is made for a child that is no folder and has no first event to derive a
            // track from, or when the constructor array returns none.
            if (!made) continue;
            // The command holds the new track; it stays alive for the paste below.
            preparer->prepareInsertTrack(made, trackList, -1, false);
            target = made;
        }
        MContext trackContext(*folderContext, target);
        if (MEditMethods* methods = target->getEditMethods())
            methods->insertTransfer(preparer, &trackContext, share, range, flags, depthMode, groupMap);
        // Looks at what the child carries, not at what its edit methods report, so a paste of
        // empty tracks leaves the summary's selection request out.
        pastedAny = pastedAny || share->countEvents() > 0;
    }

    // The rebuilt summary selects what was pasted.
    const MRange& pasted = range.getSecondsRange();
    if (MFolderDataTrack* summary = folder->getDataTrack(); summary && pastedAny)
        summary->setObject(MFolderDataTrack::kSelectRangeId, new MRange(pasted.getStart(), pasted.getEnd()),
                           1, kFolderEditEntry);
    return true;
}

MTransferTrack* MFolderEditMethods::copyRanges(MEditMethods* owner, MContext* context, CmContainer& events,
                                               int32 flags, MTransferGroupMap* groupMap)
{
    if (!owner || !context) return nullptr;
    MTransferTrack* first = nullptr;
    MTransferTrack* previous = nullptr;
    double previousStart = 0.0;
    std::unique_ptr<CmIterator> walk(events.newIterator());
    while (walk && !walk->done())
    {
        CmObject* object = walk->next();
        if (!object || !object->isA("MFolderDataEvent")) continue;
        auto* range = static_cast<MFolderDataEvent*>(object);
        const double start = range->getStart();
        MTransferTrack* transfer = owner->createTransfer(context, start, range->getLength(), flags, 2, groupMap);
        if (!transfer) continue;
        if (previous)
        {
            // Distances run from start to start and refer to the last range that gave a transfer.
            // For starts at 2, 5 and 9 where the middle one gives none, the last one gets 7. They
            // follow the container's order, so a range listed after a later one gets a negative
            // distance.
            transfer->chainSeconds = start - previousStart;
            // Both positions are converted before subtracting, because the tempo may change
            // between them; converting the difference in seconds would measure it at the wrong
            // place.
            transfer->chainMusical = context->secondsToPpq(start) - context->secondsToPpq(previousStart);
            previous->setChained(transfer);
        }
        else
            first = transfer;
        previous = transfer;
        previousStart = start;
    }
    // The other transfers are reached from the first one through the chain; null means that no
    // range gave any.
    return first;
}

// ---------------------------------------------------------------------------
// Mapping a track into another folder

MFolderEditMethods::TrackMap::~TrackMap()
{
    // mapTrackInto() puts its new entries here without releasing them, so the map gives up that
    // reference at the end.
    for (MFolderMapChache* entry : entries)
        entry->releaseRef();
}

namespace
{

UTranslatedString gMappedFolderName(MFolderTrack::kFolderText);

// The position counts all events of the node, not just tracks, and compares by identity. The node
// must not be null.
int32 feditIndexIn(MDataNode* node, MEvent* event)
{
    for (int32 i = 0, n = node->count(); i < n; ++i)
        if (node->eventAt(i) == event) return i;
    return -1;
}

// A node can have several owners. The first one stands for all, and if that is not an event the
// result is null, which ends the climb of both callers.
MEvent* firstOwnerOf(MDataNode* node)
{
    const CmLinkedList& owners = node->getOwners();
    CmObject* owner = owners.count() > 0 ? owners.at(0) : nullptr;
    return owner && owner->isA("MEvent") ? static_cast<MEvent*>(owner) : nullptr;
}

// An edit context of the track's content, built down from the root.
MEditContext* editContextDownTo(MEvent* track, MRoot* root)
{
    // Climbs from the track to the root's child node, putting each level in front, since the
    // contexts must be built from the top down. A track that does not hang below the root gives
    // null.
    std::vector<MEvent*> chain;
    for (MEvent* at = track; at;)
    {
        chain.insert(chain.begin(), at);
        MDataNode* node = at->getParentNode();
        if (!node) return nullptr;
        if (node == root->getChildNode()) break;
        at = firstOwnerOf(node);
        if (!at) return nullptr;
    }
    auto* context = new MEditContext(root);
    for (MEvent* level : chain)
    {
        auto* inner = new MEditContext(*context, level);
        // Each inner context is built from the outer one, so the outer may be released only
        // afterwards. The last one keeps its reference, which passes to the caller.
        context->releaseRef();
        context = inner;
    }
    return context;
}

} // namespace

// Finds the place in the target folder that matches the source track's place below its own folder,
// and prepares whatever is absent on the way. A source at position 1 of a nested folder at
// position 2 leads to position 1 of the nested folder at position 2 of the target. The result is
// an edit context on that track, which the caller has to release, or null.
MEditContext* MFolderEditMethods::mapTrackInto(MFolderDataTrack* summaryTrack, MFolderTrack* targetFolder,
                                               MEvent* sourceTrack, MCommandPreparer* preparer, TrackMap& cache)
{
    MFolderTrack* sourceFolder = summaryTrack ? summaryTrack->getFolderTrack() : nullptr;
    MRoot* root = preparer ? preparer->getRoot() : nullptr;
    if (!sourceFolder || !targetFolder || !sourceTrack || !root || !sourceFolder->getChildNode()) return nullptr;

    // The source's path: the event and its position at every level, top first.
    std::vector<std::pair<MEvent*, int32>> path;
    for (MEvent* at = sourceTrack;;)
    {
        MDataNode* node = at->getParentNode();
        const int32 index = node ? feditIndexIn(node, at) : -1;
        // A track without a parent node, or one its node does not list, has no path to copy.
        if (index < 0) return nullptr;
        path.insert(path.begin(), {at, index});
        // The climb has to end at the source folder's own child list; a track outside that folder
        // runs out of owners and gives null.
        if (node == sourceFolder->getChildNode()) break;
        at = firstOwnerOf(node);
        if (!at || at == sourceFolder) return nullptr;
    }

    MEditContext* context = editContextDownTo(targetFolder, root);
    if (!context) return nullptr;
    MDataNode* list = targetFolder->getChildNode();
    for (size_t level = 0; level < path.size(); ++level)
    {
        // The next level can be looked up or inserted only in a track list, so the context built
        // so far is released and the mapping fails.
        if (!list || !list->isA("MTrackList"))
        {
            context->releaseRef();
            return nullptr;
        }
        const bool last = level + 1 == path.size();
        MEvent* source = path[level].first;
        const int32 position = path[level].second;
        MEvent* track = position < list->count() ? list->eventAt(position) : nullptr;
        // The last level needs a track of the source's class and the levels above it need folders.
        // Another kind of track at that position counts as absent, and a new one is prepared for
        // the same position.
        if (track && !(last ? track->isTypeOf(source->className()) : track->isA("MFolderTrack"))) track = nullptr;
        // Tracks prepared by an earlier call with the same map are found again by list and
        // position. Two sources below the same absent folder therefore share one new folder
        // instead of each preparing its own.
        for (size_t i = 0; !track && i < cache.entries.size(); ++i)
        {
            MFolderMapChache* entry = cache.entries[i];
            if (entry->getFirst() == list && entry->getValue() == position)
                track = static_cast<MEvent*>(entry->getObject());
        }
        if (!track)
        {
            // The track itself is duplicated from the source and given its name. A folder above it
            // is made new, so it does not bring along the source folder's other tracks; if that
            // one's name is null or empty, the general folder text is used.
            if (last)
            {
                track = source->duplicate(1);
                if (track) track->setName(source->getName());
            }
            else
            {
                const char16* name = source->getName();
                track = new MFolderTrack(root, name && *name ? name : gMappedFolderName.getText());
            }
            if (!track)
            {
                context->releaseRef();
                return nullptr;
            }
            // The third argument is the level number carried in a pointer type; it must not be
            // followed as an address.
            cache.entries.push_back(new MFolderMapChache(position, list, reinterpret_cast<void*>(level), track));
            // Set only when a track was made, so a map left unchanged means that each level was
            // found.
            cache.changed = true;
            // The insertion command holds the track from here on.
            preparer->prepareInsertTrack(track, list, position, false);
        }
        // Goes one level down: the context now ends at this track, and its child node is the list
        // searched for the next part of the path.
        auto* inner = new MEditContext(*context, track);
        context->releaseRef();
        context = inner;
        list = track->getChildNode();
    }
    return context;
}
