/*
 * Connects commands to the action history that drives them. On the way in, a command is wrapped in
 * an action and handed to a history, either to be executed there or, if it already ran, just to be
 * recorded. On the way back, the history's messages arrive at the command and become calls of its
 * virtual run, undo, redo and unite operations, with the state updated after each run. Commands
 * can also be run directly, with the same state changes but no action. The remaining helpers mark
 * changed nodes and describe the affected objects for the undo menu.
 */
#include "model/commands/mcommand.h"

#include "base/containers/cmlinkedlist.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "model/access/maccessor.h"
#include "model/events/mevent.h"
#include "model/events/mvirtualgroup.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"

#include <cstring>
#include <memory>

bool MCommand::notify(FMessage& message)
{
    // Both 0 (not handled) and -1 (no description) come out as false; a caller that must tell them
    // apart needs handleMessage.
    return handleMessage(message) > 0;
}

int32 MCommand::handleMessage(FMessage& message)
{
    auto* action = static_cast<GAction*>(message.getObject("Action"));
    // An object of another type under this key counts as no action: Execute then still runs the
    // command, but marks nothing undoable.
    if (action && !action->isA("GAction")) action = nullptr;

    if (message.isMessage("Execute"))
    {
        doIt();
        // Tested after doIt, because a run that changed nothing clears kCommandUndoable and the
        // action must then not be marked.
        if (action && isUndoable()) action->setUndoable(true);
        setState(kCommandDone);
        return 1;
    }
    if (message.isMessage("Undo"))
    {
        undoIt();
        setState(kCommandUndone);
        return 1;
    }
    if (message.isMessage("Redo"))
    {
        redoIt();
        setState(kCommandDone);
        return 1;
    }
    if (message.isMessage("UniteActions"))
    {
        CmObject* previousAction = message.getObject("PrevAction");
        if (!previousAction || !previousAction->isA("GAction")) return 0;
        CmObject* previous = static_cast<GAction*>(previousAction)->getObject(kCommandKey);
        // The newer command receives the message and asks the older one to absorb it. Demanding
        // the same class name, not just a common base, lets an override of uniteWith treat its
        // argument as its own type.
        if (!previous || previous == this || std::strcmp(previous->className(), className()) != 0) return 0;
        return static_cast<MCommand*>(previous)->uniteWith(this) ? 1 : 0;
    }
    if (message.isMessage("Get Action Description"))
    {
        CmObject* text = message.getObject("String");
        if (!text || !text->isA("CmString")) return -1;
        return getDescription(*static_cast<CmString*>(text)) ? 1 : -1;
    }
    return 0;
}

bool MCommand::getDescription(FString& out)
{
    CmLinkedList nodes;
    CmLinkedList events;
    collectObjects(&nodes, &events);
    // Returns before out is touched, so a command that lists no objects leaves the caller's text
    // as it was.
    if (nodes.isEmpty() && events.isEmpty()) return false;
    describeObjects(out, nodes, events);
    return true;
}

bool MCommand::collectKind(const char* name, CmContainer* out)
{
    if (!out || !isA(name)) return false;
    out->add(this);
    return true;
}

GActionProcessor* MCommand::getGlobalHistory()
{
    // The application's own history joins here once the application framework exists.
    return &GActionProcessor::getDefault();
}

GActionProcessor* MCommand::historyOf(MRoot* root)
{
    // Neither path yields null: a root without a history falls through to the default one, which
    // is the address of a reference. Callers rely on this and use the result unchecked.
    if (root)
        if (GActionProcessor* history = root->getActionHistory()) return history;
    return getGlobalHistory();
}

void MCommand::attachToAction(MCommand* command, GAction* action, const char16* title, CmObject* target)
{
    if (!command || !action) return;
    // This is the reference the action takes over. A command fresh from new has count 1 and 2
    // after this line; once its creator releases it, the action holds the remaining one.
    command->retain();
    action->setObject(kCommandKey, command, true);
    if (title) action->setTitle(title);
    action->setTarget(target ? target : command);
}

bool MCommand::execute(MCommand* command, const char16* title, MRoot* root)
{
    if (!command) return false;
    auto* action = new GAction(kActionCategory, kActionName);
    const bool recorded = executeWithAction(command, action, title, root);
    // Gives back the reference from new whether or not the action was recorded, so a history that
    // keeps the action needs a reference of its own.
    action->releaseRef();
    return recorded;
}

bool MCommand::executeWithAction(MCommand* command, GAction* action, const char16* title, MRoot* root)
{
    if (!command || !action) return false;
    // The root doubles as the action's target; with a null root the command itself becomes the
    // target.
    attachToAction(command, action, title, root);
    return historyOf(root)->execute(action);
}

bool MCommand::pushPerformed(MCommand* command, const char16* title, MRoot* root, bool sendPerformed)
{
    if (!command) return false;
    auto* action = new GAction(kActionCategory, kActionName);
    const bool recorded = pushPerformedWithAction(command, action, title, root, sendPerformed);
    action->releaseRef();
    return recorded;
}

bool MCommand::pushPerformedWithAction(MCommand* command, GAction* action, const char16* title, MRoot* root,
                                       bool sendPerformed)
{
    if (!command || !action) return false;
    attachToAction(command, action, title, root);
    // The command has already run, so no Execute message sets the undoable mark and the done
    // state; both are set by hand here.
    action->setUndoable(true);
    command->setState(kCommandDone);
    if (root && sendPerformed)
    {
        FMessage message("SetPerformed");
        message.setObject("Action", action, 0);
        root->notify(message);
    }
    return historyOf(root)->push(action);
}

void MCommand::perform(MCommand* command)
{
    if (!command) return;
    command->setState(kCommandNew);
    command->doIt();
    command->setState(kCommandDone);
}

void MCommand::performUndo(MCommand* command)
{
    if (!command) return;
    // Forces the done state whatever it was before, so undoIt runs as for a performed command;
    // undoIfDone checks the state instead.
    command->setState(kCommandDone);
    command->undoIt();
    command->setState(kCommandUndone);
}

bool MCommand::undoIfDone(MCommand* command)
{
    // After one successful undo the state is kCommandUndone, so a second call returns false and
    // leaves the document alone.
    if (!command || command->getState() != kCommandDone) return false;
    command->undoIt();
    command->setState(kCommandUndone);
    return true;
}

void MCommand::markNodeTreeChanged(MDataNode* node)
{
    if (!node) return;
    // The node is marked and announced before an accessor is requested, so this happens even when
    // none can be had.
    node->setFlags(0x8);
    node->changed(1);
    MAccessor* accessor = node->createAccessor(MAccessor::kUnlocked);
    if (!accessor) return;
    while (MEvent* event = accessor->next())
    {
        MDataNode* child = event->getChildNode();
        // Leaves by break, not return, so that the accessor is still released below.
        if (!child) break;
        markNodeTreeChanged(child);
    }
    accessor->releaseRef();
}

void MCommand::markEventTreeChanged(MEvent* event)
{
    if (event) markNodeTreeChanged(event->getChildNode());
}

void MCommand::announceGroupMembers(MVirtualGroupEvent* group)
{
    MAccessor* accessor = group ? group->createNodeAccessor() : nullptr;
    if (!accessor) return;
    while (MEvent* member = accessor->next())
    {
        // Members may sit in different nodes, so each is announced to its own parent; a node
        // holding three of them is told three times. A member without a parent node is skipped.
        if (MDataNode* node = member->getParentNode())
        {
            node->notifyEventChanged(member, false);
            node->changed(1);
        }
    }
    accessor->releaseRef();
}

namespace
{

void appendName(FString& out, const char16* name)
{
    if (name) out.append(name);
}

} // namespace

void MCommand::describeObjects(FString& out, const CmContainer& nodes, const CmContainer& events)
{
    // Nodes come first, then events. A node named A, owned by a track outside any folder, plus a
    // plain event named C gives "Tr: A - Ev: C ".
    std::unique_ptr<CmIterator> nodeWalk(nodes.newIterator());
    while (nodeWalk && !nodeWalk->done())
    {
        auto* node = static_cast<MDataNode*>(nodeWalk->next());
        // Asked after next(), so it tells whether the node just taken was the last, which decides
        // the separator.
        const bool last = nodeWalk->done();
        MEvent* owner = node->getFirstOwner();
        if (owner && owner->isTrack())
        {
            // A track inside a folder is named after the folder's node.
            MDataNode* holder = owner->getParentNode();
            MEvent* holderOwner = holder ? holder->getFirstOwner() : nullptr;
            out.append(u"Tr: ");
            appendName(out, (holderOwner && holderOwner->isTrack() ? holder : node)->getName().text16());
        }
        else if (owner && owner->isPart())
        {
            // The track list itself says nothing.
            if (owner == node->getRoot()) continue;
            out.append(u"Pt: ");
            appendName(out, node->getName().text16());
        }
        else
        {
            if (owner) out.append(u"Ev: ");
            appendName(out, node->getName().text16());
        }
        out.append(last ? u" - " : u", ");
    }

    std::unique_ptr<CmIterator> eventWalk(events.newIterator());
    while (eventWalk && !eventWalk->done())
    {
        auto* event = static_cast<MEvent*>(eventWalk->next());
        out.append(event->isTrack() ? u"Tr: " : event->isPart() ? u"Pt: " : u"Ev: ");
        appendName(out, event->getName());
        out.append(eventWalk->done() ? u" " : u", ");
    }
}
