#pragma once
// GActionProcessor, an action history: the undo and redo lists of a document
// (each project root owns one) or of the whole process. It stands in until the
// values and commands layer exists, which takes it over.
//
// The history does not know what an action does. It drives an action by
// sending messages to the action's target, each carrying the action under
// "Action": "Execute" when it runs the action, "Undo" and "Redo" when it moves
// it between its lists. An action is recorded only when it is undoable once
// it ran; an action recorded within 800 ms of the previous recording is first
// offered to the previous one ("UniteActions", which also carries
// "PrevAction"), and an answer of true makes the history drop the newer one,
// so a drag that sends many small edits undoes in one step.
//
// The history holds one reference of every action in its lists and announces
// each change of them to its dependents (code 1).

#include "base/guistubs/gaction.h"

#include <vector>

class GActionProcessor : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(GActionProcessor, CmObject)

    // Milliseconds within which a new action is offered to the previous one.
    static constexpr int64 kUniteWindow = 800;
    // The state bit that `setActive` switches.
    static constexpr uint32 kActive = 0x1;
    // The named receiver (of the messenger) told to bring its edit menus up to date.
    static constexpr const char8* kMenuReceiver = "Application";

    // Milliseconds of a steady clock; tests give a clock of their own.
    using Clock = int64 (*)();

    GActionProcessor();
    GActionProcessor(const GActionProcessor&) = delete;
    GActionProcessor& operator=(const GActionProcessor&) = delete;
    ~GActionProcessor() override;

    // A history is never copied.
    CmObject* clone() const override { return nullptr; }

    // Runs the sub-actions, sends "Execute" to the target, then records the
    // action as `push` does. True when the action was recorded or united.
    bool execute(GAction* action);
    // Records an action that already ran: nothing for one that is not
    // undoable; united with the previous one when that one accepts it; else
    // the redo list is cleared, the oldest actions beyond the maximum undo
    // count go, and the action is appended with a reference of the history's.
    bool push(GAction* action);

    // Sends "Undo" (or "Redo") to the action's target and moves it to the
    // other list; false when there is nothing to undo (redo).
    bool undo();
    bool redo();
    GAction* getUndoAction() const { return undoList.empty() ? nullptr : undoList.back(); }
    GAction* getRedoAction() const { return redoList.empty() ? nullptr : redoList.back(); }
    int32 countUndo() const { return static_cast<int32>(undoList.size()); }
    int32 countRedo() const { return static_cast<int32>(redoList.size()); }

    // The last action of the undo list, or null.
    GAction* getLastAction() const { return getUndoAction(); }
    // The first action of the undo list, then of the redo list, that the
    // identifier matches itself or through one of its sub-actions (at any
    // depth); null when none does.
    GAction* findAction(GActionIdentifier& identifier) const;
    // Takes the action out of the undo or redo list, releasing the history's
    // reference; false when it is in neither.
    bool removeAction(GAction* action);
    // Empties both lists.
    void clear();

    // Nothing when the state already matches. Switching on posts
    // "UpdateEditMenus" (when `post` is set) and announces the change.
    void setActive(bool on, bool post);
    bool isActive() const { return (state & kActive) != 0; }

    // -1 keeps every action.
    void setMaxUndoCount(int32 count);
    int32 getMaxUndoCount() const { return maxUndoCount; }

    void setClock(Clock newClock) { clock = newClock ? newClock : &systemTime; }

    // The history used when neither a project root nor the application offers
    // one; made on first use and kept for the whole run.
    static GActionProcessor& getDefault();
    // The application's current history: the active project's, set when it
    // is activated (not held); null falls back to the default history, which
    // the getter then answers. GUI thread.
    static GActionProcessor* getCurrentHistory();
    static void setCurrentHistory(GActionProcessor* history);

private:
    static int64 systemTime();
    static bool identifies(GActionIdentifier& identifier, GAction* action);
    // Sends a message carrying the action (and the previous one when given)
    // to the action's target; false without a target.
    static bool send(const char8* name, GAction* action, GAction* previous = nullptr);
    static void runSubActions(GAction* action, const char8* message, bool backwards);
    void trimUndoList(size_t room);
    void releaseAll(std::vector<GAction*>& list);

    std::vector<GAction*> undoList;
    std::vector<GAction*> redoList;
    int32 maxUndoCount = -1;
    uint32 state = kActive;
    Clock clock = &systemTime;
    // The time of the last recording; none after an undo or redo, so that a
    // new action never unites with one that was taken back.
    int64 lastRecorded = 0;
    bool hasRecorded = false;
};
