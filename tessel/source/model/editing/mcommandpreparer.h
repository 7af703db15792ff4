#pragma once
// MCommandPreparer collects the commands of one user edit into one macro.
//
// Callers (editors, edit methods, range actions, the plug-in edit interface)
// ask for each elementary change; the preparer picks the concrete commands,
// adds what shuffle mode needs (the events of a node stay packed end to end)
// and appends everything to its macro in call order. Shuffle moves caused by
// resizes go to a post macro that runs after every main command. A commit
// hands the macro to the root's action history as one undoable action.
//
// Times given to the prepare operations are local to the context given with
// them; "node" is that context's content node. GUI thread only.

#include "base/object/ftypes.h"

class CmArray;
class CmContainer;
class CmLinkedList;
class CmObject;
class GAction;
class MCommand;
class MContext;
class MDataNode;
class MEvent;
class MMacroCommand;
class MRoot;
class MSplitCommand;

class MCommandPreparer
{
public:
    // Event flag that keeps an event out of shuffle handling: it is neither
    // snapped nor does it move its neighbours.
    static constexpr uint32 kNoShuffle = 0x2000;

    // Takes a reference on a given macro; without one a macro is made on first use.
    MCommandPreparer(MRoot* root, MMacroCommand* macro, bool shuffle);
    MCommandPreparer(const MCommandPreparer&) = delete;
    MCommandPreparer& operator=(const MCommandPreparer&) = delete;
    // Appends a non-empty post macro to the macro, releases the rest. Executes nothing.
    virtual ~MCommandPreparer();

    // ----- Virtual operations, in slot order -----
    // The insertions take over the caller's reference of the event or track.
    virtual void prepareInsertTrack(MEvent* track, MDataNode* list, int32 index, bool uniqueName);
    virtual void prepareRemoveTrack(MEvent* track);
    virtual void prepareInsert(MEvent* event, MContext* context, bool newPriority);
    // False when the event may not be removed.
    virtual bool prepareRemove(MEvent* event, MContext* context, bool force, bool single);
    // Insertion and removal of an event someone else keeps: no shuffle, no renaming.
    virtual void insertDirect(MEvent* event, MDataNode* node);
    virtual void removeDirect(MEvent* event, MDataNode* node);
    virtual void prepareMove(MEvent* event, MContext* from, MContext* to, double position,
                             int32 priorityDelta);
    // A vertical of -1 leaves the event's vertical position alone.
    virtual void prepareMoveInside(MEvent* event, MContext* context, double position, bool newPriority,
                                   int32 vertical);
    virtual void prepareSizeStart(MEvent* event, MContext* context, double time);
    // `start`, when given, is a new start to measure the end from.
    virtual void prepareSizeEnd(MEvent* event, MContext* context, double time, const double* start);
    virtual void prepareMoveStart(MEvent* event, MContext* context, double time);
    virtual void prepareMoveEnd(MEvent* event, MContext* context, double time);
    // The split command added to the macro (no reference for the caller);
    // null for a locked event.
    virtual MSplitCommand* prepareSplit(MEvent* event, MContext* context, double time);
    virtual bool addSplitTime(MSplitCommand* command, double time);
    // How far an edit of a folder reaches: 1 when it goes to the tracks inside
    // an open folder too, 0 (the default) when it stays with closed folders.
    virtual int32 getEditScope() const { return 0; }

    // ----- Shuffle operations -----
    // Where a moved group lands in shuffle mode.
    double shuffleSnap(double target, MContext* context, CmLinkedList& moved, bool keepGap,
                       bool excludeMoved);
    // Moves a group of events inside one node; false, nothing prepared, when
    // an event is position-locked or kept out of shuffling.
    bool prepareShuffleMoveGroup(CmLinkedList& events, MContext* context, double target, bool snap,
                                 int32 vertical);
    // Moves a group of events into another node.
    bool prepareShuffleMoveGroupAcross(CmLinkedList& events, MContext* from, MContext* to, double target,
                                       bool snap);

    // ----- Basics -----
    MRoot* getRoot() const { return root; }
    bool isShuffle() const { return shuffle; }
    void setShuffle(bool state) { shuffle = state; }

    // Made on first use; no reference for the caller.
    MMacroCommand* getMacro();
    // The macro takes over the caller's reference.
    void addCommand(MCommand* command);
    MMacroCommand* getPostMacro(bool create);
    void addPostCommand(MCommand* command);
    // A post shuffle move of everything from the position on by the length.
    void addShuffleGapPost(MDataNode* node, double position, double length);
    // Nothing prepared, neither in the macro nor in the post macro.
    bool isEmpty() const;

    void addTarget(CmObject* target);
    CmObject* targetAt(int32 index) const;
    int32 targetCount() const;

    // The members of the event's virtual group that the macro does not affect yet.
    void collectGroupMembers(MEvent* event, CmLinkedList& out);
    // Whether a prepared command changes the node.
    bool isContainerAffected(CmObject* node);

    // ----- Commit -----
    // Each first puts a non-empty post macro behind the main commands, so a
    // post command prepared alone is not lost.
    // Has the root's history execute the macro as one action; false when nothing was prepared.
    bool commit(const char16* title);
    bool commitWithAction(GAction* action, const char16* title);
    // Attaches the macro to the action without executing it; false when empty.
    bool attachTo(GAction* action, const char16* title);
    bool attachAsSubAction(GAction* parent, const char16* title);
    // Performs the macro at once without any history; the macro stays.
    bool performNow();

private:
    // Moves a non-empty post macro behind the main commands.
    void flushPostMacro();
    void releaseMacro();
    bool isExcluded(MEvent* event) const;
    // Whether every event of a group may be shuffled as one.
    bool canShuffleAll(CmLinkedList& events) const;
    // In shuffle mode, closes or opens the room an edge edit changed, after the edit.
    void postShuffle(MEvent* event, MContext* context, double delta, bool fromStart);
    // Closes the room each event takes in `from` and opens their whole length at `target` in `to`.
    void shiftGroupRoom(CmLinkedList& events, MContext* from, MDataNode* to, double target, double total);
    // The length an event takes up in the context's node in shuffle mode.
    double occupiedLength(MContext* context, MEvent* event, CmLinkedList& moved);
    // Takes the event out of its virtual group; a group left with one member goes.
    void leaveVirtualGroup(MEvent* event);
    // With "Part Name to Track" on, a part arriving on a track takes its name.
    void prepareTrackName(MEvent* event, MContext* from, MContext* to, MDataNode* node);

    MRoot* root;
    MMacroCommand* macro;
    MMacroCommand* postMacro = nullptr;
    CmArray* targets = nullptr;
    bool shuffle;
};
