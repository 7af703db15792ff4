/*
 * Exchanges events of one node for others, with undo, and keeps the virtual groups in step. A run
 * notes the command in a process-wide batch, settles the groups (sorting pieces into new ones on
 * the first run, moving the known ones later), then swaps the events through a write accessor. A
 * split command makes its pieces before that, because the shared run reads them from newEvents.
 * finishBatch closes the batch: it drops new groups that stayed too small and takes the replaced
 * ones from their root. Until then a replaced group stays in the root, so later commands of the
 * same cycle can still find it by its members.
 */
#include "model/commands/mreplacecommand.h"

#include "base/containers/cmcontainer.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/events/mvirtualgroup.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"

#include <algorithm>
#include <vector>

namespace
{

// The end of the last range of split times: later than anything.
constexpr double kOpenEnd = 1e50;

// The groups met in one change cycle. The batch holds a reference on every
// group and root it lists, so that a command destroyed before the cycle ends
// leaves nothing dangling here.
struct GroupReplacement
{
    // Retained by regroup, because finishBatch still removes groups from it.
    MRoot* root;
    // Retained separately from the entry for the same group in gReplacedGroups, so finishBatch
    // releases it once for each list.
    MVirtualGroupEvent* old;
    // Each group here carries the reference taken in makeGroup. Groups made from split times stand
    // in ascending time order.
    std::vector<MVirtualGroupEvent*> made;
};

struct ReplaceBatch
{
    // In run order and without references; the destructor takes a command out. A command run,
    // undone and redone within one cycle is listed three times.
    std::vector<MReplaceCommand*> gReplaceBatch;
    std::vector<GroupReplacement> gGroupReplacements;
    std::vector<MVirtualGroupEvent*> gReplacedGroups;
};

// Allocated on the heap and never deleted, so a command destroyed during static teardown can still
// take itself out of the batch.
ReplaceBatch& replaceBatch()
{
    static ReplaceBatch* batch = new ReplaceBatch;
    return *batch;
}

// The initializer runs for its side effect: it hands MRoot a pointer to finishBatch during static
// initialization, before any command can run.
const bool gReplaceFinisherInstalled = []
{
    MRoot::setReplaceBatchFinisher(&MReplaceCommand::finishBatch);
    return true;
}();

struct Span
{
    double start;
    double end;
};

// Negative for separate spans, 0 for spans that only touch. [2, 6] and [4, 10] give 2, while [0,
// 4] and [4, 10] give 0, which regroup does not count as a match.
double overlapOf(const Span& a, const Span& b)
{
    if (a.end < b.start || b.end < a.start) return -1.0;
    return std::min(a.end, b.end) - std::max(a.start, b.start);
}

// The event's span in the node's domain: its length counts in its own domain.
Span spanIn(MDataNode* node, MEvent* event)
{
    const TTimeDomain& nodeDomain = node->getDomain();
    const TTimeDomain& ownDomain = event->getDomain();
    const double start = event->getStart();
    const double ownStart = TTimeDomain::convert(nodeDomain, ownDomain, start);
    // Only the end is converted back, after the length was added in the event's own domain.
    // Converting the length by itself would go wrong where the rate between the two domains
    // changes along the way, as it does with tempo changes.
    return {start, TTimeDomain::convert(ownDomain, nodeDomain, ownStart + event->getLength())};
}

double rangeBound(MVirtualGroupEvent* group, uint32 key)
{
    auto* entry = group->find(key);
    return entry ? entry->getFloat() : 0.0;
}

bool listHolds(const CmLinkedList& list, const CmObject* object)
{
    return list.containsIdentical(object);
}

// Holds the write accessor for one scope and releases it on every way out. The accessor is null
// when the node is null or grants none, so callers test it first. Copying is off because two
// destructors would release the same reference.
class ReplaceWriteAccess
{
public:
    explicit ReplaceWriteAccess(MDataNode* node)
        : accessor(node ? node->createAccessor(MAccessor::kWrite) : nullptr)
    {
    }
    ~ReplaceWriteAccess()
    {
        if (accessor) accessor->releaseRef();
    }
    ReplaceWriteAccess(const ReplaceWriteAccess&) = delete;
    ReplaceWriteAccess& operator=(const ReplaceWriteAccess&) = delete;

    MAccessor* accessor;
};

MRoot* activeRoot(MRoot* root)
{
    return root && root->isActive() ? root : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// MReplaceCommand

MReplaceCommand::MReplaceCommand(MDataNode* node, MEvent* oldEvent, MEvent* newEvent) : node(node)
{
    // The old event goes first: addNewEvent takes the root for the new event from the first old
    // one.
    if (oldEvent) addOldEvent(oldEvent);
    if (newEvent) addNewEvent(newEvent);
}

MReplaceCommand::MReplaceCommand(const MReplaceCommand& other)
    : MCommand(other), node(other.node), newEvents(other.newEvents), oldEvents(other.oldEvents),
      createdGroups(other.createdGroups), removedGroups(other.removedGroups), structural(other.structural)
{
    // heldGroups and newInNode are not copied either, so the destructor of a copy has nothing to
    // release, even though its lists name the same objects.
    clearFlags(kCommandOwnsObjects);
}

MReplaceCommand::~MReplaceCommand()
{
    auto& commands = replaceBatch().gReplaceBatch;
    // The batch holds plain pointers, so all entries of this command must go, including repeats
    // from several runs in one cycle.
    commands.erase(std::remove(commands.begin(), commands.end(), this), commands.end());

    if (flags & kCommandOwnsObjects)
    {
        // What is outside follows the last exchange that took place, which
        // is the state's unless a run found the node locked.
        const CmLinkedList& outside = newInNode ? oldEvents : newEvents;
        for (int32 i = 0; i < outside.count(); ++i)
            outside.at(i)->releaseRef();
    }
    // The groups this command took from a root, whatever its flags.
    for (MVirtualGroupEvent* group : heldGroups)
        group->releaseRef();
}

void MReplaceCommand::addOldEvent(MEvent* event)
{
    if (event) oldEvents.append(event);
}

void MReplaceCommand::addNewEvent(MEvent* event)
{
    if (!event) return;
    newEvents.append(event);
    // With no old event yet, or one without a child root, the new event keeps the root it has.
    auto* first = static_cast<MEvent*>(oldEvents.at(0));
    if (MRoot* root = first ? first->getChildRoot() : nullptr) event->setRoot(root);
}

void MReplaceCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    if (nodes && node) nodes->add(node);
    if (!events) return;
    for (int32 i = 0; i < oldEvents.count(); ++i)
        events->add(oldEvents.at(i));
    for (int32 i = 0; i < newEvents.count(); ++i)
        events->add(newEvents.at(i));
}

// The reference taken here belongs to the batch and is released at the end of finishBatch. The
// entry in createdGroups has none; it lets undo and redo find the group again.
MVirtualGroupEvent* MReplaceCommand::makeGroup(MRoot* root, std::vector<MVirtualGroupEvent*>& made)
{
    MVirtualGroupEvent* group = root->createVirtualGroup(nullptr);
    group->retain();
    made.push_back(group);
    createdGroups.append(group);
    return group;
}

// Runs once per command, before the events are exchanged. For each grouped old event it looks up
// or creates the batch entry of its group, then puts every new event into one of the groups made
// for that entry.
void MReplaceCommand::regroup(MRoot* root)
{
    ReplaceBatch& batch = replaceBatch();
    CmTLinkedList<double>* times = getSplitTimes();
    for (int32 i = 0; i < oldEvents.count(); ++i)
    {
        auto* old = static_cast<MEvent*>(oldEvents.at(i));
        if (!old->isInGroup()) continue;
        MVirtualGroupEvent* group = root->findVirtualGroupOf(old);
        if (!group) continue;

        // Another command of this cycle may have replaced a member of the same group. Its new
        // groups are then reused, which is how pieces of different events come to share a group.
        auto entry = std::find_if(batch.gGroupReplacements.begin(), batch.gGroupReplacements.end(),
                                  [group](const GroupReplacement& r) { return r.old == group; });
        bool found = true;
        if (entry == batch.gGroupReplacements.end())
        {
            found = false;
            group->retain();
            root->retain();
            batch.gGroupReplacements.push_back({root, group, {}});
            // push_back may have moved the entries, so the iterator is fetched anew. addRange
            // below works through it.
            entry = batch.gGroupReplacements.end() - 1;
            removedGroups.append(group);
            group->retain();
            batch.gReplacedGroups.push_back(group);
            if (times)
            {
                // The split times cut the timeline into one more range than there are times: 4 and
                // 7 give 0 to 4, 4 to 7 and 7 to kOpenEnd. This relies on the times being in
                // ascending order.
                double begin = 0.0;
                auto addRange = [&](double end)
                {
                    MVirtualGroupEvent* made = makeGroup(root, entry->made);
                    made->setFloat(kGroupBeginId, begin);
                    made->setFloat(kGroupEndId, end);
                    begin = end;
                };
                for (auto* n = times->getHead(); n; n = n->next)
                    addRange(n->value);
                addRange(kOpenEnd);
            }
        }

        for (int32 j = 0; j < newEvents.count(); ++j)
        {
            auto* piece = static_cast<MEvent*>(newEvents.at(j));
            // The first command to replace a member of this group has nothing to match against, so
            // each new event opens a group of its own. Later commands join these by overlap, and
            // finishBatch drops those that stay alone.
            if (!found && !times)
            {
                makeGroup(root, entry->made)->getGroup()->insertEvent(piece);
                continue;
            }
            const Span span = spanIn(node, piece);
            // The largest overlap wins and the earlier group keeps a tie. With ranges 0 to 4 and 4
            // to kOpenEnd, a piece from 4 to 10 overlaps the first by 0 and the second by 6, so it
            // joins the second.
            MVirtualGroupEvent* best = nullptr;
            double bestOverlap = 0.0;
            for (MVirtualGroupEvent* candidate : entry->made)
            {
                Span range;
                if (times)
                {
                    const double begin = rangeBound(candidate, kGroupBeginId);
                    const double end = rangeBound(candidate, kGroupEndId);
                    // The bounds are global seconds and the piece's span is in the node's domain,
                    // so they are converted before the two are compared.
                    range = {TTimeDomain::convert(TTimeDomain::secondsDomain, node->getDomain(), begin),
                             TTimeDomain::convert(TTimeDomain::secondsDomain, node->getDomain(), end)};
                }
                else
                {
                    // Without split times the first member stands for the whole group's place in
                    // time.
                    MEvent* first = candidate->getGroup() ? candidate->getGroup()->eventAt(0) : nullptr;
                    if (!first) continue;
                    range = spanIn(node, first);
                }
                const double overlap = overlapOf(span, range);
                if (overlap > bestOverlap)
                {
                    best = candidate;
                    bestOverlap = overlap;
                }
            }
            if (!best && !times) best = makeGroup(root, entry->made);
            if (best) best->getGroup()->insertEvent(piece);
        }
    }
}

// References move along with the groups: a group given to the root takes the one in heldGroups
// with it, and a group taken from the root brings its own back.
void MReplaceCommand::moveGroups(MRoot* root, bool forward)
{
    auto give = [&](MVirtualGroupEvent* group)
    {
        auto held = std::find(heldGroups.begin(), heldGroups.end(), group);
        // A group not held is already in the root, as a replaced group is when its command is
        // undone before the batch is finished. One the root refuses stays held, and the destructor
        // releases it.
        if (held != heldGroups.end() && root->addVirtualGroup(group)) heldGroups.erase(held);
        announceGroupMembers(group);
    };
    auto take = [&](MVirtualGroupEvent* group)
    {
        if (root->removeVirtualGroup(group)) heldGroups.push_back(group);
        announceGroupMembers(group);
    };
    for (int32 i = 0; i < createdGroups.count(); ++i)
    {
        auto* group = static_cast<MVirtualGroupEvent*>(createdGroups.at(i));
        forward ? give(group) : take(group);
    }
    for (int32 i = 0; i < removedGroups.count(); ++i)
    {
        auto* group = static_cast<MVirtualGroupEvent*>(removedGroups.at(i));
        forward ? take(group) : give(group);
    }
}

// An event that cannot be removed or inserted is skipped and the others still go through. True
// therefore means that write access was given, not that each event moved.
bool MReplaceCommand::exchange(const CmLinkedList& leaving, const CmLinkedList& entering)
{
    const bool owns = (flags & kCommandOwnsObjects) != 0;
    ReplaceWriteAccess access(node);
    if (!access.accessor) return false;
    // Read before anything changes, so that a bit set earlier by someone else survives the
    // clearing at the end.
    const bool before = (node->getFlags() & MDataNode::kChangeStructure) != 0;
    for (int32 i = 0; i < leaving.count(); ++i)
    {
        auto* event = static_cast<MEvent*>(leaving.at(i));
        // The node gives its reference back: the command keeps the event with it.
        event->retain();
        if (!access.accessor->remove(event))
        {
            event->releaseRef();
            continue;
        }
        markEventTreeChanged(event);
        // Without ownership the extra reference only kept the event alive through the removal and
        // the change mark.
        if (!owns) event->releaseRef();
    }
    for (int32 i = 0; i < entering.count(); ++i)
    {
        auto* event = static_cast<MEvent*>(entering.at(i));
        // The node takes the command's reference, or one of its own.
        if (!owns) event->retain();
        if (!access.accessor->insert(event))
        {
            if (!owns) event->releaseRef();
            continue;
        }
        markEventTreeChanged(event);
    }
    if (!before && !structural) node->clearFlags(MDataNode::kChangeStructure);
    return true;
}

// Groups are settled before the exchange, while the old events are still in the node. Contexts of
// the old events are invalidated before these leave, and the new events are refreshed once they
// are in.
void MReplaceCommand::doIt()
{
    replaceBatch().gReplaceBatch.push_back(this);
    MRoot* root = node ? node->getRoot() : nullptr;
    if (root)
    {
        // Only the first run sorts pieces into groups. A redo brings back the groups recorded
        // then, so they keep their identity over any number of undos.
        if (state == kCommandNew)
            regroup(root);
        else
            moveGroups(root, true);
    }
    const bool active = activeRoot(root) != nullptr;
    if (active)
        for (int32 i = 0; i < oldEvents.count(); ++i)
            static_cast<MEvent*>(oldEvents.at(i))->invalidateContexts();
    if (exchange(oldEvents, newEvents)) newInNode = true;
    if (active)
        for (int32 i = 0; i < newEvents.count(); ++i)
            static_cast<MEvent*>(newEvents.at(i))->refreshContent();
}

// Mirrors doIt with the two lists exchanged. It enters the command in the batch as well, so that
// findReplacement can answer for an undone command.
void MReplaceCommand::undoIt()
{
    replaceBatch().gReplaceBatch.push_back(this);
    MRoot* root = node ? node->getRoot() : nullptr;
    if (root) moveGroups(root, false);
    const bool active = activeRoot(root) != nullptr;
    if (active)
        for (int32 i = 0; i < newEvents.count(); ++i)
            static_cast<MEvent*>(newEvents.at(i))->invalidateContexts();
    if (exchange(newEvents, oldEvents)) newInNode = false;
    if (active)
        for (int32 i = 0; i < oldEvents.count(); ++i)
            static_cast<MEvent*>(oldEvents.at(i))->refreshContent();
}

// Works in three steps: drop the new groups that are too small, take the replaced groups from
// their roots, then release the batch's own references. These come last because the earlier steps
// still use the groups and roots.
void MReplaceCommand::finishBatch()
{
    ReplaceBatch& batch = replaceBatch();
    // Taken out first: releasing may destroy commands, which edit the batch.
    std::vector<MReplaceCommand*> commands;
    commands.swap(batch.gReplaceBatch);
    std::vector<GroupReplacement> replacements;
    replacements.swap(batch.gGroupReplacements);
    std::vector<MVirtualGroupEvent*> replaced;
    replaced.swap(batch.gReplacedGroups);

    for (GroupReplacement& replacement : replacements)
    {
        for (MVirtualGroupEvent* made : replacement.made)
        {
            // The bounds only served the matching in regroup and are not kept on groups that stay.
            made->removeAttribute(kGroupBeginId);
            made->removeAttribute(kGroupEndId);
            if (made->getGroup() && made->getGroup()->count() >= 2) continue;
            // The reference of whoever holds it now (the root, or an undone
            // command) goes with it.
            if (replacement.root->removeVirtualGroup(made))
            {
                made->releaseRef();
            }
            // The command that made the group must forget it, or a later undo or redo would reach
            // for a dropped group. If that command was undone within the cycle, it holds the group
            // itself and gives up that reference too.
            for (MReplaceCommand* command : commands)
            {
                if (!listHolds(command->createdGroups, made)) continue;
                command->createdGroups.remove(made);
                auto held = std::find(command->heldGroups.begin(), command->heldGroups.end(), made);
                if (held != command->heldGroups.end())
                {
                    command->heldGroups.erase(held);
                    made->releaseRef();
                }
                break;
            }
        }
    }

    for (MVirtualGroupEvent* group : replaced)
    {
        // Only for a command that stands done: an undone one has given the
        // group back already, and without a command nobody would hold it.
        auto owner = std::find_if(commands.begin(), commands.end(),
                                  [group](MReplaceCommand* command)
                                  { return listHolds(command->removedGroups, group); });
        if (owner == commands.end() || (*owner)->getState() != kCommandDone) continue;
        auto entry = std::find_if(replacements.begin(), replacements.end(),
                                  [group](const GroupReplacement& r) { return r.old == group; });
        // The root's reference passes to the command, which returns it with the group on undo or
        // releases it when destroyed.
        if (entry != replacements.end() && entry->root->removeVirtualGroup(group))
        {
            (*owner)->heldGroups.push_back(group);
            announceGroupMembers(group);
        }
    }

    // Undoes the retains made in regroup and makeGroup. A replaced group was retained once for
    // each of its two lists, so it is released in both loops.
    for (MVirtualGroupEvent* group : replaced)
        group->releaseRef();
    for (GroupReplacement& replacement : replacements)
    {
        for (MVirtualGroupEvent* made : replacement.made)
            made->releaseRef();
        replacement.old->releaseRef();
        replacement.root->releaseRef();
    }
}

// Answers for one step only: if a new event was itself replaced by a later command, the caller has
// to ask again with that event. With a null `out` it merely tells whether the event is known.
bool MReplaceCommand::findReplacement(MEvent* event, CmContainer* out)
{
    bool matched = false;
    const std::vector<MReplaceCommand*>& commands = replaceBatch().gReplaceBatch;
    for (auto it = commands.begin(); it != commands.end(); ++it)
    {
        MReplaceCommand* command = *it;
        // A command that ran twice answers once.
        if (std::find(commands.begin(), it, command) != it) continue;
        // The state decides the direction. If A was split into B and C, a done command answers A
        // with B and C, and an undone one answers B or C with A.
        const bool done = command->getState() == kCommandDone;
        const CmLinkedList& known = done ? command->oldEvents : command->newEvents;
        if (!listHolds(known, event)) continue;
        matched = true;
        const CmLinkedList& answer = done ? command->newEvents : command->oldEvents;
        for (int32 i = 0; out && i < answer.count(); ++i)
            out->add(answer.at(i));
    }
    return matched;
}

// ---------------------------------------------------------------------------
// MSplitCommand

MSplitCommand::MSplitCommand(MDataNode* node, MEvent* oldEvent, MEvent* newEvent1, MEvent* newEvent2)
    : MReplaceCommand(node, oldEvent, newEvent1)
{
    structural = false;
    if (newEvent2) addNewEvent(newEvent2);
}

MSplitCommand::MSplitCommand(MEvent* event, MContext* context, double time)
    : MReplaceCommand(context ? context->getContentNode() : nullptr, event, nullptr),
      context(context ? new MContext(*context) : nullptr)
{
    // The context is copied so that the first run still sees the times as they were when the
    // command was made, whatever the caller does with its own. The destructor releases this copy,
    // so the copy constructor must make another.
    structural = false;
    splitTimes.add(time);
}

MSplitCommand::MSplitCommand(const MSplitCommand& other)
    : MReplaceCommand(other), context(other.context ? new MContext(*other.context) : nullptr),
      splitTimes(other.splitTimes)
{
}

MSplitCommand::~MSplitCommand()
{
    if (context) context->releaseRef();
}

// Has an effect only before the first run, when the pieces are made. With 4 and 9 in the list,
// adding 7 gives 4, 7, 9, and adding 4 again changes nothing. Both makePieces and regroup count on
// this order.
void MSplitCommand::addSplitTime(double time)
{
    std::vector<double> times;
    for (auto* n = splitTimes.getHead(); n; n = n->next)
        times.push_back(n->value);
    auto place = std::lower_bound(times.begin(), times.end(), time);
    if (place != times.end() && *place == time) return;
    times.insert(place, time);
    splitTimes.removeAll();
    for (double t : times)
        splitTimes.add(t);
}

// Splits from left to right, cutting the remaining right piece each time. An event from 0 to 10
// with times 4 and 7 becomes 0 to 4 and 4 to 10, then the second part becomes 4 to 7 and 7 to 10.
// Three pieces are kept and the intermediate 4 to 10 is released.
bool MSplitCommand::makePieces()
{
    auto* event = static_cast<MEvent*>(oldEvents.at(0));
    const int32 count = splitTimes.count();
    // Selection is handed on only for a single split, and then to the right piece.
    const bool keep = event && event->isSelected() && count == 1;
    MEvent* current = event;
    bool ok = event != nullptr;
    int32 index = 0;
    for (auto* n = splitTimes.getHead(); ok && n; n = n->next, ++index)
    {
        const double time = n->value;
        const bool last = index == count - 1;
        MEvent* left = nullptr;
        MEvent* right = nullptr;
        if (!current->splitAt(context, time, left, right))
        {
            left = right = nullptr;
            // A grouped event outside the one split time goes to the new
            // group as a copy that shares its content.
            if (count == 1 && current->isInGroup() &&
                (time < context->getEventStart(current) || time > context->getEventEnd(current)))
                left = current->duplicate(2);
        }
        // A piece made by the previous split is done with once split or copied.
        if (current != event) current->releaseRef();
        current = nullptr;
        if (!left && !right)
        {
            ok = false;
            break;
        }
        if (left) addNewEvent(left);
        if (last)
        {
            // A copy of an event outside the split time arrives as `left` alone, so at the last
            // time a missing right piece is no failure. Before the last time it is one, since
            // nothing remains to be split.
            if (right)
            {
                addNewEvent(right);
                if (keep) right->setSelected(true);
            }
        }
        else if (right)
        {
            current = right;
        }
        else
        {
            ok = false;
        }
    }
    if (ok) return true;

    // A later split can fail after earlier ones succeeded, so the pieces collected so far are
    // released here. Emptying the list keeps the destructor from releasing them again.
    clearFlags(kCommandUndoable);
    for (int32 i = 0; i < newEvents.count(); ++i)
        newEvents.at(i)->releaseRef();
    newEvents.removeAll();
    clearFlags(kCommandOwnsObjects);
    return false;
}

void MSplitCommand::doIt()
{
    // Pieces are made once; a redo puts the same ones back. On failure the run ends before the
    // command enters the batch, so node and groups stay as they were.
    if (state == kCommandNew && context && !splitTimes.isEmpty() && !makePieces()) return;
    MReplaceCommand::doIt();
}
