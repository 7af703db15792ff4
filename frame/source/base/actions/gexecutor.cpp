/*
 * Turns action messages into operations on an executor and lets a macro run a list of executors as
 * one. Control comes in through the message handler or directly through run and revert; the
 * operation goes first and the resulting state is set after it. Attaching stores the executor in
 * its action under a key, where uniting and the macro's constructor find it again. A macro walks
 * its list forwards to execute and redo, backwards to undo, and execution settles its undoable
 * flag, which the handler then copies to the action.
 */
#include "base/actions/gexecutor.h"

#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"

#include <cstring>

CM_IMPLEMENT_ABSTRACT_CLASS(GExecutor, CmObject, 1);
CM_IMPLEMENT_CLASS(GMacroExecutor, GExecutor, 1);

// ---------------------------------------------------------------------------
// GExecutor

bool GExecutor::notify(FMessage& message)
{
    // Both 0 and -1 become false, so a caller that must tell "no description" from "not handled"
    // needs handleMessage.
    return handleMessage(message) > 0;
}

int32 GExecutor::handleMessage(FMessage& message)
{
    CmObject* actionObject = message.getObject(GAction::kActionKey);
    GAction* action =
        actionObject && actionObject->isA("GAction") ? static_cast<GAction*>(actionObject) : nullptr;

    if (message.isMessage(GAction::kExecute))
    {
        doExecute();
        // Read after doExecute, because a macro clears its own undoable flag there when it fails
        // or ends up empty. Without an action in the message the change still runs.
        if (action && isUndoable()) action->setUndoable(true);
        setState(kExecuted);
        return 1;
    }
    if (message.isMessage(GAction::kUndo))
    {
        doUndo();
        setState(kUndone);
        return 1;
    }
    if (message.isMessage(GAction::kRedo))
    {
        doRedo();
        setState(kExecuted);
        return 1;
    }
    if (message.isMessage(GAction::kUniteActions))
    {
        // The message reaches the newer executor, but the merge goes the other way: the previous
        // action's executor absorbs this one.
        CmObject* previousObject = message.getObject(GAction::kPrevActionKey);
        if (!previousObject || !previousObject->isA("GAction")) return 0;
        CmObject* previous = static_cast<GAction*>(previousObject)->getObject(GAction::kExecutorKey);
        // Exactly the same class: a subclass may carry state the other cannot take.
        if (!previous || previous == this || std::strcmp(previous->className(), className()) != 0) return 0;
        // The equal class names checked above are what makes this cast valid, since the parameter
        // is fetched as a plain CmObject.
        return static_cast<GExecutor*>(previous)->unite(this) ? 1 : 0;
    }
    if (message.isMessage(GAction::kGetDescription))
    {
        CmObject* text = message.getObject(GAction::kStringKey);
        if (!text || !text->isA("CmString")) return -1;
        return getDescription(*static_cast<CmString*>(text)) ? 1 : -1;
    }
    return 0;
}

bool GExecutor::getDescription(FString& /*text*/)
{
    return false;
}

bool GExecutor::isOrContains(const char* name) const
{
    return isA(name);
}

void GExecutor::doRedo()
{
    doExecute();
}

bool GExecutor::unite(GExecutor* /*other*/)
{
    return false;
}

void GExecutor::setState(int16 newState)
{
    state = newState;
}

void GExecutor::run()
{
    // For a macro this resets the listed executors too, through the virtual setState.
    setState(kNotExecuted);
    doExecute();
    setState(kExecuted);
}

bool GExecutor::revert()
{
    // Only an executed change can be taken back, so a second call in a row returns false and
    // undoes nothing.
    if (state != kExecuted) return false;
    doUndo();
    setState(kUndone);
    return true;
}

void GExecutor::attach(GAction* action, const char16* title)
{
    if (!action) return;
    // The action's parameter owns a reference, so one is added for it here and the caller keeps
    // its own.
    retain();
    action->setObject(GAction::kExecutorKey, this, true);
    action->setTitle(title);
    action->setExecutorPointer(this);
}

bool GExecutor::performWith(GAction* action, const char16* title, GActionProcessorBase* processor)
{
    if (!action || !processor) return false;
    attach(action, title);
    return processor->perform(action);
}

bool GExecutor::recordWith(GAction* action, const char16* title, GActionProcessorBase* processor)
{
    if (!action || !processor) return false;
    attach(action, title);
    // No execute message will come for a change already made, so the flag and the state that
    // handleMessage would set are set here, before the action is handed over.
    action->setUndoable(true);
    setState(kExecuted);
    return processor->addAction(action);
}

bool GExecutor::perform(const char16* title, GActionProcessorBase* processor)
{
    if (!processor) return false;
    auto* action = new GAction("Edit", "Command");
    const bool kept = performWith(action, title, processor);
    // Drops the reference held since creation, whether or not the processor accepted the action.
    action->releaseRef();
    return kept;
}

bool GExecutor::record(const char16* title, GActionProcessorBase* processor)
{
    if (!processor) return false;
    auto* action = new GAction("Edit", "Command");
    const bool kept = recordWith(action, title, processor);
    action->releaseRef();
    return kept;
}

// ---------------------------------------------------------------------------
// GMacroExecutor

GMacroExecutor::GMacroExecutor()
{
    flags = kUndoable;
    executors.ownership = 1;
}

GMacroExecutor::GMacroExecutor(GAction* action) : GMacroExecutor()
{
    CmObject* held = action ? action->getObject(GAction::kExecutorKey) : nullptr;
    if (!held || !held->isA("GExecutor")) return;
    auto* inner = static_cast<GExecutor*>(held);
    // An executor that has not run, or was undone, stays where it is, and the macro remains empty
    // in state 0.
    if (inner->getState() != kExecuted) return;
    state = kExecuted;
    setUndoable(inner->isUndoable());
    // Taken before the parameter is removed below, as that may give up the reference that keeps
    // the inner executor alive.
    inner->retain();
    executors.append(inner);
    const bool wasExecutor = action->getExecutor() == inner;
    action->removeParameter(GAction::kExecutorKey);
    retain();
    action->setObject(GAction::kExecutorKey, this, true);
    // Undo and redo must reach the whole macro, not only the inner executor.
    if (wasExecutor) action->setExecutorPointer(this);
}

// The list is copied but the executors are shared, so a state set through one copy shows in the
// other.
GMacroExecutor::GMacroExecutor(const GMacroExecutor& other) : GExecutor(other)
{
    executors.ownership = 1;
    for (int32 i = 0; i < other.executors.count(); ++i)
    {
        CmObject* executor = other.executors.at(i);
        executor->retain();
        executors.append(executor);
    }
}

bool GMacroExecutor::addExecutor(GExecutor* executor)
{
    return executor && executors.append(executor);
}

bool GMacroExecutor::executeAndAdd(GExecutor* executor)
{
    if (!executor) return false;
    // Before the macro has run, the executor is refused without being executed, and the reference
    // passed in is released.
    if (state != kExecuted)
    {
        executor->releaseRef();
        return false;
    }
    executor->doExecute();
    executor->setState(kExecuted);
    if (executor->isUndoable()) return executors.append(executor);
    executor->releaseRef();
    return false;
}

bool GMacroExecutor::removeExecutor(GExecutor* executor)
{
    if (!executor) return false;
    // The macro's own list is tried first; only then are nested macros searched, depth first,
    // until one of them removes it.
    if (executors.unlink(executor)) return true;
    for (int32 i = 0; i < executors.count(); ++i)
    {
        auto* listed = static_cast<GExecutor*>(executors.at(i));
        if (listed->isA(className()) && static_cast<GMacroExecutor*>(listed)->removeExecutor(executor))
            return true;
    }
    return false;
}

bool GMacroExecutor::containsExecutor(GExecutor* executor) const
{
    if (!executor) return false;
    for (int32 i = 0; i < executors.count(); ++i)
    {
        auto* listed = static_cast<GExecutor*>(executors.at(i));
        if (listed == executor) return true;
        if (listed->isA(className()) && static_cast<GMacroExecutor*>(listed)->containsExecutor(executor))
            return true;
    }
    return false;
}

bool GMacroExecutor::getDescription(FString& text)
{
    int32 given = 0;
    for (int32 i = 0; i < executors.count(); ++i)
    {
        FString one;
        // Executors without a description neither count towards the limit nor leave a separator:
        // "A", none, "B" gives "A, B".
        if (!static_cast<GExecutor*>(executors.at(i))->getDescription(one)) continue;
        if (given > 0) text.append(", ");
        text.append(one);
        if (++given == kMaxDescriptions)
        {
            text.append("...");
            break;
        }
    }
    return given > 0;
}

bool GMacroExecutor::isOrContains(const char* name) const
{
    if (isA(name)) return true;
    for (int32 i = 0; i < executors.count(); ++i)
        if (static_cast<GExecutor*>(executors.at(i))->isOrContains(name)) return true;
    return false;
}

void GMacroExecutor::doExecute()
{
    // The index moves on only past an executor that is kept. With A, B, C and B not undoable, B is
    // unlinked at index 1 and C is met next at that same index.
    for (int32 i = 0; i < executors.count();)
    {
        auto* executor = static_cast<GExecutor*>(executors.at(i));
        executor->doExecute();
        executor->setState(kExecuted);
        if (executor->isFailed())
        {
            // Roll back what ran before it; the failed one made no change.
            for (int32 k = i - 1; k >= 0; --k)
            {
                auto* done = static_cast<GExecutor*>(executors.at(k));
                done->doUndo();
                done->setState(kUndone);
            }
            setFailed(true);
            setUndoable(false);
            // With the list empty, the state the caller sets afterwards reaches none of the
            // executors just rolled back.
            executors.removeAll();
            return;
        }
        if (executor->isUndoable())
            ++i;
        else
            executors.unlink(executor);
    }
    // With nothing left to undo the macro gives up its flag, so a macro nested in another is then
    // dropped by the outer one as well.
    if (executors.isEmpty()) setUndoable(false);
}

void GMacroExecutor::doUndo()
{
    // Last change first, since a later executor may build on what an earlier one did.
    for (int32 i = executors.count() - 1; i >= 0; --i)
    {
        auto* executor = static_cast<GExecutor*>(executors.at(i));
        executor->doUndo();
        executor->setState(kUndone);
    }
}

void GMacroExecutor::doRedo()
{
    // Unlike doExecute this leaves the list as it is, so the next undo meets the same executors in
    // the same order.
    for (int32 i = 0; i < executors.count(); ++i)
    {
        auto* executor = static_cast<GExecutor*>(executors.at(i));
        executor->doRedo();
        executor->setState(kExecuted);
    }
}

bool GMacroExecutor::unite(GExecutor* other)
{
    if (!other || !other->isA("GMacroExecutor")) return false;
    auto* macro = static_cast<GMacroExecutor*>(other);
    // Executors are merged pairwise by position, 0 with 0 and 1 with 1, so both lists must be
    // equally long; two empty macros count as merged.
    if (macro->executors.count() != executors.count()) return false;
    for (int32 i = 0; i < executors.count(); ++i)
    {
        auto* own = static_cast<GExecutor*>(executors.at(i));
        auto* theirs = static_cast<GExecutor*>(macro->executors.at(i));
        if (std::strcmp(own->className(), theirs->className()) != 0 || !own->unite(theirs)) return false;
    }
    return true;
}

void GMacroExecutor::setState(int16 newState)
{
    GExecutor::setState(newState);
    // Listed executors follow the macro's state, nested macros included, because checks such as
    // the one in revert read each executor's own state.
    for (int32 i = 0; i < executors.count(); ++i)
        static_cast<GExecutor*>(executors.at(i))->setState(newState);
}
