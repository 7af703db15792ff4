/*
 * Inserts events into data nodes and removes them, in a way that can be undone. Both commands are
 * mirror images built on one holder, which tracks whether the command or the node has the event's
 * reference as it moves in and out of the document. Changes to a node are made under write access,
 * and the event's content is refreshed after an insertion and its contexts invalidated before a
 * removal, if the root is active. Loading this code also installs a hook that sends child
 * insertions through the action history.
 */
#include "model/commands/minsertcommand.h"

#include "base/containers/cmcontainer.h"
#include "model/access/maccessor.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"

namespace
{

MRoot* activeRootOf(MDataNode* node)
{
    MRoot* root = node ? node->getRoot() : nullptr;
    return root && root->isActive() ? root : nullptr;
}

// Releases the accessor on every path.
struct WriteAccess
{
    // A null node gives a null accessor, just like refused access, so callers need only the one
    // test.
    explicit WriteAccess(MDataNode* node) : accessor(node ? node->createAccessor(MAccessor::kWrite) : nullptr) {}
    ~WriteAccess()
    {
        if (accessor) accessor->releaseRef();
    }
    WriteAccess(const WriteAccess&) = delete;
    WriteAccess& operator=(const WriteAccess&) = delete;

    MAccessor* accessor;
};

void addTo(CmContainer* nodes, CmContainer* events, MDataNode* node, MEvent* event)
{
    if (nodes && node) nodes->add(node);
    if (events && event) events->add(event);
}

// Events inserted by command from a container event go through the history.
bool insertChild(MDataNode* node, MEvent* child, CmObject* /*document*/, MRoot* root)
{
    auto* command = new MInsertCommand(child, node);
    const bool recorded = MCommand::execute(command, nullptr, root);
    // Drops the creator's reference; from here on the command lives only as long as the action
    // that wraps it.
    command->releaseRef();
    return recorded;
}

// The variable exists only so that its initialiser installs the hook during static initialisation.
const bool gInserterInstalled = [] {
    MEvent::setChildInserter(&insertChild);
    return true;
}();

} // namespace

// ---------------------------------------------------------------------------
// MHeldEvent

MHeldEvent::MHeldEvent(const MHeldEvent& other) : event(other.event), held(other.held)
{
    // A copy that holds the event needs its own reference, since each holder releases one on
    // destruction.
    if (held) event->retain();
}

MHeldEvent::~MHeldEvent()
{
    if (held) event->releaseRef();
}

bool MHeldEvent::putInto(MAccessor& accessor)
{
    return put([&accessor](MEvent* inserted) { return accessor.insert(inserted); });
}

bool MHeldEvent::put(const std::function<bool(MEvent*)>& insert)
{
    if (!event) return false;
    // The node takes over one reference on insertion. A held event passes on the one already here;
    // otherwise one is added for the node, and given back if the insertion fails.
    if (!held) event->retain();
    if (!insert(event))
    {
        if (!held) event->releaseRef();
        return false;
    }
    held = false;
    return true;
}

bool MHeldEvent::takeFrom(MAccessor& accessor, bool keep)
{
    if (!event) return false;
    // The node gives its reference back on removal: this one carries the
    // event through it.
    event->retain();
    if (!accessor.remove(event))
    {
        event->releaseRef();
        return false;
    }
    // With the node as sole owner the count goes from 1 to 2 by the retain and back to 1 by the
    // removal, and that last one is kept here. If the event was already held, the extra reference
    // is released, so a holder never has two.
    if (keep && !held)
        held = true;
    else
        event->releaseRef();
    return true;
}

// ---------------------------------------------------------------------------
// MInsertCommand

MInsertCommand::MInsertCommand(MEvent* event, MDataNode* node) : event(event, true), node(node) {}

MInsertCommand::~MInsertCommand()
{
    // This body runs before the destructor of the event member, which releases whatever is still
    // held.
    if (!(flags & kCommandOwnsObjects)) event.forget();
}

void MInsertCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    addTo(nodes, events, node, event.get());
}

void MInsertCommand::doIt()
{
    MEvent* target = event.get();
    if (flags & kUniqueName)
    {
        // Cleared at the first run, so a redo brings the event back under the name it already got.
        clearFlags(kUniqueName);
        if (MRoot* root = node ? node->getRoot() : nullptr; root && target) root->makeNameUnique(target);
    }
    if (!(flags & kCommandOwnsObjects)) event.forget();
    {
        // The inner block ends the write access before the content is refreshed below.
        WriteAccess access(node);
        if (!access.accessor || !target || !event.putInto(*access.accessor))
        {
            // Without this flag the Execute handler does not mark the action undoable.
            clearFlags(kCommandUndoable);
            return;
        }
        markEventTreeChanged(target);
    }
    if (!(flags & kNoAttach) && activeRootOf(node)) target->refreshContent();
}

void MInsertCommand::undoIt()
{
    MEvent* target = event.get();
    if (!target) return;
    // Done while the event is still in the node and before write access is requested.
    if (!(flags & kNoAttach) && activeRootOf(node)) target->invalidateContexts();
    WriteAccess access(node);
    if (!access.accessor) return;
    if (!event.takeFrom(*access.accessor, (flags & kCommandOwnsObjects) != 0)) return;
    markEventTreeChanged(target);
}

// ---------------------------------------------------------------------------
// MRemoveCommand

MRemoveCommand::MRemoveCommand(MEvent* event, MDataNode* node) : event(event, false), node(node) {}

void MRemoveCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    addTo(nodes, events, node, event.get());
}

void MRemoveCommand::doIt()
{
    MEvent* target = event.get();
    if (!target)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    if (!(flags & kNoAttach) && activeRootOf(node)) target->invalidateContexts();
    WriteAccess access(node);
    if (!access.accessor)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    if (!event.takeFrom(*access.accessor, (flags & kCommandOwnsObjects) != 0))
    {
        // Not in the node: nothing to own, nothing to undo.
        clearFlags(kCommandOwnsObjects | kCommandUndoable);
        return;
    }
    markEventTreeChanged(target);
}

void MRemoveCommand::undoIt()
{
    MEvent* target = event.get();
    if (!target) return;
    {
        WriteAccess access(node);
        // Hands the reference kept by doIt back to the node, so the command no longer holds the
        // event once the removal is undone.
        if (!access.accessor || !event.putInto(*access.accessor)) return;
        markEventTreeChanged(target);
    }
    if (!(flags & kNoAttach) && activeRootOf(node)) target->refreshContent();
}
