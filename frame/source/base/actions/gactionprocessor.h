#pragma once
// Action processors: the undo histories of a document, of an editor or of the
// whole program, and the views on them.
//
// A processor executes actions (`perform`: the action runs, then `addAction`
// records it) and keeps what stayed undoable. `GActionProcessor` is the
// history proper, an undo and a redo stack; a recording made at most 799 ms
// after the previous one is first offered to the previous action's executor
// ("UniteActions"), so that a drag of many small edits undoes in one step.
// `GFilteredActionProcessor` shows the actions of another history that a
// filter accepts and undoes them out of order, so an editor takes back its
// own last edit while newer edits of others stay. `GCombinedActionProcessor`
// joins several histories into one whose undo follows the order in which the
// members recorded.
//
// Processors tell their dependents of each change (1000 recorded, 1001
// undone, 1002 redone, 1003 cleared, 1 actions removed or menu updates
// switched on) and, while their menu-updates bit is set, post
// "UpdateEditMenus" to the application object with the unique flag, so any
// number of changes within one event rebuild the Edit menu once.
//
// Process-wide state, GUI thread only: the global processor, the current one
// (the Edit menu's), the undo limit, and the group a running macro opened:
// while it is open every processor adds what it records to the group instead,
// and the first one to do so becomes the group's destination.

#include "base/actions/gaction.h"

class GActionProcessor;

class GActionProcessorBase : public CmObject
{
    CM_DECLARE_CLASS(GActionProcessorBase, CmObject)

    // The flags word.
    static constexpr uint32 kMenuUpdates = 0x1;

    // Change codes sent to dependents.
    static constexpr int32 kChangeRemoved = 1;
    static constexpr int32 kChangeRecorded = 1000;
    static constexpr int32 kChangeUndone = 1001;
    static constexpr int32 kChangeRedone = 1002;
    static constexpr int32 kChangeCleared = 1003;

    static constexpr const char8* kUpdateEditMenus = "UpdateEditMenus";

    GActionProcessorBase() = default;
    // The flags and the lock count.
    GActionProcessorBase(const GActionProcessorBase& other);
    GActionProcessorBase& operator=(const GActionProcessorBase&) = delete;
    // Withdraws the messages queued for the processor; stops being the current
    // processor and the group's destination.
    ~GActionProcessorBase() override;

    // ----- Virtual operations, in slot order -----
    // Executes the action, then `addAction`. True when the action was kept
    // (recorded, united with the previous one or added to the open group).
    virtual bool perform(GAction* action);
    // Records an action that already ran; the base keeps nothing.
    virtual bool addAction(GAction* action);
    // True when an action was undone (redone).
    virtual bool undo();
    virtual bool redo();
    virtual void clear();
    // Removes every action whose tree uses the executor.
    virtual bool removeActionsOf(CmObject* executor);
    virtual bool removeAction(GAction* action);
    // The first matching action, a descendant of a recorded one included.
    virtual GAction* findAction(GActionIdentifier& identifier) const;
    // The recorded action that matches or holds a match.
    virtual GAction* findTopLevelAction(GActionIdentifier& identifier) const;
    virtual GAction* getUndoAction() const;
    virtual GAction* getRedoAction() const;
    // Locks nest; undo and redo do nothing while locked. An unlock without a
    // lock does nothing. Locking and the last unlock update the menus.
    virtual void setLocked(bool state);
    virtual bool isLocked() const;
    // Switching on sets the bit, posts "UpdateEditMenus" when `notify` is set
    // and announces the change (1); switching off is silent. Nothing when the
    // bit already matches.
    virtual void enableMenuUpdates(bool on, bool notify);

    bool hasMenuUpdates() const { return (flags & kMenuUpdates) != 0; }
    int32 getLockCount() const { return lockCount; }

    // Earlier names.
    bool execute(GAction* action) { return perform(action); }
    bool push(GAction* action) { return addAction(action); }
    GAction* getLastAction() const { return getUndoAction(); }
    void setActive(bool on, bool post) { enableMenuUpdates(on, post); }
    bool isActive() const { return hasMenuUpdates(); }

    // Posts "UpdateEditMenus" to the application object (unique); nothing
    // while there is none.
    static void postUpdateEditMenus();
    // An update posted and not yet delivered is taken from the queue and
    // sent now: for a menu about to open, whose loop delivers no posted
    // messages, so that it shows Undo and Redo as the history is.
    static void deliverPendingEditMenuUpdate();

    // The processor the Edit menu acts on: set by the application when a
    // document is activated (not held); none falls back to the global one.
    static GActionProcessorBase* getCurrentHistory();
    static void setCurrentHistory(GActionProcessorBase* processor);
    // The document application keeps the current history (it lives above
    // this layer): while an owner is installed both calls forward to it.
    // Uninstalling names the owner, so a later owner is not removed.
    using HistoryGetter = GActionProcessorBase* (*)(void* owner);
    using HistorySetter = void (*)(void* owner, GActionProcessorBase* processor);
    static void setHistoryOwner(HistoryGetter getter, HistorySetter setter, void* owner);

    // The group of a running macro. Opening takes a reference to the group
    // and fails while one is open; closing hands the reference back with the
    // destination noted meanwhile (null when nothing was recorded into it).
    static bool openGroup(GAction* group);
    static GAction* closeGroup(GActionProcessorBase** destination);
    static GAction* getOpenGroup();
    static GActionProcessorBase* getGroupDestination();

protected:
    // Notes the destination when a group is open and none is noted yet.
    static void noteGroupDestination(GActionProcessorBase* processor);

    uint32 flags = kMenuUpdates;
    int32 lockCount = 0;
};

class GActionProcessor : public GActionProcessorBase
{
    CM_DECLARE_CLASS(GActionProcessor, GActionProcessorBase)

    // A recording at most this many milliseconds after the previous one is
    // offered to it.
    static constexpr uint32 kUniteWindow = 799;

    // Milliseconds of a steady clock; read as 32 bits, which may wrap.
    using Clock = int64 (*)();

    GActionProcessor();
    // The flags, the lock count, the time and both stacks, with references of
    // its own to their actions.
    GActionProcessor(const GActionProcessor& other);
    ~GActionProcessor() override;

    bool addAction(GAction* action) override;
    bool undo() override;
    bool redo() override;
    void clear() override;
    bool removeActionsOf(CmObject* executor) override;
    bool removeAction(GAction* action) override;
    GAction* findAction(GActionIdentifier& identifier) const override;
    GAction* findTopLevelAction(GActionIdentifier& identifier) const override;
    GAction* getUndoAction() const override;
    GAction* getRedoAction() const override;

    int32 countUndo() const { return undoStack.count(); }
    int32 countRedo() const { return redoStack.count(); }
    // Top first; each holds one reference per action.
    const CmStack& getUndoStack() const { return undoStack; }
    const CmStack& getRedoStack() const { return redoStack; }

    // Opens the history dialog on the two stacks; nothing when both are
    // empty or no dialog is installed.
    void showHistory();
    // What opens the history dialog (the editing layer installs it); it runs
    // modally and returns when the dialog closed.
    using HistoryDialog = void (*)(GActionProcessor& processor);
    static void setHistoryDialog(HistoryDialog dialog);
    static HistoryDialog getHistoryDialog();

    // Null restores the controller's system time.
    void setClock(Clock newClock);

    // The largest number of actions an undo stack keeps; -1 (the start) keeps
    // all, 0 none. Applies from the next recording on.
    static void setUndoLimit(int32 limit);
    static int32 getUndoLimit();

    // The global processor: made on first use and kept for the whole run.
    static GActionProcessor& getDefault();

private:
    friend class GFilteredActionProcessor;
    static void emptyStack(CmStack& stack);
    // Takes the action out of the stack, directly or from within one of its
    // elements; answers whether it was there.
    static bool removeFromStack(CmStack& stack, GAction* action);

    CmStack undoStack;
    CmStack redoStack;
    Clock clock;
    uint32 lastRecorded = 0;
};

// The actions of a base history that a filter accepts. Undo and redo take the
// newest accepted action wherever it stands on the base's stack.
class GFilteredActionProcessor : public GActionProcessorBase
{
    CM_DECLARE_ABSTRACT_CLASS(GFilteredActionProcessor, GActionProcessorBase)

    // Holds the base and becomes its dependent; takes over the filter.
    GFilteredActionProcessor(GActionProcessor* base, GActionIdentifier* filter);
    GFilteredActionProcessor(const GFilteredActionProcessor&) = delete;
    GFilteredActionProcessor& operator=(const GFilteredActionProcessor&) = delete;
    ~GFilteredActionProcessor() override;
    // Refused: the filter cannot be copied and must not be shared.
    CmObject* clone() const override { return nullptr; }

    bool addAction(GAction* action) override;
    bool undo() override;
    bool redo() override;
    void clear() override;
    bool removeActionsOf(CmObject* executor) override;
    bool removeAction(GAction* action) override;
    GAction* findAction(GActionIdentifier& identifier) const override;
    GAction* findTopLevelAction(GActionIdentifier& identifier) const override;
    GAction* getUndoAction() const override;
    GAction* getRedoAction() const override;
    void setLocked(bool state) override;
    bool isLocked() const override;
    void enableMenuUpdates(bool on, bool notify) override;

    // The base's changes, passed on once.
    void update(CmObject* sender, int32 code) override;

    GActionProcessor* getBase() const { return base; }

private:
    GAction* firstAccepted(const CmStack& stack) const;
    // Moves the action between the base's stacks and tells both sides once.
    bool move(GAction* action, CmStack& from, CmStack& to, bool backwards);

    GActionProcessor* base;
    GActionIdentifier* filter;
    bool echo = false;
};

// One history over several: undo and redo go to the member that recorded
// (undid) last. New actions go to the target, or to the global processor.
class GCombinedActionProcessor : public GActionProcessorBase
{
    CM_DECLARE_CLASS(GCombinedActionProcessor, GActionProcessorBase)

    GCombinedActionProcessor();
    // The flags, the lock count, the members (held and followed by the copy
    // as well), both orders and the target.
    GCombinedActionProcessor(const GCombinedActionProcessor& other);
    ~GCombinedActionProcessor() override;

    // Holds the member and follows its changes. Members are never removed.
    void addProcessor(GActionProcessorBase* processor);
    // Not held; null gives new actions to the global processor.
    void setTarget(GActionProcessorBase* processor) { target = processor; }
    GActionProcessorBase* getTarget() const { return target; }

    bool addAction(GAction* action) override;
    bool undo() override;
    bool redo() override;
    void clear() override;
    bool removeActionsOf(CmObject* executor) override;
    bool removeAction(GAction* action) override;
    GAction* findAction(GActionIdentifier& identifier) const override;
    GAction* findTopLevelAction(GActionIdentifier& identifier) const override;
    GAction* getUndoAction() const override;
    GAction* getRedoAction() const override;
    void setLocked(bool state) override;
    bool isLocked() const override;
    void enableMenuUpdates(bool on, bool notify) override;

    void update(CmObject* sender, int32 code) override;

private:
    // Members, a reference each.
    CmLinkedList members;
    // Members, no references; top is the next to undo (redo).
    CmStack undoOrder;
    CmStack redoOrder;
    GActionProcessorBase* target = nullptr;
};
