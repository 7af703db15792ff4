#pragma once
// Executors: ready-made receivers of the action messages. A `GExecutor`
// subclass performs one kind of change in three operations (execute, undo,
// redo) and keeps the state of that change; `notify` turns "Execute", "Undo",
// "Redo", "UniteActions" and "Get Action Description" into them.
// `GMacroExecutor` runs several executors as one: when one of them fails, the
// ones before it are undone and the macro executor ends failed, empty and not
// undoable, so its action is not recorded.
//
// An executor is attached to an action as the owned parameter "Executor" and
// as the action's executor, then either executed by a processor (`perform`)
// or, when the change was already made, only recorded (`record`).

#include "base/actions/gaction.h"
#include "base/containers/cmdlinkedlist.h"

class GActionProcessorBase;

class GExecutor : public CmObject
{
    CM_DECLARE_ABSTRACT_CLASS(GExecutor, CmObject)

    enum State : int16
    {
        kNotExecuted = 0,
        kExecuted = 1,
        kUndone = 2,
    };

    // The flags word.
    static constexpr uint16 kUndoable = 0x2;
    static constexpr uint16 kFailed = 0x4;

    GExecutor() = default;
    GExecutor(const GExecutor& other) = default;
    GExecutor& operator=(const GExecutor&) = delete;
    // A subclass without a copy of its own cannot be copied.
    CmObject* clone() const override { return nullptr; }

    // The action messages (the action under "Action"); true when handled.
    bool notify(FMessage& message) override;
    // The same with the protocol's answers: 1 handled (merged, described), 0
    // not handled or not merged, -1 no description.
    int32 handleMessage(FMessage& message);

    // ----- Virtual operations, in slot order -----
    // Appends a description of the change; the base gives none.
    virtual bool getDescription(FString& text);
    // Whether the executor, or one it contains, is of the class.
    virtual bool isOrContains(const char* name) const;
    virtual void doExecute() = 0;
    virtual void doUndo() = 0;
    virtual void doRedo();
    // Whether the other executor's change (of this very class) was merged
    // into this one; the base never merges.
    virtual bool unite(GExecutor* other);
    virtual void setState(int16 newState);

    int16 getState() const { return state; }
    uint16 getFlags() const { return flags; }
    void setUndoable(bool on) { setFlag(kUndoable, on); }
    bool isUndoable() const { return (flags & kUndoable) != 0; }
    // Set by an executor whose change did not take place.
    void setFailed(bool on) { setFlag(kFailed, on); }
    bool isFailed() const { return (flags & kFailed) != 0; }

    // State 0, `doExecute`, state 1.
    void run();
    // `doUndo` and state 2 when the state is 1; else false.
    bool revert();

    // Stores the executor as the action's owned "Executor" (with a reference
    // of its own), sets the title, and makes it the action's executor.
    void attach(GAction* action, const char16* title);
    // `attach`, then the processor executes and records the action.
    bool performWith(GAction* action, const char16* title, GActionProcessorBase* processor);
    // For a change already made: `attach`, the action undoable, state 1,
    // then the processor records the action without executing it.
    bool recordWith(GAction* action, const char16* title, GActionProcessorBase* processor);
    // The same on a new action "Edit" / "Command".
    bool perform(const char16* title, GActionProcessorBase* processor);
    bool record(const char16* title, GActionProcessorBase* processor);

protected:
    void setFlag(uint16 bit, bool on) { flags = static_cast<uint16>(on ? (flags | bit) : (flags & ~bit)); }

    int16 state = kNotExecuted;
    uint16 flags = 0;
};

class GMacroExecutor : public GExecutor
{
    CM_DECLARE_CLASS(GMacroExecutor, GExecutor)

    // State 0, undoable, no executors.
    GMacroExecutor();
    // Takes the executor out of the action's "Executor" when it ran (state
    // 1): the macro executor starts with it, executed, undoable as it is, and
    // takes its place in the action, as the parameter and as the action's
    // executor, so that later executors join the same undo step. Otherwise
    // it starts empty and the action is left alone.
    explicit GMacroExecutor(GAction* action);
    // The same state and flags, and references of its own to the same executors.
    GMacroExecutor(const GMacroExecutor& other);

    // Takes over the caller's reference; false (released) for a null one.
    bool addExecutor(GExecutor* executor);
    // Once the macro executor ran: runs the executor and keeps it when its
    // change can be undone. Takes over the caller's reference in every case;
    // true when it was kept.
    bool executeAndAdd(GExecutor* executor);
    // Removes the very executor, also from macro executors inside.
    bool removeExecutor(GExecutor* executor);
    bool containsExecutor(GExecutor* executor) const;
    int32 countExecutors() const { return executors.count(); }
    GExecutor* getExecutor(int32 index) const { return static_cast<GExecutor*>(executors.at(index)); }

    bool getDescription(FString& text) override;
    bool isOrContains(const char* name) const override;
    void doExecute() override;
    void doUndo() override;
    void doRedo() override;
    bool unite(GExecutor* other) override;
    void setState(int16 newState) override;

    // At most this many descriptions are joined, then "...".
    static constexpr int32 kMaxDescriptions = 10;

private:
    // Executors, a reference each, in execution order.
    CmDLinkedList executors;
};
