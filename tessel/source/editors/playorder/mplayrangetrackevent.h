#pragma once
// The arranger track: the project track that holds the play ranges (in its
// event node, in node order: a range's index is its place there) and the
// chains. It offers the active chain to the play-order engine through
// IPlayOrder, in seconds, and switches the engine on and off by installing it
// in the transport's time transformer, which then holds the engine's only
// long-lived reference.
//
// It keeps the engine in step with edits of its ranges and of the active
// chain, and with its own removal from the project (play order goes off, the
// transport restarts if it played) and return (play order comes back with a
// new engine at the chain's start).

#include "base/containers/cmlinkedlist.h"
#include "model/interfaces/iplayorder.h"
#include "model/tracks/mtrackevent.h"

#include <vector>

class CmBitSet;
class MCommand;
class MMacroCommand;
class MPlayOrderList;
class MPlayRangeEvent;
class MPlayRangeListItem;
class MRoot;
class TPlayOrderTrackEngine;

class MPlayRangeTrackEvent : public MTrackEvent, public IPlayOrder
{
    CM_DECLARE_CLASS(MPlayRangeTrackEvent, MTrackEvent)

    // On the project root: 1 while play order is on.
    static constexpr uint32 kPlayOrderOnId = fourCharId("poON");
    static constexpr const char8* kTrackClassName = "Arranger";

    // Without chains (creation by class name).
    MPlayRangeTrackEvent();
    // With its node and the first chain, which becomes the active one.
    MPlayRangeTrackEvent(MRoot* root, const char16* name);
    // Copies of the chains; the same chain is active.
    MPlayRangeTrackEvent(const MPlayRangeTrackEvent& other);
    MPlayRangeTrackEvent& operator=(const MPlayRangeTrackEvent&) = delete;
    ~MPlayRangeTrackEvent() override;

    // IPlayOrder besides the track's interfaces, with a reference on the track.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    void update(CmObject* sender, int32 code) override;
    bool notify(FMessage& message) override;
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    // "playorder", without regard to case, then the track's kinds.
    bool isKindOf(const char8* kind) const override;
    MEditMethods* getEditMethods() const override;
    // Leaving and rejoining the project.
    bool refreshContent() override;
    bool invalidateContexts() override;
    bool isDuplicable() override { return false; }

    // IPlayOrder.
    int32 getCount(int32 kind) override;
    double getStepStart(int32 step) override;
    double getStepEnd(int32 step) override;
    double getEventStart(int32 index) override;
    double getEventEnd(int32 index) override;
    void getEventRange(int32 index, double& start, double& end) override;
    void getStepRange(int32 step, double& start, double& end) override;
    bool isValidEvent(int32 index) override;
    bool isEndlessStep(int32 step) override;
    bool isStopStep(int32 step) override;
    int32 getStepRepeats(int32 step) override;
    bool isActive() override;

    // Between joining its project and leaving it again.
    bool isActivatedInProject() const { return isActiveInProject; }

    // ----- Chains -----
    CmLinkedList& getChains() { return chains; }
    MPlayOrderList* getActiveChain() const { return activeChain; }
    void setActiveChain(MPlayOrderList* chain);
    // None for an index out of range.
    void setActiveChainIndex(int32 index);
    // The engine installed in the transport's time transformer when it plays
    // this track's chains; no reference.
    TPlayOrderTrackEngine* getEngine();
    void enableEngine(bool on);
    // The engine's pending step, else its current step; 0 without an engine.
    int32 getChainPosition();
    // The active chain's length in seconds; 0.0 without one.
    double getChainDuration();

    // ----- Chain editing: every change one undo step -----
    void addChain();
    void duplicateChain();
    void removeActiveChain();
    // An empty name changes nothing.
    void renameActiveChain(const char16* name);
    void changeRepeats(MPlayOrderList* chain, MPlayRangeListItem* item, int32 repeats);
    // The item's forever and pause flags; nothing when they are unchanged.
    void changeRepeatMode(MPlayOrderList* chain, MPlayRangeListItem* item, int32 flags);
    // At the cursor: raises the repeats of a neighbour that plays the range,
    // else inserts a new item.
    void addEventToChain(MPlayRangeEvent* range);
    // New items of one repeat at the index (clamped), in the ranges' order.
    void insertEventsAt(const std::vector<MPlayRangeEvent*>& ranges, int32 index);
    // Items by their indices in the active chain.
    void copyItemsTo(const std::vector<int32>& items, int32 index);
    void moveItemsTo(const std::vector<int32>& items, int32 index);
    bool isUsefulMove(const std::vector<int32>& items, int32 index) const;
    bool isUsefulCopy(const std::vector<int32>& items, int32 index) const;
    void removeItem(MPlayOrderList* chain, MPlayRangeListItem* item);
    void removeSelectedItems(MPlayOrderList* chain, const CmBitSet& selection);
    // The document model's constraint check after a command: items of ranges
    // that are gone go, and short ranges grow to the minimum, in the same
    // undo step. 1 when both were looked at, -1 without an action.
    int32 testConstraints(CmObject* action);
    // Writes the chain out into the project as plain material, one undo step.
    // Options by name: "keepPlayOrderTrack", "makeRealPartCopies",
    // "renamePlayOrderParts".
    void flatten(MPlayOrderList* chain, const FAttributes* options);
    // The tag of a range and of its copies while flattening.
    static constexpr uint32 kFlattenTagId = fourCharId("uniq");

    // Joins runs of adjacent items that play the same range into one; on a
    // done macro the joins run at once and join its undo step.
    void mergeNeighbourItems(MMacroCommand* macro, MPlayOrderList* chain);

    // Ranges shorter than this, in the node's units, are lengthened to it.
    double minimumRangeLength() const;

    // The range at an index of the event node; null out of range.
    MPlayRangeEvent* rangeAt(int32 index) const;
    int32 countRanges() const;

    // The arranger track now in the project, or null; no reference.
    static MPlayRangeTrackEvent* getCurrent() { return currentArrangerTrack; }
    // The translated display texts.
    static const char16* trackName();
    static const char16* chainPrefix();

protected:
    // The item that holds a step of the active chain (taken modulo the
    // number of steps), with the step's repeat within it.
    MPlayRangeListItem* itemAtStep(int32 step, int32* repeatIndex = nullptr) const;
    void rangeSeconds(const MPlayRangeEvent* range, double& start, double& end) const;
    void syncEngine();
    void setPlayOrderFlag(bool on);
    bool isPlayOrderFlagSet() const;

    // Runs a command at once and adds it to the macro (a done macro makes it
    // part of its undo step).
    static void addNow(MMacroCommand* macro, MCommand* command);
    // Records the performed macro as one undo step; releases it.
    void pushMacro(MMacroCommand* macro, const char16* title);
    MRoot* getOwnerRoot() const;

    CmLinkedList chains;
    MPlayOrderList* activeChain = nullptr;
    bool engineWasOn = false;
    bool isActiveInProject = false;

    static MPlayRangeTrackEvent* currentArrangerTrack;
};
