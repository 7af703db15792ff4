#pragma once
// MReplaceCommand exchanges a set of events of one node for another set in
// one step; MSplitCommand makes the new set itself on its first run by
// splitting one event at one or more times. Gluing, cutting overlaps and
// every split go through them.
//
// Grouped events are regrouped as they are replaced: the pieces are sorted by
// time into new virtual groups, so that splitting every member of a group at
// the same time leaves the left pieces in one group and the right pieces in
// another. The bookkeeping of all replace commands run in one change cycle is
// shared (process-wide, GUI thread only) and completed by `finishBatch` when
// the project root ends the cycle: new groups left with fewer than two
// members are dropped and the replaced groups leave the root. Until then
// `findReplacement` tells which events replaced which.
//
// The lists hold no references of their own. With kCommandOwnsObjects the
// command holds one reference of what is outside the document in its state:
// the new events and created groups while new or undone, the old events and
// removed groups while done.

#include "base/containers/cmlinkedlist.h"
#include "base/containers/cmtlinkedlist.h"
#include "model/commands/mcommand.h"
#include "model/events/mevent.h"

#include <vector>

class MContext;
class MRoot;
class MVirtualGroupEvent;

class MReplaceCommand : public MCommand
{
    CM_DECLARE_CLASS(MReplaceCommand, MCommand)

    // The range of global seconds a group made for split pieces stands for,
    // kept on the group until the batch is finished.
    static constexpr uint32 kGroupBeginId = fourCharId("GBgn");
    static constexpr uint32 kGroupEndId = fourCharId("GEnd");

    MReplaceCommand() : MReplaceCommand(nullptr, nullptr, nullptr) {}
    // Takes over the caller's reference of the new event; either event may be null.
    MReplaceCommand(MDataNode* node, MEvent* oldEvent, MEvent* newEvent);
    // A copy owns nothing: the objects stay with the original.
    MReplaceCommand(const MReplaceCommand& other);
    ~MReplaceCommand() override;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override;

    // ----- Own virtual operations -----
    // Null here; the split times of a split command.
    virtual CmTLinkedList<double>* getSplitTimes() { return nullptr; }

    void addOldEvent(MEvent* event);
    // Takes over the caller's reference; the event joins the project of the
    // first old event.
    void addNewEvent(MEvent* event);
    // Whether the exchange may leave the node's structure bit set.
    void setStructural(bool state) { structural = state; }
    bool isStructural() const { return structural; }

    MDataNode* getNode() const { return node; }
    const CmLinkedList& getOldEvents() const { return oldEvents; }
    const CmLinkedList& getNewEvents() const { return newEvents; }
    const CmLinkedList& getCreatedGroups() const { return createdGroups; }
    const CmLinkedList& getRemovedGroups() const { return removedGroups; }

    // Completes the group bookkeeping of the commands run since the last call.
    static void finishBatch();
    // Adds to `out` what replaced the event (its new events, for a done
    // command) or what it replaced back (the old events, for an undone one);
    // whether any command of the batch knows the event.
    static bool findReplacement(MEvent* event, CmContainer* out);

private:
    void regroup(MRoot* root);
    // False, nothing exchanged, without write access to the node.
    bool exchange(const CmLinkedList& leaving, const CmLinkedList& entering);
    // Forward gives the created groups to the root and takes the removed
    // ones; backward the reverse.
    void moveGroups(MRoot* root, bool forward);
    MVirtualGroupEvent* makeGroup(MRoot* root, std::vector<MVirtualGroupEvent*>& made);

    // The groups this command took from a root and holds one reference of.
    std::vector<MVirtualGroupEvent*> heldGroups;
    // Whether the last exchange put the new events into the node.
    bool newInNode = false;

protected:
    MDataNode* node;
    CmLinkedList newEvents;
    CmLinkedList oldEvents;
    CmLinkedList createdGroups;
    CmLinkedList removedGroups;
    bool structural = true;
};

class MSplitCommand : public MReplaceCommand
{
    CM_DECLARE_CLASS(MSplitCommand, MReplaceCommand)

    MSplitCommand() : MSplitCommand(nullptr, nullptr, nullptr, nullptr) {}
    // The pieces are the caller's: no context, no split times.
    MSplitCommand(MDataNode* node, MEvent* oldEvent, MEvent* newEvent1, MEvent* newEvent2);
    // Splits the event at a global time of a copy of the context on the first run.
    MSplitCommand(MEvent* event, MContext* context, double time);
    MSplitCommand(const MSplitCommand& other);
    ~MSplitCommand() override;

    void doIt() override;
    CmTLinkedList<double>* getSplitTimes() override { return &splitTimes; }

    // Keeps the times ascending and without repeats.
    void addSplitTime(double time);
    MContext* getContext() const { return context; }

private:
    // Makes the pieces; false, with nothing kept, when the event cannot be split.
    bool makePieces();

    MContext* context = nullptr;
    CmTLinkedList<double> splitTimes;
};
