/*
 * Runs actions, records them on undo and redo stacks, and keeps the Edit menu and dependents
 * informed of each step. An action enters through perform or addAction and ends in the open group
 * or on a GActionProcessor's undo stack; undo and redo then carry it, with its reference, between
 * the two stacks. The filtered and combined processors keep no actions of their own: one works
 * directly on its base's stacks, the other remembers only the order in which its members reported
 * changes through update. The current history, the undo limit and the open group are process-wide
 * variables without locks, so the code depends on a single thread.
 */
#include "base/actions/gactionprocessor.h"

#include "base/controller/fguihost.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/fseam.h"

CM_IMPLEMENT_CLASS(GActionProcessorBase, CmObject, 1);
CM_IMPLEMENT_CLASS(GActionProcessor, GActionProcessorBase, 1);
CM_IMPLEMENT_ABSTRACT_CLASS(GFilteredActionProcessor, GActionProcessorBase, 1);
CM_IMPLEMENT_CLASS(GCombinedActionProcessor, GActionProcessorBase, 1);

namespace
{

// Process-wide, GUI thread only.
GActionProcessorBase* gCurrent = nullptr;
// Getter and setter are installed and cleared together by setHistoryOwner, so testing one of them
// is enough before calling the other.
GActionProcessorBase::HistoryGetter gHistoryGetter = nullptr;
GActionProcessorBase::HistorySetter gHistorySetter = nullptr;
void* gHistoryOwner = nullptr;
GActionProcessor* gGlobal = nullptr;
// One limit for all histories; a negative value means unlimited, and addAction reads it afresh at
// each recording.
int32 gUndoLimit = -1;
// Holds the reference taken in openGroup until closeGroup gives it to its caller.
GAction* gGroup = nullptr;
// Not a reference, which is why the processor's destructor has to clear it.
GActionProcessorBase* gGroupDestination = nullptr;
GActionProcessor::HistoryDialog gHistoryDialog = nullptr;

// Accepts null, so update can pass its sender without a check of its own.
bool isProcessor(CmObject* object)
{
    return object && object->isA("GActionProcessorBase");
}

} // namespace

// ---------------------------------------------------------------------------
// GActionProcessorBase

GActionProcessorBase::GActionProcessorBase(const GActionProcessorBase& other)
    : CmObject(other), flags(other.flags), lockCount(other.lockCount)
{
}

GActionProcessorBase::~GActionProcessorBase()
{
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
    // The current processor is not held by a reference, so the pointer must be dropped here.
    // Afterwards getCurrentHistory falls back to the global history, and the menus have to be
    // rebuilt for it.
    if (gCurrent == this)
    {
        gCurrent = nullptr;
        postUpdateEditMenus();
    }
    // The owner's document history must not outlive the processor.
    if (gHistoryGetter && gHistoryGetter(gHistoryOwner) == this) gHistorySetter(gHistoryOwner, nullptr);
    if (gGroupDestination == this) gGroupDestination = nullptr;
}

// The action runs before it is offered for recording, so addAction sees it in its executed state.
// A false result means only that it was not kept: except for a null action, it has already been
// executed.
bool GActionProcessorBase::perform(GAction* action)
{
    if (!action) return false;
    // The action may lose its last other reference while it runs.
    action->retain();
    action->execute();
    const bool kept = addAction(action);
    action->releaseRef();
    return kept;
}

// A plain base processor therefore executes actions through perform and forgets them.
bool GActionProcessorBase::addAction(GAction* /*action*/)
{
    return false;
}

bool GActionProcessorBase::undo()
{
    return false;
}

bool GActionProcessorBase::redo()
{
    return false;
}

void GActionProcessorBase::clear() {}

bool GActionProcessorBase::removeActionsOf(CmObject* /*executor*/)
{
    return false;
}

bool GActionProcessorBase::removeAction(GAction* /*action*/)
{
    return false;
}

GAction* GActionProcessorBase::findAction(GActionIdentifier& /*identifier*/) const
{
    return nullptr;
}

GAction* GActionProcessorBase::findTopLevelAction(GActionIdentifier& /*identifier*/) const
{
    return nullptr;
}

GAction* GActionProcessorBase::getUndoAction() const
{
    return nullptr;
}

GAction* GActionProcessorBase::getRedoAction() const
{
    return nullptr;
}

// The menus are touched only when the count leaves or reaches zero. Lock, lock, unlock, unlock
// gives counts 1, 2, 1, 0, and an update is posted at the first and the last call.
void GActionProcessorBase::setLocked(bool state)
{
    if (state)
    {
        if (++lockCount == 1) postUpdateEditMenus();
        return;
    }
    // Unbalanced unlocks would leave the count negative, and the next lock
    // would then not lock.
    if (lockCount <= 0) return;
    if (--lockCount == 0) postUpdateEditMenus();
}

bool GActionProcessorBase::isLocked() const
{
    return lockCount > 0;
}

void GActionProcessorBase::enableMenuUpdates(bool on, bool notify)
{
    if (on == hasMenuUpdates()) return;
    if (!on)
    {
        flags &= ~kMenuUpdates;
        return;
    }
    // The bit is set before anyone is told, so a dependent that asks hasMenuUpdates during the
    // notice already sees the new state. The notice goes out even when `notify` is false; that
    // argument governs only the menu message.
    flags |= kMenuUpdates;
    if (notify) postUpdateEditMenus();
    changed(kChangeRemoved);
}

void GActionProcessorBase::postUpdateEditMenus()
{
    // The messenger first: at exit it is gone before the controller is asked.
    FMessenger* messenger = FMessenger::instance();
    if (!messenger) return;
    CmObject* application = FGuiHost::application();
    if (!application) return;
    // The message is allocated only here, after both early returns, so nothing is created when
    // there is nobody to receive it.
    messenger->postMessage(application, new FMessage(kUpdateEditMenus), true);
}

void GActionProcessorBase::deliverPendingEditMenuUpdate()
{
    FMessenger* messenger = FMessenger::instance();
    if (!messenger) return;
    CmObject* application = FGuiHost::application();
    if (!application) return;
    // The same message serves as the pattern for the queue search and as the message sent.
    FMessage update(kUpdateEditMenus);
    // Cancelling comes first, so the queued update does not rebuild the menu a second time later.
    // When nothing was queued the menu is already up to date and nothing is sent.
    if (messenger->cancelMessages(application, &update)) messenger->sendMessage(application, &update);
}

QUIVRA_SEAM(gActionProcessorBaseSetHistoryOwnerSeam, "GActionProcessorBase::setHistoryOwner", "frame_gui");

void GActionProcessorBase::setHistoryOwner(HistoryGetter getter, HistorySetter setter, void* owner)
{
    // Either function missing counts as uninstalling, which keeps the pair complete or absent.
    if (!getter || !setter)
    {
        // If A installs, then B installs, and A uninstalls afterwards, A no longer matches the
        // stored owner and B stays in place.
        if (owner != gHistoryOwner) return;
        gHistoryGetter = nullptr;
        gHistorySetter = nullptr;
        gHistoryOwner = nullptr;
        gActionProcessorBaseSetHistoryOwnerSeam.setInstalled(false);
        return;
    }
    gHistoryGetter = getter;
    gHistorySetter = setter;
    gHistoryOwner = owner;
    gActionProcessorBaseSetHistoryOwnerSeam.setInstalled(true);
}

// With an owner installed its answer is returned as it is, null included; the fallback to the
// global history applies only without one.
GActionProcessorBase* GActionProcessorBase::getCurrentHistory()
{
    if (gHistoryGetter) return gHistoryGetter(gHistoryOwner);
    return gCurrent ? gCurrent : &GActionProcessor::getDefault();
}

// While an owner is installed gCurrent keeps its old value, and updating the menus is left to the
// owner. Without one, setting the same processor again posts nothing.
void GActionProcessorBase::setCurrentHistory(GActionProcessorBase* processor)
{
    if (gHistorySetter)
    {
        gHistorySetter(gHistoryOwner, processor);
        return;
    }
    if (processor == gCurrent) return;
    gCurrent = processor;
    postUpdateEditMenus();
}

bool GActionProcessorBase::openGroup(GAction* group)
{
    // Groups do not nest. A refused call takes no reference, so the caller must not close a group
    // it failed to open.
    if (!group || gGroup) return false;
    group->retain();
    gGroup = group;
    gGroupDestination = nullptr;
    return true;
}

GAction* GActionProcessorBase::closeGroup(GActionProcessorBase** destination)
{
    GAction* group = gGroup;
    // The destination is read before the variables are reset. Without an open group the caller
    // gets null for both the group and the destination.
    if (destination) *destination = group ? gGroupDestination : nullptr;
    gGroup = nullptr;
    gGroupDestination = nullptr;
    return group;
}

GAction* GActionProcessorBase::getOpenGroup()
{
    return gGroup;
}

GActionProcessorBase* GActionProcessorBase::getGroupDestination()
{
    return gGroupDestination;
}

void GActionProcessorBase::noteGroupDestination(GActionProcessorBase* processor)
{
    // Only while a group is open: a destination noted outside one would send
    // the next macro's group to a processor it never recorded in.
    if (gGroup && !gGroupDestination) gGroupDestination = processor;
}

// ---------------------------------------------------------------------------
// GActionProcessor

GActionProcessor::GActionProcessor() : clock(&FGuiHost::getSystemTime)
{
    // With this setting unlink releases the stack's reference, while pop hands it to the caller.
    // Pushing takes none, so whoever pushes must already hold a reference to give away.
    undoStack.ownership = 1;
    redoStack.ownership = 1;
}

GActionProcessor::GActionProcessor(const GActionProcessor& other)
    : GActionProcessorBase(other), clock(other.clock), lastRecorded(other.lastRecorded)
{
    // The copy shares the action objects with the original; only the stacks are separate. The
    // setting has to be repeated because the stacks are filled here and not copied.
    undoStack.ownership = 1;
    redoStack.ownership = 1;
    // Built from the bottom up, so the copy's tops are the original's.
    for (const CmStack* from : {&other.undoStack, &other.redoStack})
    {
        CmStack& to = from == &other.undoStack ? undoStack : redoStack;
        // Index 0 is the top, so a stack of three is read at 2, 1, 0.
        for (int32 i = from->count() - 1; i >= 0; --i)
        {
            CmObject* action = from->at(i);
            action->retain();
            to.push(action);
        }
    }
}

GActionProcessor::~GActionProcessor()
{
    emptyStack(redoStack);
    emptyStack(undoStack);
}

// An action is off the stack before its reference is released, so code that runs in its destructor
// finds a stack without it. The stack is asked anew each round, so entries removed in the meantime
// do not upset the loop.
void GActionProcessor::emptyStack(CmStack& stack)
{
    // One at a time: an action's destruction may reach back into the history.
    while (CmObject* action = stack.pop())
        action->releaseRef();
}

void GActionProcessor::setClock(Clock newClock)
{
    // The pointer is never null, which lets addAction call it without a check.
    clock = newClock ? newClock : &FGuiHost::getSystemTime;
}

bool GActionProcessor::addAction(GAction* action)
{
    // Returns before anything is touched, so an action that cannot be undone leaves the redo stack
    // as it was.
    if (!action || !action->isUndoable()) return false;
    // This one reference goes with the action into the group or onto the stack; it is released
    // below when the action is united with the previous one or the limit is 0.
    action->retain();

    // Inside a group nothing else happens: no uniting, no limit, no cleared redo stack and no
    // notice. Those steps apply when the finished group is itself recorded.
    if (GAction* group = getOpenGroup())
    {
        group->addSubAction(action);
        noteGroupDestination(this);
        return true;
    }

    // Unsigned: across a wrap of the 32-bit clock the difference stays the
    // true distance, never a small number for actions far apart.
    const auto now = static_cast<uint32>(clock());
    GAction* previous = getUndoAction();
    // A distance of 799 still unites, 800 does not. Across a wrap, a last time of 4294967200 and a
    // present time of 100 give 196, so the actions count as close together. Actions with
    // sub-actions are never offered, and neither are those without an executor, since it is the
    // new action's executor that is asked.
    if (previous && static_cast<uint32>(now - lastRecorded) <= kUniteWindow && action->getExecutor() &&
        action->countSubActions() == 0)
    {
        FMessage unite(GAction::kUniteActions);
        unite.setObject(GAction::kActionKey, action, 0);
        unite.setObject(GAction::kPrevActionKey, previous, 0);
        // A true answer means the executor has taken the new action into the previous one, so it
        // is not pushed and one undo covers both.
        if (action->getExecutor()->notify(unite))
        {
            // The window moves along with each united action: recordings at 0, 700 and 1400 can
            // all become one step, although the last is 1400 after the first.
            lastRecorded = now;
            action->releaseRef();
            return true;
        }
    }
    lastRecorded = now;
    // Undone actions belong to a state that the new action has just replaced, so they can no
    // longer be redone.
    emptyStack(redoStack);

    bool kept = true;
    const int32 limit = getUndoLimit();
    if (limit >= 0)
    {
        // Room is made before the push. With a limit of 3 and three actions, the oldest goes and
        // the push brings the count back to 3. With a limit of 0 the count test always holds, so
        // the test for an empty stack is what ends the loop.
        while (!undoStack.isEmpty() && undoStack.count() >= limit)
            if (CmObject* oldest = undoStack.removeBottom()) oldest->releaseRef();
        kept = limit > 0;
    }
    if (kept)
        undoStack.push(action);
    else
        action->releaseRef();

    if (hasMenuUpdates()) postUpdateEditMenus();
    // Sent whether or not the menu bit is set, because GCombinedActionProcessor builds its undo
    // order from these notices.
    changed(kChangeRecorded);
    return kept;
}

bool GActionProcessor::undo()
{
    if (isLocked() || undoStack.isEmpty()) return false;
    // The stack's reference goes along with the action.
    auto* action = static_cast<GAction*>(undoStack.pop());
    // While it runs, the action is on neither stack. Dependents are told only after it has reached
    // the redo stack, so they read the final state.
    action->undo();
    redoStack.push(action);
    if (hasMenuUpdates()) postUpdateEditMenus();
    changed(kChangeUndone);
    return true;
}

// The mirror of undo. It pushes directly instead of calling addAction, which would empty the redo
// stack and cut off the remaining redo steps.
bool GActionProcessor::redo()
{
    if (isLocked() || redoStack.isEmpty()) return false;
    auto* action = static_cast<GAction*>(redoStack.pop());
    action->redo();
    undoStack.push(action);
    if (hasMenuUpdates()) postUpdateEditMenus();
    changed(kChangeRedone);
    return true;
}

// The time of the last recording can stay, since uniting also needs an action on the undo stack.
void GActionProcessor::clear()
{
    emptyStack(redoStack);
    emptyStack(undoStack);
    changed(kChangeCleared);
}

bool GActionProcessor::removeActionsOf(CmObject* executor)
{
    bool removed = false;
    for (CmStack* stack : {&undoStack, &redoStack})
    {
        // Matches are collected first because unlinking while walking by index would shift the
        // entries still to be visited.
        CmLinkedList matching;
        for (int32 i = 0; i < stack->count(); ++i)
            if (static_cast<GAction*>(stack->at(i))->usesExecutor(executor)) matching.append(stack->at(i));
        CmLinkedListIterator walk(&matching);
        // The unlink call stands to the left of the ||, so it runs for every match; the other way
        // round, the first success would skip the rest.
        while (!walk.done())
            removed = stack->unlink(walk.next()) || removed;
    }
    if (removed && hasMenuUpdates())
    {
        postUpdateEditMenus();
        changed(kChangeRemoved);
    }
    return true;
}

bool GActionProcessor::removeFromStack(CmStack& stack, GAction* action)
{
    for (int32 i = 0; i < stack.count(); ++i)
    {
        auto* element = static_cast<GAction*>(stack.at(i));
        if (element == action) return stack.unlink(element);
        if (!element->removeSubAction(action)) continue;
        // An element that has no executor once the sub-action is gone leaves the stack too, so it
        // does not remain as an undo step. The index is not used after the unlink, as the function
        // returns at once.
        if (!element->hasExecutor()) stack.unlink(element);
        return true;
    }
    return false;
}

bool GActionProcessor::removeAction(GAction* action)
{
    if (!action) return false;
    // The open group is searched first. It is on neither stack, so taking something out of it
    // changes nothing the menus show and no notice is sent.
    if (GAction* group = getOpenGroup())
        if (group->removeSubAction(action)) return true;
    if (!removeFromStack(undoStack, action) && !removeFromStack(redoStack, action)) return false;
    if (hasMenuUpdates())
    {
        postUpdateEditMenus();
        changed(kChangeRemoved);
    }
    return true;
}

// Searches the open group, then the undo and the redo stack from the top down, testing each
// recorded action before its descendants. The first match wins, and no reference is added for the
// caller.
GAction* GActionProcessor::findAction(GActionIdentifier& identifier) const
{
    if (GAction* group = getOpenGroup())
        if (GAction* found = group->findSubAction(identifier)) return found;
    for (const CmStack* stack : {&undoStack, &redoStack})
        for (int32 i = 0; i < stack->count(); ++i)
        {
            auto* element = static_cast<GAction*>(stack->at(i));
            if (identifier.matches(element)) return element;
            if (GAction* found = element->findSubAction(identifier)) return found;
        }
    return nullptr;
}

// The open group is left out, as it is not a recorded action yet. A match deep inside an element
// yields the element itself.
GAction* GActionProcessor::findTopLevelAction(GActionIdentifier& identifier) const
{
    for (const CmStack* stack : {&undoStack, &redoStack})
        for (int32 i = 0; i < stack->count(); ++i)
        {
            auto* element = static_cast<GAction*>(stack->at(i));
            if (identifier.matches(element) || element->findSubAction(identifier)) return element;
        }
    return nullptr;
}

// Null when nothing can be undone; addAction relies on this to skip uniting.
GAction* GActionProcessor::getUndoAction() const
{
    return static_cast<GAction*>(undoStack.top());
}

GAction* GActionProcessor::getRedoAction() const
{
    return static_cast<GAction*>(redoStack.top());
}

void GActionProcessor::showHistory()
{
    if (!gHistoryDialog || (undoStack.isEmpty() && redoStack.isEmpty())) return;
    // The dialog may outlive a release of the processor by its owner.
    retain();
    gHistoryDialog(*this);
    releaseRef();
}

QUIVRA_SEAM(gActionProcessorSetHistoryDialogSeam, "GActionProcessor::setHistoryDialog", "frame_gui");

void GActionProcessor::setHistoryDialog(HistoryDialog dialog)
{
    gActionProcessorSetHistoryDialogSeam.setInstalled(dialog != nullptr);
    gHistoryDialog = dialog;
}

GActionProcessor::HistoryDialog GActionProcessor::getHistoryDialog()
{
    return gHistoryDialog;
}

void GActionProcessor::setUndoLimit(int32 limit)
{
    // Negative values all become -1. Existing stacks are not trimmed here: with 20 actions and a
    // new limit of 5, all 20 stay until the next action is pushed, which leaves 5.
    gUndoLimit = limit < 0 ? -1 : limit;
}

int32 GActionProcessor::getUndoLimit()
{
    return gUndoLimit;
}

GActionProcessor& GActionProcessor::getDefault()
{
    // Kept to the end of the run: actions of the global history may be
    // released by other objects' destruction at exit.
    if (!gGlobal) gGlobal = new GActionProcessor;
    return *gGlobal;
}

// ---------------------------------------------------------------------------
// GFilteredActionProcessor

GFilteredActionProcessor::GFilteredActionProcessor(GActionProcessor* base, GActionIdentifier* filter)
    : base(base ? base : &GActionProcessor::getDefault()), filter(filter)
{
    // The parameter hides the member of the same name and may be null; the member never is, so the
    // other methods use it unchecked.
    this->base->retain();
    this->base->addDependent(this);
}

GFilteredActionProcessor::~GFilteredActionProcessor()
{
    // The base may be destroyed by the release, so the dependency has to be undone before it.
    base->removeDependent(this);
    base->releaseRef();
    delete filter;
}

GAction* GFilteredActionProcessor::firstAccepted(const CmStack& stack) const
{
    // Without a filter nothing is accepted, so undo and redo do nothing.
    if (!filter) return nullptr;
    for (int32 i = 0; i < stack.count(); ++i)
    {
        auto* action = static_cast<GAction*>(stack.at(i));
        if (filter->matches(action)) return action;
    }
    return nullptr;
}

// The filter is not asked: an action it rejects is still recorded in the base, but this view will
// not offer it for undo.
bool GFilteredActionProcessor::addAction(GAction* action)
{
    noteGroupDestination(base);
    const bool kept = base->addAction(action);
    postUpdateEditMenus();
    return kept;
}

// Suppose the undo stack reads C, B, A from the top and the filter accepts only B. Undo takes B
// out of the middle, leaves C and A in place, and puts B on top of the redo stack.
bool GFilteredActionProcessor::move(GAction* action, CmStack& from, CmStack& to, bool backwards)
{
    // Taken out without giving up the stack's reference, which `to` takes over.
    from.ownership = 0;
    from.unlink(action);
    // Restored at once, before the action runs, so anything that removes entries from the stack
    // during the undo releases them as usual.
    from.ownership = 1;
    if (backwards)
        action->undo();
    else
        action->redo();
    to.push(action);
    postUpdateEditMenus();
    const int32 code = backwards ? kChangeUndone : kChangeRedone;
    // The base's notice reaches us as well; the echo flag swallows it.
    echo = true;
    base->changed(code);
    // Cleared even if update has already done so; a flag left set would swallow the next genuine
    // change of the base.
    echo = false;
    changed(code);
    return true;
}

bool GFilteredActionProcessor::undo()
{
    if (isLocked()) return false;
    GAction* action = getUndoAction();
    return action && move(action, base->undoStack, base->redoStack, true);
}

bool GFilteredActionProcessor::redo()
{
    if (isLocked()) return false;
    GAction* action = getRedoAction();
    return action && move(action, base->redoStack, base->undoStack, false);
}

// Empties the whole base history, including actions the filter rejects. Removing and finding go to
// the base unfiltered as well.
void GFilteredActionProcessor::clear()
{
    base->clear();
}

bool GFilteredActionProcessor::removeActionsOf(CmObject* executor)
{
    return base->removeActionsOf(executor);
}

bool GFilteredActionProcessor::removeAction(GAction* action)
{
    return base->removeAction(action);
}

GAction* GFilteredActionProcessor::findAction(GActionIdentifier& identifier) const
{
    return base->findAction(identifier);
}

GAction* GFilteredActionProcessor::findTopLevelAction(GActionIdentifier& identifier) const
{
    return base->findTopLevelAction(identifier);
}

GAction* GFilteredActionProcessor::getUndoAction() const
{
    return firstAccepted(base->undoStack);
}

GAction* GFilteredActionProcessor::getRedoAction() const
{
    return firstAccepted(base->redoStack);
}

// The lock is kept in the base alone, so locking one view blocks the base and every other view on
// it.
void GFilteredActionProcessor::setLocked(bool state)
{
    base->setLocked(state);
}

bool GFilteredActionProcessor::isLocked() const
{
    return base->isLocked();
}

void GFilteredActionProcessor::enableMenuUpdates(bool on, bool notify)
{
    // The base goes first: when both bits were off, its notice arrives in update while this view's
    // bit is still clear and is dropped there. The next call then tells the dependents once; in
    // the reverse order they would hear it twice.
    base->enableMenuUpdates(on, notify);
    GActionProcessorBase::enableMenuUpdates(on, notify);
}

void GFilteredActionProcessor::update(CmObject* sender, int32 code)
{
    if (sender != base) return;
    if (echo)
    {
        echo = false;
        return;
    }
    if (code == -1 || !hasMenuUpdates()) return;
    postUpdateEditMenus();
    // The base's code is passed on unchanged, so a combined processor can follow a filtered view
    // just as it follows a plain history.
    changed(code);
}

// ---------------------------------------------------------------------------
// GCombinedActionProcessor

GCombinedActionProcessor::GCombinedActionProcessor()
{
    // addProcessor does not retain the member itself; the list holds the reference under this
    // setting.
    members.ownership = 2;
}

GCombinedActionProcessor::GCombinedActionProcessor(const GCombinedActionProcessor& other)
    : GActionProcessorBase(other), undoOrder(other.undoOrder), redoOrder(other.redoOrder),
      target(other.target)
{
    members.ownership = 2;
    // Going through addProcessor makes the copy a dependent of each member. Without that, its
    // copied orders would no longer follow the members' changes.
    for (int32 i = 0; i < other.members.count(); ++i)
        addProcessor(static_cast<GActionProcessorBase*>(other.members.at(i)));
}

GCombinedActionProcessor::~GCombinedActionProcessor()
{
    // Members are told to forget this processor while the list still holds them. The two orders
    // own no references, so emptying them releases nothing.
    for (int32 i = 0; i < members.count(); ++i)
        members.at(i)->removeDependent(this);
    undoOrder.removeAll();
    redoOrder.removeAll();
}

void GCombinedActionProcessor::addProcessor(GActionProcessorBase* processor)
{
    // A processor that contained itself would call itself without end in clear and the other
    // methods that loop over the members.
    if (!processor || processor == this) return;
    processor->addDependent(this);
    members.append(processor);
}

bool GCombinedActionProcessor::addAction(GAction* action)
{
    // With no target this notes nothing, and the global processor then notes itself as the
    // destination. Recordings of the target enter the undo order only if it has also been added as
    // a member.
    noteGroupDestination(target);
    if (target) return target->addAction(action);
    return GActionProcessor::getDefault().addAction(action);
}

// Only the member on top is asked; if it refuses, for instance because it is locked, no other is
// tried. The order is not changed here but in update, when the member reports the undo.
bool GCombinedActionProcessor::undo()
{
    auto* member = static_cast<GActionProcessorBase*>(undoOrder.top());
    return member && member->undo();
}

bool GCombinedActionProcessor::redo()
{
    auto* member = static_cast<GActionProcessorBase*>(redoOrder.top());
    return member && member->redo();
}

void GCombinedActionProcessor::clear()
{
    for (int32 i = 0; i < members.count(); ++i)
        static_cast<GActionProcessorBase*>(members.at(i))->clear();
    // Members that report the clearing have had their entries removed by update already; this also
    // covers those that send no notice.
    undoOrder.removeAll();
    redoOrder.removeAll();
}

bool GCombinedActionProcessor::removeActionsOf(CmObject* executor)
{
    bool removed = false;
    // Every member is asked, since the call stands before the ||. removeAction, by contrast, stops
    // at the first member that had the action.
    for (int32 i = 0; i < members.count(); ++i)
        removed = static_cast<GActionProcessorBase*>(members.at(i))->removeActionsOf(executor) || removed;
    return removed;
}

bool GCombinedActionProcessor::removeAction(GAction* action)
{
    for (int32 i = 0; i < members.count(); ++i)
        if (static_cast<GActionProcessorBase*>(members.at(i))->removeAction(action)) return true;
    return false;
}

GAction* GCombinedActionProcessor::findAction(GActionIdentifier& identifier) const
{
    // Members are searched in the order they were added, not by recording time, so the earlier
    // member wins when two hold a match.
    for (int32 i = 0; i < members.count(); ++i)
        if (GAction* found = static_cast<GActionProcessorBase*>(members.at(i))->findAction(identifier))
            return found;
    return nullptr;
}

GAction* GCombinedActionProcessor::findTopLevelAction(GActionIdentifier& identifier) const
{
    for (int32 i = 0; i < members.count(); ++i)
        if (GAction* found =
                static_cast<GActionProcessorBase*>(members.at(i))->findTopLevelAction(identifier))
            return found;
    return nullptr;
}

GAction* GCombinedActionProcessor::getUndoAction() const
{
    auto* member = static_cast<GActionProcessorBase*>(undoOrder.top());
    return member ? member->getUndoAction() : nullptr;
}

GAction* GCombinedActionProcessor::getRedoAction() const
{
    auto* member = static_cast<GActionProcessorBase*>(redoOrder.top());
    return member ? member->getRedoAction() : nullptr;
}

void GCombinedActionProcessor::setLocked(bool state)
{
    for (int32 i = 0; i < members.count(); ++i)
        static_cast<GActionProcessorBase*>(members.at(i))->setLocked(state);
}

bool GCombinedActionProcessor::isLocked() const
{
    // One locked member is enough, even if it was locked directly and not through this processor.
    for (int32 i = 0; i < members.count(); ++i)
        if (static_cast<GActionProcessorBase*>(members.at(i))->isLocked()) return true;
    return false;
}

void GCombinedActionProcessor::enableMenuUpdates(bool on, bool notify)
{
    // Reaches only the present members; one added later keeps its own setting.
    for (int32 i = 0; i < members.count(); ++i)
        static_cast<GActionProcessorBase*>(members.at(i))->enableMenuUpdates(on, notify);
    GActionProcessorBase::enableMenuUpdates(on, notify);
}

// Keeps one entry per reported recording. If A, B and A record, undoOrder holds three entries with
// A on top; an undo by A moves one A entry to redoOrder, and a new recording by B then empties
// redoOrder.
void GCombinedActionProcessor::update(CmObject* sender, int32 code)
{
    // Entries of both orders are later cast to processors without a check, so nothing else may get
    // in.
    if (!isProcessor(sender)) return;
    switch (code)
    {
    case kChangeRecorded:
        // A recording in one member ends redo for the combination as a whole, although the other
        // members keep their own redo stacks.
        redoOrder.removeAll();
        undoOrder.push(sender);
        postUpdateEditMenus();
        return;
    case kChangeUndone:
        redoOrder.push(sender);
        undoOrder.unlink(sender);
        break;
    case kChangeRedone:
        undoOrder.push(sender);
        redoOrder.unlink(sender);
        break;
    case kChangeCleared:
        // A member stands here once per recorded action and unlink takes out one entry at a time,
        // so it is repeated until none is left. Entries of other members keep their order.
        while (undoOrder.unlink(sender))
        {
        }
        while (redoOrder.unlink(sender))
        {
        }
        break;
    default:
        return;
    }
    if (hasMenuUpdates()) postUpdateEditMenus();
}
