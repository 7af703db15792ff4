#pragma once
// MCommand, the base of every undoable change of a project's document tree.
//
// A command records on construction what it will change, applies the change
// in `doIt` and reverts it in `undoIt`. It keeps no undo stack: it is put
// into an action ("Edit" / "Command") of an action history, normally the
// project root's, and the history drives it with messages ("Execute", "Undo",
// "Redo", "UniteActions", "Get Action Description"). A command can also be
// performed directly, without any history.
//
// A `doIt` that changes nothing, or cannot get write access, clears
// kCommandUndoable; the history then drops the action and a macro drops the
// command. With kCommandOwnsObjects a command holds one reference of the
// objects that are outside the document in its current state (an inserted
// event while new or undone, a removed one while done) and its destructor
// releases exactly those.

#include "base/object/cmobject.h"
#include "base/strings/fstring.h"

class CmContainer;
class FMessage;
class GAction;
class GActionProcessor;
class MDataNode;
class MEvent;
class MRoot;
class MVirtualGroupEvent;

class MCommand : public CmObject
{
    CM_DECLARE_ABSTRACT_CLASS(MCommand, CmObject)

    enum State : uint16
    {
        kCommandNew = 0,
        kCommandDone = 1,
        kCommandUndone = 2,
    };

    enum Flags : uint16
    {
        kCommandOwnsObjects = 0x1,
        kCommandUndoable = 0x2,
        kCommandFailed = 0x4,
    };

    // The action every command is wrapped in.
    static constexpr const char8* kActionCategory = "Edit";
    static constexpr const char8* kActionName = "Command";
    // The name under which an action holds its command.
    static constexpr const char8* kCommandKey = "Command";

    // Reference count 1, kCommandNew, kCommandOwnsObjects | kCommandUndoable.
    MCommand() = default;
    // Takes state and flags over; the count starts at 1.
    MCommand(const MCommand& other) = default;
    MCommand& operator=(const MCommand&) = delete;
    ~MCommand() override = default;

    CmObject* clone() const override { return new MCommand(*this); }
    // Answers the history's messages (below, `handleMessage`): true when the
    // answer is positive.
    bool notify(FMessage& message) override;

    // ----- Own virtual operations, in slot order -----
    // Adds every data node the command changes to `nodes` and every event to
    // `events`; either may be null and is then skipped.
    virtual void collectObjects(CmContainer* /*nodes*/, CmContainer* /*events*/) {}
    // Whether the command is of the named class or a subclass of it.
    virtual bool containsKind(const char* name) const { return isA(name); }
    // The objects the command changes, described for the undo menu; false
    // when there is nothing to describe.
    virtual bool getDescription(FString& out);
    // Adds the command to `out` when it is of the named class; answers whether it did.
    virtual bool collectKind(const char* name, CmContainer* out);
    virtual void doIt() {}
    virtual void undoIt() {}
    virtual void redoIt() { doIt(); }
    // Whether this command may stand for the newer one as well, so that one
    // undo covers both; it keeps the values it recorded first.
    virtual bool uniteWith(MCommand* /*newer*/) { return false; }
    virtual void setState(uint16 value) { state = value; }

    // ----- Plain operations -----
    uint16 getState() const { return state; }
    uint16 getFlags() const { return flags; }
    void setFlags(uint16 bits) { flags = static_cast<uint16>(flags | bits); }
    void clearFlags(uint16 bits) { flags = static_cast<uint16>(flags & ~bits); }
    bool isUndoable() const { return (flags & kCommandUndoable) != 0; }
    bool hasFailed() const { return (flags & kCommandFailed) != 0; }

    // The history's messages with the answers of the protocol: 1 handled, 0
    // not handled (or not united), -1 for a description that cannot be given.
    int32 handleMessage(FMessage& message);

    // Wraps the command in a new action and has the history of the root
    // (without one the global history) execute it. Answers whether the
    // history recorded it.
    static bool execute(MCommand* command, const char16* title, MRoot* root);
    static bool executeWithAction(MCommand* command, GAction* action, const char16* title, MRoot* root);
    // Records a command that was already performed directly. With a root and
    // `sendPerformed` the root is told "SetPerformed" first.
    static bool pushPerformed(MCommand* command, const char16* title, MRoot* root, bool sendPerformed);
    static bool pushPerformedWithAction(MCommand* command, GAction* action, const char16* title, MRoot* root,
                                        bool sendPerformed);
    // Stores the command (with a reference the action owns) under "Command";
    // a given title becomes the action's; the target is `target`, or the
    // command itself without one.
    static void attachToAction(MCommand* command, GAction* action, const char16* title, CmObject* target);

    // Runs the command without any history.
    static void perform(MCommand* command);
    static void performUndo(MCommand* command);
    // Undoes a done command; false, and nothing happens, in any other state.
    static bool undoIfDone(MCommand* command);

    // The application's history when it has one, else the process-wide default.
    static GActionProcessor* getGlobalHistory();
    // The root's history; without one the global history.
    static GActionProcessor* historyOf(MRoot* root);

    // Marks a node (and, depth first, the child nodes of its events up to the
    // first event without one) as changed in membership and announces it.
    static void markNodeTreeChanged(MDataNode* node);
    static void markEventTreeChanged(MEvent* event);
    // Announces a change of every member of the group to the member's node.
    static void announceGroupMembers(MVirtualGroupEvent* group);

    // Appends "Tr: A, Ev: C " style texts for the nodes and events listed.
    static void describeObjects(FString& out, const CmContainer& nodes, const CmContainer& events);

protected:
    uint16 state = kCommandNew;
    uint16 flags = kCommandOwnsObjects | kCommandUndoable;
};
