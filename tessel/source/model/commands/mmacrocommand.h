#pragma once
// MMacroCommand, the composite edit command: sub-commands done, undone and
// redone as one. A user edit that needs several elementary changes is one
// macro; so is a recording, whose macro is compacted when the pass ends so
// that insertions taken back within the pass leave nothing behind.
//
// `doIt` runs the sub-commands in order and drops those that changed nothing;
// when one fails, those before it are undone in reverse order, all are
// dropped and the macro fails itself, so an enclosing macro rolls back too.

#include "base/containers/cmdlinkedlist.h"
#include "model/commands/mcommand.h"

#include <vector>

class GAction;
class MMacroCommand;

// What compaction knows of one sub-command: the macro that holds it, and the
// last event and the last node it reports as changed.
struct MCItem
{
    // Unless `skipCollect`, asks the command for the objects it changes.
    MCItem(MMacroCommand* owner, MCommand* command, bool isInsert, bool skipCollect);

    bool cancelled = false;
    bool isInsert;
    MMacroCommand* owner;
    MCommand* command;
    MEvent* event = nullptr;
    MDataNode* node = nullptr;
};

class MMacroCommand : public MCommand
{
    CM_DECLARE_CLASS(MMacroCommand, MCommand)

    MMacroCommand();
    // Wraps the done command of an action: the macro takes the command's
    // place under "Command" and holds it as its first sub-command. When the
    // action holds no done command the macro stays empty and unattached.
    explicit MMacroCommand(GAction* action);
    // Copies the sub-commands (clones of them).
    MMacroCommand(const MMacroCommand& other) = default;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    bool containsKind(const char* name) const override;
    // Describes the objects of the sub-commands; stops once more than ten
    // nodes or eleven events are named and ends with "...".
    bool getDescription(FString& out) override;
    bool collectKind(const char* name, CmContainer* out) override;
    void doIt() override;
    void undoIt() override;
    void redoIt() override;
    // Pairwise: as many sub-commands, each pair of exactly the same class and uniting.
    bool uniteWith(MCommand* newer) override;
    // The sub-commands share the macro's state.
    void setState(uint16 value) override;

    // Appends a sub-command; the macro takes over the caller's reference.
    void add(MCommand* command);
    // Only on a done macro: runs the command now and keeps it when it changed
    // something (else releases it). On another state nothing happens and the
    // caller keeps its reference.
    void addPerformed(MCommand* command);
    // Takes the command out (releasing it), also from nested macros.
    bool removeCommand(MCommand* command);
    bool containsCommand(MCommand* command) const;
    // Takes out every sub-command that changes the node or the event; with
    // `out` each goes there with a reference of its own. Nested macros left
    // empty go too.
    bool extractCommandsTouching(MDataNode* node, MEvent* event, CmContainer* out);
    // Drops insertions and removals that cancel each other within the macro
    // (same event, same node), the commands between them on that event, and
    // the nested macros left empty; an emptied macro's action leaves the history.
    void compact();

    int32 countCommands() const { return commands.count(); }
    bool isEmpty() const { return commands.isEmpty(); }
    MCommand* commandAt(int32 index) const { return static_cast<MCommand*>(commands.at(index)); }
    const CmDLinkedList& getCommands() const { return commands; }

    static bool executeIfNotEmpty(MMacroCommand* macro, const char16* title, MRoot* root);
    static bool executeWithActionIfNotEmpty(MMacroCommand* macro, GAction* action, const char16* title,
                                            MRoot* root);

private:
    // The sub-commands in order, as a snapshot that survives removals.
    std::vector<MCommand*> snapshot() const;

    CmDLinkedList commands;
};
