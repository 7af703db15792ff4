#pragma once
// Undoable edits of a tree: insert, remove and move one entry, or a list of
// such edits as one step.
//
// A command wraps itself into an action ("Edit" / "Command", the command as
// its owned parameter "TreeCommand" and as its executor) and hands that to an
// action processor, which executes it and keeps it for undo; the processor
// talks back through the action messages "Execute", "Undo", "Redo" and
// "TestAffected". A command that the tree refuses changes nothing: its state
// and its undoable mark stay as they were, so a refused removal can never be
// "undone" into an entry that is still linked.
//
// Entries out of the tree belong to the command that took them out: a remove
// command holds its entry after executing, an insert command after undoing,
// and each releases it when it goes in that state.

#include "base/containers/cmlinkedlist.h"
#include "base/object/cmobject.h"
#include "base/strings/fstring.h"

class GAction;
class GActionProcessorBase;
class GTree;
class GTreeEntry;

class GTreeCommand : public CmObject
{
    CM_DECLARE_ABSTRACT_CLASS(GTreeCommand, CmObject)

    // States.
    static constexpr uint16 kNew = 0;
    static constexpr uint16 kExecuted = 1;
    static constexpr uint16 kUndone = 2;

    // Flags.
    static constexpr uint16 kUndoable = 0x1;
    // Undoable even when the edited parent was filled by the informer.
    static constexpr uint16 kAlwaysUndoable = 0x2;

    static constexpr const char8* kCommandKey = "TreeCommand";
    static constexpr const char8* kTestAffected = "TestAffected";
    static constexpr const char8* kObjectKey = "Object";

    // Null: the program's default action processor.
    explicit GTreeCommand(GTree* tree = nullptr, GActionProcessorBase* processor = nullptr);
    GTreeCommand(const GTreeCommand& other) = default;
    GTreeCommand& operator=(const GTreeCommand&) = delete;
    CmObject* clone() const override { return nullptr; }

    // The action messages.
    bool notify(FMessage& message) override;

    // ----- Slots: the edit itself; false when the tree refused it -----
    virtual bool execute() { return false; }
    virtual bool undo() { return false; }
    // Whether the command touches the object.
    virtual bool testAffected(CmObject* /*object*/) { return false; }
    virtual bool redo() { return execute(); }

    GTree* getTree() const { return tree; }
    uint16 getState() const { return state; }
    void setState(uint16 newState) { state = newState; }
    uint16 getFlags() const { return flags; }
    bool isUndoable() const { return (flags & kUndoable) != 0; }
    void setUndoable(bool on)
    {
        flags = static_cast<uint16>(on ? (flags | kUndoable) : (flags & ~kUndoable));
    }
    bool isAlwaysUndoable() const { return (flags & kAlwaysUndoable) != 0; }
    GActionProcessorBase* getProcessor() const { return processor; }

    // Builds the action, has the processor (given, else the stored one)
    // perform it and lets the action go.
    void perform(const char16* description, GActionProcessorBase* newProcessor = nullptr);
    // The same with the caller's action, which the caller keeps.
    void perform(GAction* action, const char16* description, GActionProcessorBase* newProcessor = nullptr);
    // A new "Edit" / "Command" action when none is given; the command joins
    // it (with a reference the action owns) as parameter and executor.
    GAction* createAction(const char16* description, GAction* action);

protected:
    GTree* tree;
    uint16 state = kNew;
    uint16 flags = kUndoable;
    GActionProcessorBase* processor;
};

class GTreeMacroCommand : public GTreeCommand
{
    CM_DECLARE_CLASS(GTreeMacroCommand, GTreeCommand)

    explicit GTreeMacroCommand(GTree* tree = nullptr, GActionProcessorBase* processor = nullptr);
    // Copies of the commands.
    GTreeMacroCommand(const GTreeMacroCommand& other) = default;

    // Takes over the caller's reference; false (released) for null.
    bool addCommand(GTreeCommand* command);
    int32 countCommands() const { return commands.count(); }
    GTreeCommand* getCommand(int32 index) const { return static_cast<GTreeCommand*>(commands.at(index)); }

    // Runs each command; those that stay not undoable leave the list.
    bool execute() override;
    bool undo() override;
    bool testAffected(CmObject* object) override;
    bool redo() override;

private:
    CmLinkedList commands;
};

class GTreeInsertCommand : public GTreeCommand
{
    CM_DECLARE_CLASS(GTreeInsertCommand, GTreeCommand)

    GTreeInsertCommand() = default;
    // The object is a data object to add, or an entry (with the caller's
    // reference, which the tree takes over) to insert.
    GTreeInsertCommand(GTree* tree, GTreeEntry* parent, CmObject* object, const char16* name,
                       bool alwaysUndoable, GActionProcessorBase* processor = nullptr);
    GTreeInsertCommand(const GTreeInsertCommand& other);
    ~GTreeInsertCommand() override;

    GTreeEntry* getEntry() const { return entry; }
    GTreeEntry* getParent() const { return parent; }

    bool execute() override;
    bool undo() override;
    bool testAffected(CmObject* object) override;
    bool redo() override;

private:
    GTreeEntry* parent = nullptr;
    GTreeEntry* entry = nullptr;
    CmObject* object = nullptr;
    FString name;
};

class GTreeRemoveCommand : public GTreeCommand
{
    CM_DECLARE_CLASS(GTreeRemoveCommand, GTreeCommand)

    GTreeRemoveCommand() = default;
    GTreeRemoveCommand(GTree* tree, GTreeEntry* entry, bool alwaysUndoable,
                       GActionProcessorBase* processor = nullptr);
    GTreeRemoveCommand(const GTreeRemoveCommand& other);
    ~GTreeRemoveCommand() override;

    GTreeEntry* getEntry() const { return entry; }
    GTreeEntry* getParent() const { return parent; }

    bool execute() override;
    bool undo() override;
    bool testAffected(CmObject* object) override;
    bool redo() override;

private:
    GTreeEntry* entry = nullptr;
    GTreeEntry* parent = nullptr;
};

class GTreeMoveCommand : public GTreeCommand
{
    CM_DECLARE_CLASS(GTreeMoveCommand, GTreeCommand)

    GTreeMoveCommand() = default;
    GTreeMoveCommand(GTree* tree, GTreeEntry* entry, GTreeEntry* target, bool alwaysUndoable,
                     GActionProcessorBase* processor = nullptr);
    GTreeMoveCommand(const GTreeMoveCommand& other) = default;

    GTreeEntry* getEntry() const { return entry; }
    GTreeEntry* getTarget() const { return target; }

    // Moves the entry to the target, and turns the command around.
    bool execute() override;
    bool undo() override { return execute(); }
    bool testAffected(CmObject* object) override;
    bool redo() override { return execute(); }

private:
    GTreeEntry* entry = nullptr;
    GTreeEntry* target = nullptr;
};
