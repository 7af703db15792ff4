/*
 * Turns edits on events and tracks into commands and collects them in one macro, which runs when
 * the caller commits it, attaches it to an action or performs it. Follow-up commands gather in a
 * second macro that is appended as the last entry just before that, so they come after the main
 * commands. In shuffle mode an edit also adds commands that close the room an event leaves and
 * open room where it goes. Some preparations set values on the event at once, so a prepared edit
 * should not be taken for one without effect. The commit and attach calls give the macro up, and
 * the next command starts a new one.
 */
#include "model/editing/mcommandpreparer.h"

#include "base/containers/cmarray.h"
#include "base/containers/cmlinkedlist.h"
#include "base/actions/gaction.h"
#include "base/object/cmref.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/minserttrackcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mmovecommand.h"
#include "model/commands/mnodecommands.h"
#include "model/commands/mpostcommands.h"
#include "model/commands/mreplacecommand.h"
#include "model/commands/msizecommand.h"
#include "model/commands/mvgroupcommands.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/events/mevent.h"
#include "model/events/mvirtualgroup.h"
#include "model/nodes/mdatanode.h"
#include "model/project/pprojectedit.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"

#include <algorithm>
#include <limits>

namespace
{

MEvent* prepEventAt(const CmLinkedList& list, int32 index)
{
    return static_cast<MEvent*>(list.at(index));
}

// Two domains of the same type still differ when their periods do.
bool prepDomainsDiffer(const TTimeDomain& a, const TTimeDomain& b)
{
    return a.getType() != b.getType() || a.getPeriod() != b.getPeriod();
}

// The seconds the event lasts, measured at the local position and expressed
// as a local length there.
double prepLocalLengthAt(MContext* context, MEvent* event, double position)
{
    // A local length depends on where it is measured, so both ends are converted and subtracted.
    // If position 960 lies at 2 s and the event lasts 1.5 s, the end is at 3.5 s; with 3.5 s at
    // local 1680 the answer is 720.
    const double at = context->toGlobalTime(position);
    return context->toLocalTime(context->getEventLength(event) + at) - context->toLocalTime(at);
}

} // namespace

MCommandPreparer::MCommandPreparer(MRoot* root, MMacroCommand* macro, bool shuffle)
    : root(root), macro(macro), shuffle(shuffle)
{
    // This reference matches the one releaseMacro gives back, so a caller's macro survives this
    // object. Without a macro, getMacro makes one at the first command.
    if (macro) macro->retain();
}

MCommandPreparer::~MCommandPreparer()
{
    // A macro handed in by the caller keeps what was prepared after it.
    flushPostMacro();
    // Gives up one reference, either the one taken in the constructor or the one that came with a
    // macro made here. Commands prepared but not committed are not run by this.
    releaseMacro();
    if (targets) targets->releaseRef();
}

// ---------------------------------------------------------------------------
// Prepare operations

void MCommandPreparer::prepareInsertTrack(MEvent* track, MDataNode* list, int32 index, bool uniqueName)
{
    // The list must be an MTrackList; for another node nothing is prepared.
    if (!track || !list || !list->isA("MTrackList")) return;
    auto* command = new MInsertTrackCommand(track, list, index);
    if (uniqueName) command->setFlags(MInsertTrackCommand::kUniqueName);
    addCommand(command);
}

void MCommandPreparer::prepareRemoveTrack(MEvent* track)
{
    if (!track || !track->isTrack() || !track->getChildRoot()) return;
    auto* trackEvent = static_cast<MTrackEvent*>(track);
    if (!trackEvent->isTrackRemovable()) return;

    // An automation track is hidden instead of removed, and only when it allows it; an ordinary
    // track is removed from its parent node.
    const bool automation = trackEvent->isAutomationTrack();
    if (!automation)
    {
        if (MDataNode* parent = track->getParentNode()) addCommand(new MRemoveTrackCommand(track, parent));
    }
    else if (track->isA("MAutomationTrackEvent") && static_cast<MAutomationTrackEvent*>(track)->canHide())
    {
        addCommand(new MHideAutoTrackCommand(track));
    }

    // Virtual groups are looked up through the root, so without one the work on the events below
    // is left out.
    if (!root) return;
    MDataNode* content = track->getChildNode();
    CmRef<MAccessor> accessor(track->createChildAccessor(MAccessor::kRead));
    if (!accessor) return;
    // The events leave with the track, but virtual groups outside it must
    // lose them; an automation track stays, so its events are removed.
    CmLinkedList events;
    // The events are gathered in a list first and the commands are built from that list, apart
    // from the accessor's walk.
    accessor->first();
    while (MEvent* event = accessor->next())
        events.add(event);
    for (int32 i = 0; i < events.count(); ++i)
    {
        MEvent* event = prepEventAt(events, i);
        if (automation && content) addCommand(new MRemoveCommand(event, content));
        if (event->isInGroup()) leaveVirtualGroup(event);
    }
}

// The priority, and in shuffle mode the start, are set on the event here and not by a command, so
// the insert command added afterwards finds them in place.
void MCommandPreparer::prepareInsert(MEvent* event, MContext* context, bool newPriority)
{
    if (!event || !context) return;
    MDataNode* node = context->getContentNode();
    auto* command = new MInsertCommand(event, node);
    if (newPriority && node) event->setPriority(static_cast<int32>(node->nextZOrder()));
    if (shuffle && !isExcluded(event))
    {
        CmLinkedList moved;
        moved.add(event);
        event->setStart(shuffleSnap(event->getStart(), context, moved, true, true));
        // Room of the event's own length is asked for ahead of the insert command, so the order in
        // the macro is shift first, then insert.
        addCommand(new MShuffleMoveCommand(node, event, context->getEventLocalLength(event), false));
    }
    addCommand(command);
    prepareTrackName(event, context, context, node);
}

bool MCommandPreparer::prepareRemove(MEvent* event, MContext* context, bool force, bool single)
{
    if (!event || !context) return false;
    // A single removal skips both checks. Otherwise force overrides isRemovable but still refuses
    // an event locked in position; a refusal returns false and adds no command.
    if (!single)
    {
        if (!force && !event->isRemovable()) return false;
        if (force && (event->getFlags() & MEvent::kPositionLocked)) return false;
    }
    MDataNode* node = context->getContentNode();

    if (event->isInGroup() && root && !force && !single)
    {
        // The whole group goes, and the group with it; members an earlier
        // call of this edit already took are left alone.
        CmLinkedList members;
        collectGroupMembers(event, members);
        // When earlier calls took all the members, no second group removal is added. That happens
        // when several selected events of one group are removed one after another.
        if (members.count() > 0)
        {
            for (int32 i = 0; i < members.count(); ++i)
            {
                MEvent* member = prepEventAt(members, i);
                MDataNode* parent = member->getParentNode();
                if (member->isRemovable() && parent) addCommand(new MRemoveCommand(member, parent));
            }
            addCommand(new MVGroupRemoveCommand(root, event));
        }
    }
    else
    {
        // The group's list loses the event by a command of its own, placed ahead of the removal
        // from the node.
        if (event->isInGroup()) leaveVirtualGroup(event);
        addCommand(new MRemoveCommand(event, node));
    }

    // Outside the group test, so an event whose removal an earlier call already added still closes
    // its own gap. The length is negative because room is given back.
    if (shuffle && !isExcluded(event))
        addCommand(new MShuffleMoveCommand(node, event, -context->getEventLocalLength(event), false));
    return true;
}

// For lists that hold an event without being its parent: the command neither owns the event nor
// attaches it to the node.
void MCommandPreparer::insertDirect(MEvent* event, MDataNode* node)
{
    if (!event || !node) return;
    auto* command = new MInsertCommand(event, node);
    command->clearFlags(MCommand::kCommandOwnsObjects);
    command->setFlags(MInsertCommand::kNoAttach);
    addCommand(command);
}

// Mirror of insertDirect. leaveVirtualGroup uses it to take an event out of a group's list while
// the event stays in its own node.
void MCommandPreparer::removeDirect(MEvent* event, MDataNode* node)
{
    if (!event || !node) return;
    auto* command = new MRemoveCommand(event, node);
    command->clearFlags(MCommand::kCommandOwnsObjects);
    command->setFlags(MRemoveCommand::kNoAttach);
    addCommand(command);
}

void MCommandPreparer::prepareMove(MEvent* event, MContext* from, MContext* to, double position,
                                   int32 priorityDelta)
{
    if (!event || !from || !to) return;
    MDataNode* fromNode = from->getContentNode();
    MDataNode* toNode = to->getContentNode();
    // Only parts are re-expressed in another domain; other events move with the position as given.
    const bool crossesDomain = event->isPart() && prepDomainsDiffer(from->getDomain(), to->getDomain());
    // A shared copy cannot be re-expressed in another domain without changing
    // the other places that show it.
    if (crossesDomain)
    {
        MDataNode* child = event->getChildNode();
        if (child && child->instanceCount() > 1) return;
    }
    // This check and the one for shared copies come before the first command, so a refused move
    // leaves nothing half prepared in the macro.
    if (event->getFlags() & MEvent::kPositionLocked) return;

    const bool shuffles = shuffle && !isExcluded(event);
    if (shuffles)
    {
        CmLinkedList moved;
        moved.add(event);
        // The gap is kept in the reckoning because the event comes from another context: closing
        // its old place is not meant to shift the target.
        position = shuffleSnap(position, to, moved, true, true);
        addCommand(new MShuffleMoveCommand(fromNode, event, -from->getEventLocalLength(event), false));
    }
    prepareTrackName(event, from, to, toNode);
    if (crossesDomain)
    {
        // changeDomain has to see the event at its new position. The old start is put back
        // afterwards, so the event stands where it was until the move command runs.
        const double start = event->getStart();
        event->setStart(position);
        CmLinkedList visited;
        event->changeDomain(to, getMacro(), to->getDomain(), visited);
        event->setStart(start);
    }
    // The priority is relative here: an event of priority 5 moved with a delta of 2 gets 7.
    addCommand(new MMoveCommand(event, fromNode, toNode, position, event->getPriority() + priorityDelta));
    if (shuffles)
        addCommand(new MShuffleMoveCommand(toNode, event, prepLocalLengthAt(from, event, position), false));
}

void MCommandPreparer::prepareMoveInside(MEvent* event, MContext* context, double position, bool newPriority,
                                         int32 vertical)
{
    if (!event || !context) return;
    if (event->getFlags() & MEvent::kPositionLocked) return;
    MDataNode* node = context->getContentNode();
    int32 priority = event->getPriority();
    if (newPriority && node) priority = static_cast<int32>(node->nextZOrder());

    // A change of lane or priority alone leaves the start equal, so it skips the shuffle and goes
    // to the plain command at the end.
    if (shuffle && !isExcluded(event) && position != event->getStart())
    {
        CmLinkedList moved;
        moved.add(event);
        const double snapped = shuffleSnap(position, context, moved, false, true);
        if (snapped == event->getStart()) return;
        // The order matters: the old room is closed, the event is moved, and then room is opened
        // at the new place, with the length measured there. The snapped position already counts on
        // the closed gap.
        addCommand(new MShuffleMoveCommand(node, event, -context->getEventLocalLength(event), false));
        addCommand(new MMoveInsideCommand(event, node, snapped, priority, vertical));
        addCommand(new MShuffleMoveCommand(node, event, prepLocalLengthAt(context, event, snapped), false));
        return;
    }
    addCommand(new MMoveInsideCommand(event, node, position, priority, vertical));
}

void MCommandPreparer::prepareSizeStart(MEvent* event, MContext* context, double time)
{
    if (!event || !context) return;
    const double oldStart = event->getStart();
    addCommand(new MSizeStartCommand(event, context, time));
    // The difference is positive when the event grows to the left: from start 100 to time 80 it is
    // 20. It is a post command, so the shift follows the main commands of the edit.
    postShuffle(event, context, oldStart - time, true);
}

void MCommandPreparer::prepareSizeEnd(MEvent* event, MContext* context, double time, const double* start)
{
    if (!event || !context) return;
    const double localEnd = context->getEventLocalEnd(event);
    addCommand(new MSizeEndCommand(event, context, time, start));
    // Measured against the old end: an end moved from 400 to 460 gives 60, and one moved back to
    // 350 gives -50. The last argument marks the end as the side that changed.
    postShuffle(event, context, time - localEnd, false);
}

void MCommandPreparer::prepareMoveStart(MEvent* event, MContext* context, double time)
{
    if (!event || !context) return;
    // Read before the command is built, as the difference is taken from the start the event has
    // now.
    const double oldStart = event->getStart();
    addCommand(new MMoveStartCommand(event, context, time));
    postShuffle(event, context, oldStart - time, true);
}

void MCommandPreparer::prepareMoveEnd(MEvent* event, MContext* context, double time)
{
    if (!event || !context) return;
    const double localEnd = context->getEventLocalEnd(event);
    addCommand(new MMoveEndCommand(event, context, time));
    // The same sign rule as for prepareSizeEnd: a later end gives a positive difference.
    postShuffle(event, context, time - localEnd, false);
}

// The returned command belongs to the macro and carries no reference for the caller. It can take
// further times through addSplitTime while the edit is still being prepared; a locked event gives
// null.
MSplitCommand* MCommandPreparer::prepareSplit(MEvent* event, MContext* context, double time)
{
    if (!event || !context || (event->getFlags() & MEvent::kLocked)) return nullptr;
    auto* command = new MSplitCommand(event, context, time);
    addCommand(command);
    return command;
}

// A null command, which prepareSplit returns for a locked event, is ignored and the answer is
// still true.
bool MCommandPreparer::addSplitTime(MSplitCommand* command, double time)
{
    if (command) command->addSplitTime(time);
    return true;
}

// ---------------------------------------------------------------------------
// Shuffle

double MCommandPreparer::shuffleSnap(double target, MContext* context, CmLinkedList& moved, bool keepGap,
                                     bool excludeMoved)
{
    // With nothing to move there is nothing to snap, and the target comes back unchanged; the same
    // holds below as soon as one of the events is excluded from shuffling.
    if (moved.count() == 0) return target;
    double minStart = std::numeric_limits<double>::max();
    double gap = 0.0;
    for (int32 i = 0; i < moved.count(); ++i)
    {
        MEvent* event = prepEventAt(moved, i);
        if (isExcluded(event)) return target;
        minStart = std::min(minStart, event->getStart());
        gap += occupiedLength(context, event, moved);
    }

    MDataNode* node = context ? context->getContentNode() : nullptr;
    CmRef<MAccessor> accessor(node ? node->createAccessor(MAccessor::kRead) : nullptr);
    if (!accessor) return 0.0;
    // Without this filter an event could snap to its own edges, as it still lies at its old place
    // in the node.
    MNegativeIdentityFilter filter(moved);
    if (excludeMoved) accessor->setFilter(&filter);
    MEvent* nearest = accessor->findNearest(target);
    // The filter is declared after the accessor and so is destroyed before it; the accessor must
    // not keep pointing to it.
    accessor->setFilter(nullptr);
    // With no other event in the node the moved ones go to the very beginning.
    if (!nearest) return 0.0;

    const double start = nearest->getStart();
    const double end = context->getEventLocalEnd(nearest);
    double answer;
    // With the nearest event from 100 to 200, target 30 gives 0 and 60 gives 100; inside it, 150
    // gives 100 and 170 gives 200; beyond it, 260 gives 200. A tie goes to the start of the event.
    if (target <= end)
    {
        if (target <= start)
            answer = target < start - target ? 0.0 : start;
        else
            answer = end - target < target - start ? end : start;
    }
    else
    {
        answer = end;
    }
    // Events coming from further left leave a gap that closes and pulls the neighbour along. Event
    // A at 0 to 100 moved to the end of B at 100 to 200 first gives 200; less the gap of 100 it is
    // 100, where B ends once the gap is closed.
    if (!keepGap && minStart < start) answer = std::max(0.0, answer - gap);
    return answer;
}

bool MCommandPreparer::prepareShuffleMoveGroup(CmLinkedList& events, MContext* context, double target,
                                               bool snap, int32 vertical)
{
    // False means that one event is locked in position or excluded, and then none of the group is
    // moved.
    if (!context || !canShuffleAll(events)) return false;
    double minStart = std::numeric_limits<double>::max();
    double total = 0.0;
    for (int32 i = 0; i < events.count(); ++i)
    {
        MEvent* event = prepEventAt(events, i);
        minStart = std::min(minStart, event->getStart());
        total += occupiedLength(context, event, events);
    }
    if (snap) target = shuffleSnap(target, context, events, false, true);
    // Events that occupy no length need no room, so nothing is prepared and the call still counts
    // as done.
    if (total <= 0.0) return true;

    MDataNode* node = context->getContentNode();
    if (target != minStart)
    {
        shiftGroupRoom(events, context, node, target, total);
        // The events are laid end to end in list order, whatever spaces lay between them. Lengths
        // 100 and 50 at target 400 give starts 400 and 500, which fill the room of 150 opened just
        // before.
        double position = target;
        for (int32 i = 0; i < events.count(); ++i)
        {
            MEvent* event = prepEventAt(events, i);
            // With no vertical change the lane is passed as -1 instead of a computed one.
            const int32 lane = vertical != 0 ? event->getVertical() + vertical : -1;
            addCommand(new MMoveInsideCommand(event, node, position, event->getPriority(), lane));
            position += occupiedLength(context, event, events);
        }
    }
    else if (vertical != 0)
    {
        // The group stays where it is in time, so only the lanes change and no room is shifted.
        for (int32 i = 0; i < events.count(); ++i)
        {
            MEvent* event = prepEventAt(events, i);
            addCommand(new MMoveInsideCommand(event, node, event->getStart(), event->getPriority(),
                                              event->getVertical() + vertical));
        }
    }
    return true;
}

bool MCommandPreparer::prepareShuffleMoveGroupAcross(CmLinkedList& events, MContext* from, MContext* to,
                                                     double target, bool snap)
{
    if (!from || !to || !canShuffleAll(events)) return false;
    // Each length as it lies in the target's domain, measured at the event's start.
    std::vector<double> lengths;
    double total = 0.0;
    for (int32 i = 0; i < events.count(); ++i)
    {
        MEvent* event = prepEventAt(events, i);
        const double length = occupiedLength(from, event, events);
        const double start = event->getStart();
        // The length is the difference of two converted positions, since converting the length
        // alone would measure it from zero. If start 960 becomes 2.0 and end 1920 becomes 3.5, the
        // length is 1.5.
        const double converted = TTimeDomain::convert(from->getDomain(), to->getDomain(), start + length) -
                                 TTimeDomain::convert(from->getDomain(), to->getDomain(), start);
        lengths.push_back(converted);
        total += converted;
    }
    if (snap) target = shuffleSnap(target, to, events, true, true);
    if (total <= 0.0) return true;

    MDataNode* fromNode = from->getContentNode();
    MDataNode* toNode = to->getContentNode();
    // The old gaps are closed with lengths of the source context, while the room opened in the
    // target uses the converted total.
    shiftGroupRoom(events, from, toNode, target, total);
    double position = target;
    for (int32 i = 0; i < events.count(); ++i)
    {
        MEvent* event = prepEventAt(events, i);
        const int32 priority = toNode ? static_cast<int32>(toNode->nextZOrder()) : event->getPriority();
        addCommand(new MMoveCommand(event, fromNode, toNode, position, priority));
        // The lengths were stored in the order of the events, so the same index fits both.
        position += lengths[static_cast<std::size_t>(i)];
    }
    return true;
}

// ---------------------------------------------------------------------------
// Basics

MMacroCommand* MCommandPreparer::getMacro()
{
    // Made at first need, so an edit that prepares nothing has no macro to run.
    if (!macro) macro = new MMacroCommand;
    return macro;
}

void MCommandPreparer::addCommand(MCommand* command)
{
    if (command) getMacro()->add(command);
}

MMacroCommand* MCommandPreparer::getPostMacro(bool create)
{
    // Without create this is a plain question, and null means that no post command is waiting.
    if (!postMacro && create) postMacro = new MMacroCommand;
    return postMacro;
}

void MCommandPreparer::addPostCommand(MCommand* command)
{
    if (command) getPostMacro(true)->add(command);
}

void MCommandPreparer::addShuffleGapPost(MDataNode* node, double position, double length)
{
    addPostCommand(new MShuffleMoveVCommand(node, position, length, nullptr));
}

bool MCommandPreparer::isEmpty() const
{
    // Both macros count, as a post command alone is still work to commit.
    return (!macro || macro->isEmpty()) && (!postMacro || postMacro->isEmpty());
}

void MCommandPreparer::addTarget(CmObject* target)
{
    if (!target) return;
    // The list is made with the first target; until then targetAt answers null and targetCount 0.
    if (!targets) targets = new CmArray(0, 10);
    targets->add(target);
}

CmObject* MCommandPreparer::targetAt(int32 index) const
{
    return targets ? targets->at(index) : nullptr;
}

int32 MCommandPreparer::targetCount() const
{
    return targets ? targets->count() : 0;
}

void MCommandPreparer::collectGroupMembers(MEvent* event, CmLinkedList& out)
{
    if (!root || !event) return;
    MVirtualGroupEvent* group = root->findVirtualGroupOf(event);
    if (!group || !group->getGroup()) return;
    CmLinkedList affected;
    // Members that commands in the macro already touch are left out, which keeps repeated calls in
    // one edit from removing a member twice. The result is added to out, which is not cleared
    // first.
    if (macro) macro->collectObjects(nullptr, &affected);
    const CmLinkedList& members = group->getGroup()->getMembers();
    for (int32 i = 0; i < members.count(); ++i)
    {
        CmObject* member = members.at(i);
        if (!affected.containsIdentical(member)) out.add(member);
    }
}

bool MCommandPreparer::isContainerAffected(CmObject* node)
{
    // Looks at the main macro alone; post commands not yet flushed are not seen.
    if (!macro || !node) return false;
    CmLinkedList nodes;
    macro->collectObjects(&nodes, nullptr);
    return nodes.containsIdentical(node);
}

// ---------------------------------------------------------------------------
// Commit

bool MCommandPreparer::commit(const char16* title)
{
    // Flushing comes first so that the post commands are part of what runs. Afterwards the macro
    // is released whether or not it was executed, and this object can prepare another edit.
    flushPostMacro();
    const bool executed = MMacroCommand::executeIfNotEmpty(macro, title, root);
    releaseMacro();
    return executed;
}

bool MCommandPreparer::commitWithAction(GAction* action, const char16* title)
{
    flushPostMacro();
    const bool executed = MMacroCommand::executeWithActionIfNotEmpty(macro, action, title, root);
    releaseMacro();
    return executed;
}

bool MCommandPreparer::attachTo(GAction* action, const char16* title)
{
    flushPostMacro();
    // Without an action or without commands nothing is attached, but the prepared macro is given
    // up all the same.
    const bool attached = macro && !macro->isEmpty() && action;
    if (attached) MCommand::attachToAction(macro, action, title, root);
    releaseMacro();
    return attached;
}

bool MCommandPreparer::attachAsSubAction(GAction* parent, const char16* title)
{
    flushPostMacro();
    // Tested before the sub-action is made, so an empty edit leaves the parent without an empty
    // entry and with its old description.
    if (!parent || !macro || macro->isEmpty())
    {
        releaseMacro();
        return false;
    }
    parent->setDescription(title);
    auto* action = new GAction(MCommand::kActionCategory, MCommand::kActionName);
    // This extra reference keeps the action alive across addSubAction and attachTo; it is given
    // back once the attaching is done.
    action->retain();
    parent->addSubAction(action);
    const bool attached = attachTo(action, title);
    action->releaseRef();
    return attached;
}

// Unlike the commit calls this keeps hold of the macro after running it. The answer is true even
// when there was nothing to run.
bool MCommandPreparer::performNow()
{
    flushPostMacro();
    if (macro && !macro->isEmpty()) MCommand::perform(macro);
    return true;
}

// ---------------------------------------------------------------------------
// Helpers

void MCommandPreparer::flushPostMacro()
{
    if (!postMacro) return;
    // A post command prepared alone still runs: it gets a macro of its own.
    if (!postMacro->isEmpty())
        getMacro()->add(postMacro);
    else
        postMacro->releaseRef();
    // The reference has moved into the main macro or was released, so the pointer is cleared and
    // the next post command starts a new macro.
    postMacro = nullptr;
}

void MCommandPreparer::releaseMacro()
{
    if (macro) macro->releaseRef();
    // Cleared so that a second call, such as the one in the destructor after a commit, releases
    // nothing twice.
    macro = nullptr;
}

bool MCommandPreparer::isExcluded(MEvent* event) const
{
    return event && (event->getFlags() & kNoShuffle) != 0;
}

bool MCommandPreparer::canShuffleAll(CmLinkedList& events) const
{
    // The list must hold no null entries, as the flags are read without a test. An empty list
    // answers true.
    for (int32 i = 0; i < events.count(); ++i)
    {
        MEvent* event = prepEventAt(events, i);
        if ((event->getFlags() & MEvent::kPositionLocked) || isExcluded(event)) return false;
    }
    return true;
}

void MCommandPreparer::postShuffle(MEvent* event, MContext* context, double delta, bool fromStart)
{
    if (shuffle && !isExcluded(event))
        addPostCommand(new MShuffleMoveCommand(context->getContentNode(), event, delta, fromStart));
}

void MCommandPreparer::shiftGroupRoom(CmLinkedList& events, MContext* from, MDataNode* to, double target,
                                      double total)
{
    // First one gap is closed for each event, then a single one of the full length is opened at
    // the target. Moving lengths 100 and 50 gives shifts of -100 and -50 and one gap of 150.
    MDataNode* fromNode = from->getContentNode();
    for (int32 i = 0; i < events.count(); ++i)
    {
        MEvent* event = prepEventAt(events, i);
        addCommand(new MShuffleMoveCommand(fromNode, event, -occupiedLength(from, event, events), false));
    }
    auto* gap = new MShuffleMoveVCommand(to, target, total, nullptr);
    // The moved events are excluded from the new gap: their own move commands place them, and the
    // shift must not push them as well.
    for (int32 i = 0; i < events.count(); ++i)
        gap->addExcluded(prepEventAt(events, i));
    addCommand(gap);
}

double MCommandPreparer::occupiedLength(MContext* context, MEvent* event, CmLinkedList& moved)
{
    if (!context || !event) return 0.0;
    // The edit methods of the context may measure an event differently and are told which events
    // move with it; without them the plain local length counts.
    if (MEditMethods* methods = context->getEditMethods()) return methods->getLengthInContext(context, event, &moved);
    return context->getEventLocalLength(event);
}

void MCommandPreparer::leaveVirtualGroup(MEvent* event)
{
    MVirtualGroupEvent* group = root ? root->findVirtualGroupOf(event) : nullptr;
    if (!group || !group->getGroup()) return;
    removeDirect(event, group->getGroup());
    // A group of one is no group: it goes with the event's departure.
    if (group->getGroup()->count() == 2) addCommand(new MVGroupRemoveCommand(root, event));
}

void MCommandPreparer::prepareTrackName(MEvent* event, MContext* from, MContext* to, MDataNode* node)
{
    // A part takes the name of its new track only when the setting is on, when it comes from a
    // context owned by a track and when the target has a track; otherwise the name stays.
    if (!MEditMethods::isPartNameToTrack() || !event->isPart()) return;
    MEvent* owner = from->getOwner();
    MEvent* track = to->getTrack();
    if (!owner || !owner->isTrack() || !track) return;
    addCommand(new MRenameCommand(event, track->getName(), node));
}
