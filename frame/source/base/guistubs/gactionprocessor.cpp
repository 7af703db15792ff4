/*
 * Runs actions by sending named messages to their targets and keeps them in an undo and a redo
 * list. Execution ends in push, which either unites the action with the last one or records it and
 * empties the redo list. Undo and redo move an action, with the reference the list held, from one
 * list to the other.
 */
#include "base/guistubs/gactionprocessor.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"

#include <algorithm>
#include <chrono>

GActionProcessor::GActionProcessor() = default;

GActionProcessor::~GActionProcessor()
{
    releaseAll(redoList);
    releaseAll(undoList);
}

// Milliseconds from a steady clock, so setting the system time does not disturb the unite window.
// Only differences between two readings mean anything.
int64 GActionProcessor::systemTime()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// False when there is no target, otherwise the target's own answer. The message lives on the stack
// and ends with this call.
bool GActionProcessor::send(const char8* name, GAction* action, GAction* previous)
{
    CmObject* target = action->getTarget();
    if (!target) return false;
    FMessage message(name);
    message.setObject("Action", action, 0);
    if (previous) message.setObject("PrevAction", previous, 0);
    return target->notify(message);
}

// Forwards, sub-actions run before their parent; backwards, the parent goes first and siblings run
// last to first. If A holds B and C, and B holds B1 and B2, execution sends B1, B2, B, C, A and
// undo sends A, C, B, B2, B1, the exact reverse.
void GActionProcessor::runSubActions(GAction* action, const char8* message, bool backwards)
{
    const int32 count = action->countSubActions();
    for (int32 i = 0; i < count; ++i)
    {
        GAction* sub = action->getSubAction(backwards ? count - 1 - i : i);
        if (!backwards) runSubActions(sub, message, false);
        send(message, sub);
        if (backwards) runSubActions(sub, message, true);
    }
}

bool GActionProcessor::execute(GAction* action)
{
    if (!action) return false;
    // The history may drop the action (not undoable, or united): keep it
    // alive until the messages are through.
    action->retain();
    runSubActions(action, "Execute", false);
    send("Execute", action);
    const bool recorded = push(action);
    action->releaseRef();
    return recorded;
}

// Records an action that has already been carried out; nothing is executed here. True also when
// the previous action absorbed it, in which case no reference is taken.
bool GActionProcessor::push(GAction* action)
{
    if (!action || !action->isUndoable()) return false;
    const int64 now = clock();
    GAction* previous = getLastAction();
    // Uniting needs a recording with no undo or redo since, a target, and a gap within the window.
    // The target decides by its answer to the message.
    if (previous && hasRecorded && action->getTarget() && now - lastRecorded <= kUniteWindow &&
        send("UniteActions", action, previous))
    {
        // Moving the time forward lets a steady run of small changes keep uniting, however long it
        // lasts in total.
        lastRecorded = now;
        changed(1);
        return true;
    }
    releaseAll(redoList);
    if (maxUndoCount == 0)
    {
        // Nothing is kept: the action is not recorded.
        hasRecorded = false;
        changed(1);
        return false;
    }
    // Makes room before adding: with a limit of 3 and 3 actions kept, the oldest goes and the new
    // one brings the list back to 3.
    trimUndoList(1);
    action->retain();
    undoList.push_back(action);
    lastRecorded = now;
    hasRecorded = true;
    changed(1);
    return true;
}

bool GActionProcessor::undo()
{
    if (undoList.empty()) return false;
    GAction* action = undoList.back();
    // While the messages run the action is in neither list, so a handler that clears the history
    // cannot release it.
    undoList.pop_back();
    send("Undo", action);
    runSubActions(action, "Undo", true);
    redoList.push_back(action);
    // The next pushed action must start an entry of its own rather than unite with one from before
    // the undo.
    hasRecorded = false;
    changed(1);
    return true;
}

bool GActionProcessor::redo()
{
    if (redoList.empty()) return false;
    GAction* action = redoList.back();
    redoList.pop_back();
    runSubActions(action, "Redo", false);
    send("Redo", action);
    undoList.push_back(action);
    hasRecorded = false;
    changed(1);
    return true;
}

// Tests the action itself, then its sub-actions depth first.
bool GActionProcessor::identifies(GActionIdentifier& identifier, GAction* action)
{
    if (identifier.matches(action)) return true;
    for (int32 i = 0; i < action->countSubActions(); ++i)
        if (identifies(identifier, action->getSubAction(i))) return true;
    return false;
}

// Returns the top-level action even when the match was one of its sub-actions. Searches the undo
// list from the oldest, then the redo list.
GAction* GActionProcessor::findAction(GActionIdentifier& identifier) const
{
    for (GAction* action : undoList)
        if (identifies(identifier, action)) return action;
    for (GAction* action : redoList)
        if (identifies(identifier, action)) return action;
    return nullptr;
}

bool GActionProcessor::removeAction(GAction* action)
{
    for (std::vector<GAction*>* list : {&undoList, &redoList})
    {
        // Compares pointers only; the action is not touched unless a list holds it.
        auto it = std::find(list->begin(), list->end(), action);
        if (it == list->end()) continue;
        list->erase(it);
        action->releaseRef();
        changed(1);
        return true;
    }
    return false;
}

void GActionProcessor::clear()
{
    if (undoList.empty() && redoList.empty()) return;
    releaseAll(redoList);
    releaseAll(undoList);
    hasRecorded = false;
    changed(1);
}

void GActionProcessor::setActive(bool on, bool post)
{
    if (on == isActive()) return;
    if (!on)
    {
        state &= ~kActive;
        return;
    }
    state |= kActive;
    if (post)
        if (FMessenger* messenger = FMessenger::instance())
            messenger->postMessageTo(kMenuReceiver, new FMessage("UpdateEditMenus"), false);
    changed(1);
}

// Any negative count becomes -1, which means no limit. A lower limit drops the oldest undo actions
// at once; the redo list is left alone.
void GActionProcessor::setMaxUndoCount(int32 count)
{
    maxUndoCount = count < 0 ? -1 : count;
    trimUndoList(0);
}

void GActionProcessor::trimUndoList(size_t room)
{
    if (maxUndoCount < 0) return;
    // The comparison keeps the unsigned subtraction from wrapping when room exceeds the limit.
    const size_t keep = static_cast<size_t>(maxUndoCount) >= room ? static_cast<size_t>(maxUndoCount) - room : 0;
    while (undoList.size() > keep)
    {
        GAction* oldest = undoList.front();
        undoList.erase(undoList.begin());
        oldest->releaseRef();
    }
}

void GActionProcessor::releaseAll(std::vector<GAction*>& list)
{
    // Taken out first: an action's destruction may reach back into the history.
    std::vector<GAction*> actions;
    actions.swap(list);
    for (auto it = actions.rbegin(); it != actions.rend(); ++it)
        (*it)->releaseRef();
}

GActionProcessor& GActionProcessor::getDefault()
{
    // Kept to the end of the run: commands of the default history may be
    // released by other objects' destruction at exit.
    static GActionProcessor* history = new GActionProcessor;
    return *history;
}

namespace
{
GActionProcessor* gCurrentHistory = nullptr;
} // namespace

GActionProcessor* GActionProcessor::getCurrentHistory()
{
    return gCurrentHistory ? gCurrentHistory : &getDefault();
}

// The history is stored without a reference; null goes back to the default one.
void GActionProcessor::setCurrentHistory(GActionProcessor* history)
{
    gCurrentHistory = history;
}
