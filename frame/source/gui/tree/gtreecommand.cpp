/*
 * Carries out tree edits as commands that an action processor can execute, undo and redo. A
 * command wraps itself in an action through perform, and the processor's messages come back to
 * notify, which moves the state on only when the edit succeeded. The state also records ownership:
 * insert and remove commands hold a reference to their entry while it says the entry is out of the
 * tree, and copying and destruction depend on it. A macro command runs its parts directly and so
 * sets their states itself.
 */
#include "gui/tree/gtreecommand.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "gui/tree/gtree.h"

CM_IMPLEMENT_ABSTRACT_CLASS(GTreeCommand, CmObject, 0);
CM_IMPLEMENT_CLASS(GTreeMacroCommand, GTreeCommand, 0);
CM_IMPLEMENT_CLASS(GTreeInsertCommand, GTreeCommand, 0);
CM_IMPLEMENT_CLASS(GTreeRemoveCommand, GTreeCommand, 0);
CM_IMPLEMENT_CLASS(GTreeMoveCommand, GTreeCommand, 0);

namespace
{

// The object itself or the entry's data object.
bool treeCommandNames(GTreeEntry* entry, CmObject* object)
{
    return entry && object && (object == entry || object == entry->getDataObject());
}

} // namespace

// ===========================================================================
// GTreeCommand

GTreeCommand::GTreeCommand(GTree* tree, GActionProcessorBase* processor)
    : tree(tree), processor(processor ? processor : &GActionProcessor::getDefault())
{
}

// Execute, Undo and Redo return true even when the tree refused the edit, since the result only
// says that the message was handled; the outcome shows in the state. TestAffected passes its own
// answer back.
bool GTreeCommand::notify(FMessage& message)
{
    CmObject* actionObject = message.getObject(GAction::kActionKey);
    GAction* action =
        actionObject && actionObject->isA("GAction") ? static_cast<GAction*>(actionObject) : nullptr;
    if (message.isMessage(GAction::kExecute))
    {
        // A refused edit is no step: it stays new and its action is not kept.
        if (execute())
        {
            // Asked after execute, because the edit itself may clear the undoable mark, as an
            // insert under a filled parent does.
            if (action && isUndoable()) action->setUndoable(true);
            state = kExecuted;
        }
        return true;
    }
    if (message.isMessage(GAction::kUndo))
    {
        if (undo()) state = kUndone;
        return true;
    }
    if (message.isMessage(GAction::kRedo))
    {
        if (redo()) state = kExecuted;
        return true;
    }
    if (message.isMessage(kTestAffected)) return testAffected(message.getObject(kObjectKey));
    return false;
}

GAction* GTreeCommand::createAction(const char16* description, GAction* action)
{
    if (!action) action = new GAction("Edit", "Command");
    // This is the reference the action owns through the parameter below. Without it, the action's
    // release would take away one that belongs to the caller.
    retain();
    action->setObject(kCommandKey, this, true);
    action->setDescription(description);
    action->setExecutorPointer(this);
    return action;
}

void GTreeCommand::perform(const char16* description, GActionProcessorBase* newProcessor)
{
    // A given processor replaces the stored one for later calls too.
    if (newProcessor) processor = newProcessor;
    if (!processor) return;
    GAction* action = createAction(description, nullptr);
    processor->perform(action);
    action->releaseRef();
}

void GTreeCommand::perform(GAction* action, const char16* description, GActionProcessorBase* newProcessor)
{
    if (newProcessor) processor = newProcessor;
    if (!processor || !action) return;
    createAction(description, action);
    processor->perform(action);
}

// ===========================================================================
// GTreeMacroCommand

GTreeMacroCommand::GTreeMacroCommand(GTree* tree, GActionProcessorBase* processor)
    : GTreeCommand(tree, processor)
{
    // The list releases the commands it holds, which is why addCommand takes over the caller's
    // reference.
    commands.ownership = 1;
}

bool GTreeMacroCommand::addCommand(GTreeCommand* command)
{
    if (!command) return false;
    if (commands.add(command)) return true;
    command->releaseRef();
    return false;
}

bool GTreeMacroCommand::execute()
{
    // Nothing to do counts as success, but clearing the mark keeps notify from marking the action
    // undoable.
    if (commands.isEmpty())
    {
        setUndoable(false);
        return true;
    }
    CmLinkedList dropped;
    CmLinkedListIterator walk(&commands);
    while (!walk.done())
    {
        auto* command = static_cast<GTreeCommand*>(walk.next());
        // The parts get no messages of their own here, so their states are set by hand; an insert
        // or remove part relies on its state to know whether it holds its entry.
        if (command->execute())
            command->setState(kExecuted);
        else
            command->setUndoable(false); // refused: nothing to take back
        if (!command->isUndoable()) dropped.add(command);
    }
    // Unlinking waits for a second pass so that the walk above never stands on a node that is
    // being removed. With parts A, B, C and B refused, A and C stay in order for undo.
    CmLinkedListIterator drop(&dropped);
    while (!drop.done())
        commands.unlink(drop.next()); // released by the owning list
    if (commands.isEmpty()) setUndoable(false);
    return true;
}

bool GTreeMacroCommand::undo()
{
    // Backwards, because later parts may build on earlier ones: if A adds a folder and B moves an
    // entry into it, B must be taken back before the folder goes.
    for (int32 i = commands.count() - 1; i >= 0; --i)
    {
        auto* command = static_cast<GTreeCommand*>(commands.at(i));
        if (command->undo()) command->setState(kUndone);
    }
    return true;
}

bool GTreeMacroCommand::redo()
{
    CmLinkedListIterator walk(&commands);
    while (!walk.done())
    {
        auto* command = static_cast<GTreeCommand*>(walk.next());
        if (command->redo()) command->setState(kExecuted);
    }
    return true;
}

bool GTreeMacroCommand::testAffected(CmObject* object)
{
    CmLinkedListIterator walk(&commands);
    while (!walk.done())
        if (static_cast<GTreeCommand*>(walk.next())->testAffected(object)) return true;
    return false;
}

// ===========================================================================
// GTreeInsertCommand

GTreeInsertCommand::GTreeInsertCommand(GTree* tree, GTreeEntry* parent, CmObject* object, const char16* text,
                                       bool alwaysUndoable, GActionProcessorBase* processor)
    : GTreeCommand(tree, processor), parent(parent), object(object)
{
    if (text) name.assign(text);
    if (alwaysUndoable) flags |= kAlwaysUndoable;
}

GTreeInsertCommand::GTreeInsertCommand(const GTreeInsertCommand& other)
    : GTreeCommand(other), parent(other.parent), entry(other.entry), object(other.object), name(other.name)
{
    // A copy of a command that holds its entry holds it too.
    if (entry && state == kUndone) entry->retain();
}

GTreeInsertCommand::~GTreeInsertCommand()
{
    // Only the undone state carries a reference; in the other states the command has none to give
    // up.
    if (entry && state == kUndone) entry->releaseRef();
}

bool GTreeInsertCommand::execute()
{
    if (!tree || !parent || !object) return false;
    GTreeEntry* inserted = nullptr;
    if (object->isA("GTreeEntry"))
    {
        auto* given = static_cast<GTreeEntry*>(object);
        if (!tree->insertEntry(parent, given, -1)) return false;
        inserted = given;
    }
    else
    {
        inserted = tree->addEntry(parent, object, name.isEmpty() ? nullptr : name.text16(), -1);
        if (!inserted) return false;
    }
    // Content the informer filled is the informer's: undoing it would fight it.
    if (parent->hasFlags(GTreeEntry::kFilled) && !isAlwaysUndoable()) setUndoable(false);
    entry = inserted;
    tree->setOpen(parent, true);
    tree->deferChanged(1);
    return true;
}

bool GTreeInsertCommand::undo()
{
    if (!tree || !entry) return false;
    // Taken before the removal, since the entry could otherwise go with the tree's own reference.
    // On success it is kept until redo hands it back or the destructor releases it.
    entry->retain();
    if (!tree->removeEntry(entry))
    {
        entry->releaseRef();
        return false;
    }
    tree->deferChanged(1);
    return true;
}

bool GTreeInsertCommand::redo()
{
    // Only an entry this command holds out of the tree goes back in.
    if (!tree || !entry || state != kUndone || entry->isLinked()) return false;
    // The tree takes over the reference kept since undo, so none is released here. The caller must
    // then set the state to executed, or the destructor would release it once more.
    if (!tree->insertEntry(parent, entry, -1)) return false;
    tree->deferChanged(1);
    return true;
}

bool GTreeInsertCommand::testAffected(CmObject* candidate)
{
    if (!candidate) return false;
    return treeCommandNames(entry, candidate) || candidate == object || treeCommandNames(parent, candidate);
}

// ===========================================================================
// GTreeRemoveCommand

GTreeRemoveCommand::GTreeRemoveCommand(GTree* tree, GTreeEntry* entry, bool alwaysUndoable,
                                       GActionProcessorBase* processor)
    : GTreeCommand(tree, processor), entry(entry)
{
    if (alwaysUndoable) flags |= kAlwaysUndoable;
}

GTreeRemoveCommand::GTreeRemoveCommand(const GTreeRemoveCommand& other)
    : GTreeCommand(other), entry(other.entry), parent(other.parent)
{
    // The base copy has already taken over the state, so both commands will release the entry and
    // each needs its own reference.
    if (entry && state == kExecuted) entry->retain();
}

GTreeRemoveCommand::~GTreeRemoveCommand()
{
    if (entry && state == kExecuted) entry->releaseRef();
}

bool GTreeRemoveCommand::execute()
{
    if (!tree || !entry) return false;
    GTreeEntry* above = entry->getParentEntry();
    // The root (or an entry out of every tree) stays where it is.
    if (!above) return false;
    entry->retain();
    if (!tree->removeEntry(entry))
    {
        entry->releaseRef();
        return false;
    }
    parent = above;
    if (parent->hasFlags(GTreeEntry::kFilled) && !isAlwaysUndoable()) setUndoable(false);
    tree->deferChanged(1);
    return true;
}

bool GTreeRemoveCommand::undo()
{
    // Only an entry this command holds out of the tree goes back in.
    if (!tree || !entry || !parent || state != kExecuted || entry->isLinked()) return false;
    if (!tree->insertEntry(parent, entry, -1)) return false;
    tree->deferChanged(1);
    return true;
}

bool GTreeRemoveCommand::redo()
{
    return execute();
}

bool GTreeRemoveCommand::testAffected(CmObject* candidate)
{
    return treeCommandNames(entry, candidate);
}

// ===========================================================================
// GTreeMoveCommand

GTreeMoveCommand::GTreeMoveCommand(GTree* tree, GTreeEntry* entry, GTreeEntry* target, bool alwaysUndoable,
                                   GActionProcessorBase* processor)
    : GTreeCommand(tree, processor), entry(entry), target(target)
{
    if (alwaysUndoable) flags |= kAlwaysUndoable;
}

bool GTreeMoveCommand::execute()
{
    if (!tree || !entry || !target) return false;
    GTreeEntry* oldParent = entry->getParentEntry();
    // The target changes only after a successful move. For an entry under A with target B, the
    // first run leaves it under B with target A; undo moves it back to A and sets the target to B
    // again, ready for redo.
    if (!oldParent || !tree->moveEntry(entry, target)) return false;
    if (oldParent->hasFlags(GTreeEntry::kFilled) && !isAlwaysUndoable()) setUndoable(false);
    // The next run moves it back.
    target = oldParent;
    // A parent emptied by the move has nothing left to show open, so its open and current marks
    // go.
    if (!oldParent->hasSubEntries()) oldParent->setFlags(GTreeEntry::kOpen | GTreeEntry::kCurrent, false);
    tree->deferChanged(1);
    return true;
}

bool GTreeMoveCommand::testAffected(CmObject* candidate)
{
    return treeCommandNames(entry, candidate) || treeCommandNames(target, candidate);
}
