// Moving and duplicating events across the rows of the event area. A drag
// of the selected events ends in "Move" (or "Duplicate" with the copy
// modifier) carrying the pointer's start and end; the offsets in time, rows
// and lanes are worked out once, the selected events are grouped by their
// context, and each group goes into the track that many rows further down,
// or into a new copy of its track past the last row. Everything, new tracks
// and content conversions included, is prepared through one preparer and
// committed as one undo step.

#include "base/actions/gaction.h"
#include "base/containers/cmlinkedlist.h"
#include "base/strings/utranslator.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timescale/ptimesnapper.h"
#include "editors/tracklist/ptracklistselection.h"
#include "editors/tracklist/ptrackview.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/urect.h"
#include "gui/views/uscale.h"
#include "midi/smf/ptrackcountlimits.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mparamevent.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mpostcommands.h"
#include "model/commands/mvgroupcommands.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/events/mevent.h"
#include "model/events/mvirtualgroup.h"
#include "model/nodes/mdatanode.h"
#include "model/project/ptracklist.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "model/transfer/mtransfertrack.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{

UTranslatedString gMoveEventsTitle(u"Move Events");
UTranslatedString gDuplicateTitle(u"Duplicate");
UTranslatedString
    gRealCopyNotice(u"Is is not possible to create a shared copy if the timebase of the tracks do "
                    u"not match.\nA real copy was created instead.");

const UPoint* pointOf(GAction* action, const char8* key)
{
    CmObject* object = action->getObject(key);
    return object && object->isA("UPoint") ? static_cast<UPoint*>(object) : nullptr;
}

bool isMusical(const TTimeDomain& domain)
{
    return domain.getType() == TTimeDomain::kMusical;
}

// One group of the edit: the selected events of one source context.
struct MoveGroup
{
    PTrackView* sourceView = nullptr;
    MContext* source = nullptr;
    int32 row = -1;
    std::vector<MEvent*> events;
};

// Where a source track's events go.
struct Destination
{
    MTrackEvent* sourceTrack = nullptr;
    PTrackView* view = nullptr;  // the destination row's view, when there is one
    MContext* context = nullptr; // the recorded context, or one made for a new track
    bool created = false;        // a new track, made on its first group
    bool refused = false;        // no room under the track count limits
};

// The overlap clean-up of one destination context, made for its first
// moved or copied event.
void addToCleanUp(MEvent* event, MContext* context, MCommandPreparer& preparer,
                  std::vector<std::pair<MContext*, MRemoveOverlapsPostCommand*>>& posts)
{
    MEditMethods* methods = context ? context->getEditMethods() : nullptr;
    if (!event || event->ignoresOverlaps() || !methods || !methods->deleteOverlaps() ||
        !context->isA("MEditContext"))
        return;
    for (auto& post : posts)
        if (post.first == context)
        {
            post.second->addEvent(event);
            return;
        }
    auto* post = new MRemoveOverlapsPostCommand(context, event);
    posts.emplace_back(context, post);
    preparer.addPostCommand(post);
}

// A copy of the track without its events, with one reference for the caller.
MTrackEvent* emptyCopyOf(MTrackEvent* track)
{
    MEvent* copy = track ? track->duplicate(0) : nullptr;
    if (!copy) return nullptr;
    if (!copy->isA("MTrackEvent"))
    {
        copy->releaseRef();
        return nullptr;
    }
    auto* newTrack = static_cast<MTrackEvent*>(copy);
    // The copy is in no document yet: its content is emptied directly.
    if (MDataNode* content = newTrack->getChildNode())
        if (MAccessor* accessor = content->createAccessor(MAccessor::kWrite))
        {
            // The node's own rule gives back what it held.
            accessor->removeAll();
            accessor->release();
        }
    // Nor does it bring the source's automation points: the moved span's
    // follow the events on their own.
    if (MAutomationNode* lanes = newTrack->getAutomationNode())
        for (int32 i = 0, n = lanes->countTrackEvents(); i < n; ++i)
            if (MAutomationTrackEvent* lane = lanes->trackEventAt(i); lane && lane->getPointList())
                if (MAccessor* accessor = lane->getPointList()->createAccessor(MAccessor::kWrite))
                {
                    accessor->removeAll();
                    accessor->release();
                }
    newTrack->setSelected(false);
    return newTrack;
}

MTrackEvent* trackOwnerOf(MContext* context)
{
    MEvent* owner = context ? context->getOwner() : nullptr;
    return owner && owner->isA("MTrackEvent") ? static_cast<MTrackEvent*>(owner) : nullptr;
}

// The context a track's context lies in, for the contexts of its lanes.
void withParentContext(MContext* context, const std::function<void(MContext&)>& use)
{
    if (context->isA("MEditContext"))
        if (MEditContext* parent = static_cast<MEditContext*>(context)->getParent())
        {
            use(*parent);
            return;
        }
    MEvent* owner = context->getOwner();
    if (MDataNode* node = owner ? owner->getParentNode() : nullptr)
    {
        MContext parent(context->getRoot(), node);
        use(parent);
        return;
    }
    MContext rootContext(context->getRoot());
    use(rootContext);
}

// The points of [start, end) of every lane of the source context's track
// that has points, copied by offset into the lane of the same parameter of
// the target's track (the lane itself for a copy within the track), made
// there when the track has none; a move into another track removes all of
// them from the source. A target track without automation takes none.
// Lanes this edit makes, by the automation node they go into.
using MadeLanes = std::vector<std::pair<MAutomationNode*, MAutomationTrackEvent*>>;

void prepareAutomationAcross(MCommandPreparer& preparer, MContext* source, MContext* target, double start,
                             double end, double offset, bool move, MadeLanes& madeLanes)
{
    MTrackEvent* from = trackOwnerOf(source);
    MTrackEvent* to = trackOwnerOf(target);
    MAutomationNode* fromLanes = from ? from->getAutomationNode() : nullptr;
    MAutomationNode* toLanes = to ? to->getAutomationNode() : nullptr;
    if (!fromLanes || !toLanes || end <= start) return;
    MAutomationTrackEditMethods& methods = MAutomationTrackEditMethods::getInstance();
    withParentContext(
        source,
        [&](MContext& sourceParent)
        {
            withParentContext(
                target,
                [&](MContext& targetParent)
                {
                    for (int32 i = 0, n = fromLanes->countTrackEvents(); i < n; ++i)
                    {
                        MAutomationTrackEvent* lane = fromLanes->trackEventAt(i);
                        if (!lane || !lane->hasPoints()) continue;
                        // A copy within the track goes into the lane itself.
                        MAutomationTrackEvent* into = from == to ? lane : nullptr;
                        for (int32 j = 0, m = toLanes->countTrackEvents(); j < m && !into; ++j)
                            if (MAutomationTrackEvent* candidate = toLanes->trackEventAt(j);
                                candidate && candidate->getTag() == lane->getTag())
                                into = candidate;
                        for (const auto& [node, made] : madeLanes)
                            if (!into && node == toLanes && made->getTag() == lane->getTag()) into = made;
                        if (!into)
                        {
                            // The target's track gets a lane of the parameter in
                            // the same step, on its own device's automation track
                            // (a plug-in's lane has no counterpart there).
                            MAutomationTrack* owner = lane->getAutomationTrack();
                            if (owner && owner != fromLanes->getTrack(0)) continue;
                            owner = owner ? toLanes->getTrack(0) : nullptr;
                            if (lane->getAutomationTrack() && !owner) continue;
                            auto* made = new MAutomationTrackEvent(owner, lane->getTag());
                            if (made->getPointList()) made->getPointList()->setDomain(toLanes->getDomain());
                            // The command takes the reference over.
                            preparer.addCommand(new MInsertCommand(made, toLanes));
                            madeLanes.emplace_back(toLanes, made);
                            into = made;
                        }
                        MContext laneContext(sourceParent, lane);
                        MContext intoContext(targetParent, into);
                        MTransferTrack* clip = methods.createTransfer(
                            &laneContext, start, end - start, MEditMethods::kTransferAllEvents, 0, nullptr);
                        if (!clip) continue;
                        CmArray points(0, 10);
                        points.ownership = 1;
                        const double base = intoContext.toLocalTime(start + offset);
                        for (auto* link = static_cast<CmIDLink*>(clip->getEvents().at(0)); link;
                             link = link->getNext())
                            if (auto* point = dynamic_cast<MParamEvent*>(static_cast<MEvent*>(link)))
                            {
                                auto* copy = static_cast<MParamEvent*>(point->clone());
                                copy->setStart(point->getStart() + base);
                                points.add(copy);
                            }
                        clip->release();
                        methods.replaceRange(&preparer, &intoContext, start + offset, end - start, &points,
                                             false, nullptr);
                        if (move)
                            methods.eraseRange(&preparer, &laneContext, start, end - start, false, nullptr,
                                               1);
                    }
                });
        });
}

} // namespace

// ---------------------------------------------------------------------------
// Queries

bool PTrackViewList::getEventTimes(CmObject* object, double& start, double& snapOffset)
{
    GSelection* selection = peekSelection();
    if ((selection && selection->isA("PRangeSelection")) || !object || !object->isA("MEvent")) return false;
    auto* event = static_cast<MEvent*>(object);
    MContext* context = contextOfEvent(event);
    if (!context) return false;
    start = context->getEventStart(event);
    snapOffset = 0.0;
    const double offset = context->eventLengthToSeconds(event, event->getSnapOffset());
    if (offset >= 0.0 && offset <= context->getEventLength(event) && getSnapMode() != PSnapper::kShuffle)
        snapOffset = offset;
    return true;
}

MEditContext* PTrackViewList::createEditContext(MTrackEvent* track)
{
    MRoot* root = trackList ? trackList->getRoot() : nullptr;
    if (!track || !root) return nullptr;
    auto* rootContext = new MEditContext(root);
    auto* context = new MEditContext(*rootContext, track);
    rootContext->releaseRef();
    return context;
}

int32 PTrackViewList::rowIndexAt(int32 y) const
{
    // Past the last row the scale goes on counting rows of the default height
    // (the scale answers false there, with the index counted on).
    UScale* scale = getValueScale();
    if (!scale) return 0;
    int32 index = 0;
    scale->getIndex(std::max(0, y), index);
    return index;
}

// ---------------------------------------------------------------------------
// The operation

int32 PTrackViewList::moveOrDuplicateEvents(GAction* action, bool canInterpret)
{
    GSelection* selection = peekSelection();
    const int32 rows = countSubViews();
    if (!action || !selection || rows == 0) return -1;
    // The drag itself sends "Interpret"; asking computes nothing.
    if (canInterpret) return -1;

    const std::string name(action->getName().text8() ? action->getName().text8() : "");
    const bool move = name == "Move";
    int64 lightValue = 0;
    const bool light = !move && action->getInt("LightCopy", lightValue) && lightValue != 0;

    // ----- The offsets -----
    const UPoint* origin = pointOf(action, "Origin");
    const UPoint* destination = pointOf(action, "Destination");
    if (!origin || !destination) return -1;
    const UPoint from = *origin;
    const UPoint to = *destination;
    // A repeat of the action must not move again by the same points.
    action->removeParameter("Origin");
    action->removeParameter("Destination");

    int32 rowOffset = rowIndexAt(to.y) - rowIndexAt(from.y);
    CmObject* packObject = action->getObject("Pack Size");
    if (packObject && packObject->isA("URect"))
    {
        const int32 packRow = rowIndexAt(static_cast<URect*>(packObject)->top);
        if (packRow + rowOffset < 0) rowOffset = -packRow;
    }

    PTimeScale* scale = getTimeScale();
    MContext* firstContext = nullptr;
    for (int32 row = 0; row < rows && !firstContext; ++row)
        if (PTrackView* view = getTrackViewAt(row)) firstContext = view->getFirstContext();
    CmObject* reference = action->getObject("RefObject");
    double timeOffset = 0.0;
    double quarterOffset = 0.0;
    if (to.x != from.x && scale)
    {
        TTime fromTime(scale->getDomain(), 0.0), toTime(scale->getDomain(), 0.0);
        pixelToTime(from.x, fromTime);
        pixelToTime(to.x, toTime);
        // The pointer's distance, not its position: the grabbed event need
        // not be the pack's left edge that Origin marks.
        const double moved = toTime.seconds() - fromTime.seconds();
        double refStart = 0.0, snapOffset = 0.0;
        double base = fromTime.seconds();
        if (getEventTimes(reference, refStart, snapOffset))
        {
            const double refTime = refStart + snapOffset;
            timeOffset = moved;
            TTime snapped(TTimeDomain::secondsDomain, refTime + timeOffset);
            const double before = snapped.seconds();
            snapTime(snapped, to.y, reference, 0);
            timeOffset += snapped.seconds() - before;
            timeOffset = std::max(timeOffset, -refStart);
            base = refStart;
        }
        else
            timeOffset = std::max(moved, -fromTime.seconds());
        if (firstContext)
            quarterOffset = firstContext->secondsToPpq(base + timeOffset) - firstContext->secondsToPpq(base);
    }

    // Lanes: only where both rows show them.
    int32 laneOffset = 0;
    int32 maxLane = -1;
    PTrackView* originView = getTrackViewAt(rowIndexAt(from.y));
    PTrackView* targetView = getTrackViewAt(rowIndexAt(to.y));
    if (from.y != to.y && originView && targetView && originView->isLaneMode())
    {
        maxLane = originView->maxValue();
        const int32 sourceLane = originView->laneAt(from.y - getRowFrame(originView).top);
        const int32 targetLane =
            targetView->isLaneMode() ? targetView->laneAt(to.y - getRowFrame(targetView).top) : sourceLane;
        if (sourceLane >= 0 && targetLane >= 0) laneOffset = targetLane - sourceLane;
    }
    if (timeOffset == 0.0 && rowOffset == 0 && laneOffset == 0) return -1;

    // ----- The candidates, row by row -----
    std::vector<MoveGroup> groups;
    std::vector<Destination> destinations;
    std::vector<MDataNode*> visited;
    std::vector<PTrackView*> sourceViews;
    for (int32 row = 0; row < rows; ++row)
    {
        PTrackView* view = getTrackViewAt(row);
        if (!view || (move && PTrackView::isLockedRow(view))) continue;
        // A folder's row lists the tracks inside it, whose selection is the
        // track selection: they are no events to move.
        if (MTrackEvent* track = view->getTrack(); track && track->isFolder()) continue;
        std::vector<MContext*> contexts;
        view->getContexts(contexts);
        for (MContext* context : contexts)
        {
            MDataNode* node = context ? context->getContentNode() : nullptr;
            if (!node || std::find(visited.begin(), visited.end(), node) != visited.end()) continue;
            visited.push_back(node);
            MoveGroup group{view, context, row, {}};
            for (MEvent* event : view->eventsIn(context))
            {
                if (!event->isSelected() || event->isTrack()) continue;
                if (move && (event->getFlags() & MEvent::kPositionLocked)) continue;
                if (!move && !event->isEditable()) continue;
                group.events.push_back(event);
            }
            if (group.events.empty()) continue;
            MTrackEvent* track = view->getTrack();
            auto known = std::find_if(destinations.begin(), destinations.end(),
                                      [track](const Destination& d) { return d.sourceTrack == track; });
            if (known == destinations.end())
            {
                Destination d;
                d.sourceTrack = track;
                // Above the first row there is no track to take the events
                // (new tracks only ever come at the end).
                d.refused = row + rowOffset < 0;
                d.view = d.refused ? nullptr : getTrackViewAt(row + rowOffset);
                if (d.view)
                {
                    std::vector<MContext*> targets;
                    d.view->getContexts(targets);
                    if (targets.size() < 2) d.context = d.view->getFirstContext();
                }
                destinations.push_back(d);
            }
            if (std::find(sourceViews.begin(), sourceViews.end(), view) == sourceViews.end())
                sourceViews.push_back(view);
            groups.push_back(std::move(group));
        }
    }
    if (groups.empty()) return -1;
    const bool keepLanes = sourceViews.size() == 1 && sourceViews.front()->isLaneMode();

    // ----- The groups -----
    MRoot* root = trackList ? trackList->getRoot() : nullptr;
    MCommandPreparer preparer(root, nullptr, getSnapMode() == PSnapper::kShuffle);
    PTrackCountLimits limits(root);
    const bool shift = (UController::instance().getModifiers() & UController::kShift) != 0;
    const bool automationFollows = MEditMethods::isAutomationFollowingEvents();
    std::vector<std::pair<MContext*, MRemoveOverlapsPostCommand*>> cleanUps;
    std::vector<MContext*> madeContexts; // released at the end
    // Copies not yet handed to the preparer, one reference each.
    std::vector<MEvent*> pendingCopies;
    MadeLanes madeLanes;
    // Copies of the members of one virtual group make a group of their own.
    std::vector<std::pair<MVirtualGroupEvent*, MVGroupCreateCommand*>> copiedGroups;
    bool realCopyMade = false;
    bool failed = false;
    bool firstEvent = true;

    for (MoveGroup& group : groups)
    {
        if (failed) break;
        MTrackEvent* sourceTrack = group.sourceView->getTrack();
        if (move && PTrackView::isLockedRow(group.sourceView)) continue;
        auto d =
            std::find_if(destinations.begin(), destinations.end(),
                         [sourceTrack](const Destination& each) { return each.sourceTrack == sourceTrack; });
        if (d == destinations.end() || d->refused) continue;
        if (!d->view && !d->context)
        {
            // Past the last row: a copy of the source track without events.
            if (!sourceTrack || !root || !limits.canAddOne(sourceTrack))
            {
                d->refused = true;
                continue;
            }
            MTrackEvent* newTrack = emptyCopyOf(sourceTrack);
            if (!newTrack)
            {
                d->refused = true;
                continue;
            }
            limits.addPendingFor(newTrack);
            d->context = createEditContext(newTrack);
            madeContexts.push_back(d->context);
            d->created = true;
            // The preparer takes the reference over.
            preparer.prepareInsertTrack(newTrack, root->getChildNode(), -1, false);
        }
        if (d->view && PTrackView::isLockedRow(d->view)) continue;

        MContext* source = group.source;
        const bool sameContext = [&]
        {
            if (!d->context) return false;
            return d->context == source || d->context->getContentNode() == source->getContentNode();
        }();

        // The span the group's automation follows with.
        double spanStart = std::numeric_limits<double>::max();
        double spanEnd = std::numeric_limits<double>::lowest();
        for (MEvent* event : group.events)
        {
            spanStart = std::min(spanStart, source->getEventStart(event));
            spanEnd = std::max(spanEnd, source->getEventEnd(event));
        }

        // Copies first, one for each event of the group.
        std::vector<MEvent*> items = group.events;
        if (!move)
        {
            CmLinkedList originals;
            for (MEvent* event : group.events)
                originals.add(event);
            // Each copy comes with one reference, which this edit keeps.
            CmLinkedList copies;
            MEditMethods* methods = source->getEditMethods();
            if (!methods || !root || !methods->duplicateObjects(root, originals, copies, light ? 1 : 0))
                continue;
            items.clear();
            for (int32 i = 0; i < copies.count(); ++i)
            {
                auto* copy = static_cast<MEvent*>(copies.at(i));
                pendingCopies.push_back(copy);
                items.push_back(copy);
            }
            if (items.size() != group.events.size()) continue;
        }

        // A shuffling move of the whole group, when the preparer takes it.
        if (move && preparer.isShuffle() && d->context)
        {
            CmLinkedList block;
            for (MEvent* event : group.events)
                block.add(event);
            const double target = d->context->toLocalTime(
                std::max(0.0, source->getEventStart(group.events.front()) + timeOffset));
            const bool taken =
                sameContext ? preparer.prepareShuffleMoveGroup(block, source, target, true, -1)
                            : preparer.prepareShuffleMoveGroupAcross(block, source, d->context, target, true);
            if (taken) continue;
        }

        // Moved into another node the group comes to lie above everything
        // there, keeping its own layering.
        int32 lowest = std::numeric_limits<int32>::max();
        for (MEvent* event : group.events)
            lowest = std::min(lowest, event->getPriority());
        std::vector<std::pair<MDataNode*, int32>> stacking;
        auto stackingOffset = [&](MDataNode* node) -> int32
        {
            for (const auto& known : stacking)
                if (known.first == node) return known.second;
            int32 top = 0;
            if (MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr)
            {
                while (MEvent* event = accessor->next())
                    top = std::max(top, event->getPriority());
                accessor->release();
            }
            stacking.emplace_back(node, top + 1 - lowest);
            return stacking.back().second;
        };

        for (size_t i = 0; i < items.size(); ++i)
        {
            MEvent* original = group.events[i];
            MEvent* item = items[i];
            const double oldStart = source->getEventStart(original);
            double newStart = 0.0;
            if (isMusical(source->getDomain()))
                newStart =
                    source->ppqToSeconds(std::max(0.0, source->secondsToPpq(oldStart) + quarterOffset));
            else
                newStart = std::max(0.0, oldStart + timeOffset);

            int32 vertical = -1;
            if (keepLanes)
            {
                vertical = original->getVertical() + laneOffset;
                if (sameContext && maxLane >= 0) vertical = std::min(vertical, maxLane);
                vertical = std::max(vertical, 0);
            }

            MContext* target = d->context;
            if (!target && d->view)
            {
                target = d->view->getContextAt(newStart);
                if (!target) target = d->view->getFirstContext();
            }
            if (!target) continue;
            if (MEvent* owner = target->getOwner(); owner && (owner->getFlags() & MEvent::kLocked)) continue;
            // A folder's row holds tracks, not events; other contexts ask
            // their edit methods.
            MEvent* targetTrack = target->getTrack();
            MEditMethods* targetMethods = target->getEditMethods();
            if ((targetTrack && targetTrack->isA("MFolderTrack")) || !targetMethods ||
                !targetMethods->canInsert(target, original))
                continue;
            if (firstEvent && d->view)
            {
                d->view->activateContext(target, false, false);
                firstEvent = false;
            }
            const bool intoOther = target->getContentNode() != source->getContentNode();
            const double local = target->toLocalTime(newStart);

            if (!move)
            {
                item->setLockFlag(MEvent::kPositionLocked, false);
                item->setStart(local);
                if (vertical >= 0) item->setVertical(vertical);
                MDataNode* content = item->getChildNode();
                MEvent* trackOwner = target->getTrack();
                MDataNode* trackContent = trackOwner ? trackOwner->getChildNode() : nullptr;
                const TTimeDomain& targetDomain =
                    trackContent ? trackContent->getDomain() : target->getDomain();
                // A shared copy (the copy is not counted among the content's
                // owners before its insertion).
                const bool shared =
                    content && (content == original->getChildNode() || content->instanceCount() > 1);
                if (light && shared && content->getDomain().getType() != targetDomain.getType())
                {
                    if (content->count() > 0)
                    {
                        // Shared content cannot count in two kinds of time:
                        // the copy gets content of its own.
                        MEvent* real = item->duplicate(0);
                        if (!real || (real->getChildNode() && real->getChildNode() == content))
                        {
                            if (real) real->releaseRef();
                            failed = true;
                            break;
                        }
                        real->setStart(local);
                        std::replace(pendingCopies.begin(), pendingCopies.end(), item, real);
                        item->releaseRef();
                        item = real;
                        realCopyMade = true;
                    }
                    // Prepared with the edit, so that undo, and an edit that
                    // does not commit, leave the content in its own domain.
                    auto* conversion = new MMacroCommand;
                    CmLinkedList done;
                    if (!item->changeDomain(target, conversion, targetDomain, done))
                    {
                        conversion->releaseRef();
                        failed = true;
                        break;
                    }
                    if (!conversion->isEmpty())
                        preparer.addCommand(conversion);
                    else
                        conversion->releaseRef();
                }
                item->setSelected(true);
                // The preparer takes the edit's reference over.
                pendingCopies.erase(std::find(pendingCopies.begin(), pendingCopies.end(), item));
                preparer.prepareInsert(item, target, true);
                if (MVirtualGroupEvent* group =
                        original->isInGroup() && root ? root->findVirtualGroupOf(original) : nullptr)
                {
                    auto known = std::find_if(copiedGroups.begin(), copiedGroups.end(),
                                              [group](const auto& each) { return each.first == group; });
                    if (known == copiedGroups.end())
                    {
                        copiedGroups.emplace_back(group, new MVGroupCreateCommand(root));
                        known = copiedGroups.end() - 1;
                    }
                    known->second->addEvent(item);
                }
            }
            else if (!intoOther)
            {
                if (local == original->getStart() && (vertical < 0 || vertical == original->getVertical()))
                    continue;
                preparer.prepareMoveInside(original, source, local, false, vertical);
            }
            else
            {
                preparer.prepareMove(original, source, target, local,
                                     stackingOffset(target->getContentNode()));
                if (vertical >= 0 && vertical != original->getVertical())
                    preparer.addCommand(new MVerticalCommand(original, target->getContentNode(), vertical));
            }
            if (!shift) addToCleanUp(item, target, preparer, cleanUps);
        }
        if (failed) break;

        // The automation of the span follows: within its track by the
        // area's own move, into another track lane by lane.
        if (automationFollows && spanEnd > spanStart && d->context)
        {
            if (sameContext && move && timeOffset != 0.0)
                prepareAutomationMove(preparer, source, spanStart, spanEnd, timeOffset);
            else if (!sameContext || !move)
                prepareAutomationAcross(preparer, source, d->context, spanStart, spanEnd, timeOffset, move,
                                        madeLanes);
        }
    }

    // After the insertions, so that the copies are in place when they are
    // grouped; a group of one is none (as a group left with one member goes).
    if (!failed)
        for (auto& [group, command] : copiedGroups)
            if (command->getMembers().count() > 1)
            {
                command->retain();
                preparer.addCommand(command);
            }

    int32 result = -1;
    if (!failed && !preparer.isEmpty())
    {
        if (!move)
        {
            // The sources leave the selection; the copies, flagged selected,
            // join it as the commit inserts them.
            selection->setNotify(false);
            selectionWillChange(selection);
            selection->removeAll();
            selectionFinished();
        }
        preparer.commit(move ? gMoveEventsTitle.getText() : gDuplicateTitle.getText());
        if (!move)
            if (auto* events = dynamic_cast<PTrackListSelection*>(selection)) events->markDirty();
        // The new group goes by its source's name.
        for (auto& [group, command] : copiedGroups)
            if (MVirtualGroupEvent* made = command->getGroup()) made->setName(group->getName());
        result = 1;
    }
    for (auto& copied : copiedGroups)
        copied.second->releaseRef();
    for (MEvent* copy : pendingCopies)
        copy->releaseRef();
    for (MContext* context : madeContexts)
        context->releaseRef();
    if (result == 1 && realCopyMade) UAlert::showMessage(gRealCopyNotice.getText());
    return result;
}
