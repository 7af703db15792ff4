#pragma once
// The stuff of the play order: play ranges (named spans of project time on the
// arranger track), chain items (a range, how often it plays, how playback
// treats it) and chains (ordered lists of items, owning them).
//
// A step is one repeat of one item; steps count from 0 through the chain,
// item by item and, within an item, repeat by repeat. The step arithmetic
// here is what the editors and the arranger track use; the engine reaches it
// through the track's IPlayOrder.

#include "base/containers/cmlinkedlist.h"
#include "base/strings/fstring.h"
#include "model/events/mevent.h"

class MDataNode;

class MPlayRangeEvent : public MEvent
{
    CM_DECLARE_CLASS(MPlayRangeEvent, MEvent)

    // Set on every range at construction.
    static constexpr uint32 kPlayRangeFlags = kNotMutable | 0x200 | 0x2000;

    MPlayRangeEvent();
    // Start, length and name.
    MPlayRangeEvent(const MPlayRangeEvent& other);

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;

    void setStart(double value) override { start = value; }
    double getStart() const override { return start; }
    void setLength(double value) override { length = value; }
    double getLength() const override { return length; }
    void setName(const char16* text) override;
    const char16* getName() const override { return name.text16(); }
    // "playorder", without regard to case, then the event's kinds.
    bool isKindOf(const char8* kind) const override;

private:
    double start = 0.0;
    double length = 0.0;
    FString name;
};

class MPlayRangeListItem : public CmObject
{
    CM_DECLARE_CLASS(MPlayRangeListItem, CmObject)

    enum ItemFlags : int32
    {
        kItemRepeatForever = 0x1,
        kItemPauseAfterRepeats = 0x2,
    };

    MPlayRangeListItem() = default;
    // Takes a reference to the range.
    MPlayRangeListItem(MPlayRangeEvent* event, int32 repeats);
    MPlayRangeListItem(const MPlayRangeListItem& other);
    MPlayRangeListItem& operator=(const MPlayRangeListItem&) = delete;
    ~MPlayRangeListItem() override;

    // Same range, repeats and flags.
    bool isEqual(const CmObject* other) const override;
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;

    MPlayRangeEvent* getEvent() const { return event; }
    // Takes a reference to the new range, gives back the old one's.
    void setEvent(MPlayRangeEvent* range);
    int32 getRepeats() const { return repeats; }
    void setRepeats(int32 value) { repeats = value; }
    int32 getItemFlags() const { return itemFlags; }
    void setItemFlags(int32 value) { itemFlags = value; }
    bool isRepeatForever() const { return (itemFlags & kItemRepeatForever) != 0; }
    bool isPauseAfterRepeats() const { return (itemFlags & kItemPauseAfterRepeats) != 0; }

private:
    MPlayRangeEvent* event = nullptr;
    int32 repeats = 0;
    int32 itemFlags = 0;
};

class MPlayOrderList : public CmLinkedList
{
    CM_DECLARE_CLASS(MPlayOrderList, CmLinkedList)

    MPlayOrderList();
    explicit MPlayOrderList(const char16* name);
    // Copies of the items, the name and the cursor.
    MPlayOrderList(const MPlayOrderList& other);
    MPlayOrderList& operator=(const MPlayOrderList&) = delete;

    // A chain's dependents always hear of it on the GUI thread's next idle pass.
    void changed(int32 code) override;
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;

    const char16* getName() const { return name.text16(); }
    // An empty text leaves the name as it is.
    void setName(const char16* text);
    // The cursor clamped to the last item: -1 for an empty chain.
    int32 getCursor() const;
    void setCursor(int32 index);

    MPlayRangeListItem* itemAt(int32 index) const { return static_cast<MPlayRangeListItem*>(at(index)); }
    bool containsEvent(const MPlayRangeEvent* event) const;
    // The sum of all repeats.
    int32 getStepCount() const;
    // The item whose steps hold `step`; beyond the last step the last item
    // (outputs untouched); -1 for an empty chain.
    int32 findItemAtStep(int32 step, int32* firstStep, int32* repeatIndex) const;
    int32 indexOfItemAtStep(int32 step) const { return findItemAtStep(step, nullptr, nullptr); }
    // The steps before item `index` plus `repeat` clamped to the item's
    // repeats; beyond the last item the total plus `repeat`, unclamped.
    int32 getFirstStepOfItem(int32 index, int32 repeat) const;
    // The first step of the item `delta` items on (clamped to 0 ... count);
    // repeat -1 is that item's last repeat.
    int32 offsetStep(int32 step, int32 delta, int32 repeat) const;

    // Durations in seconds, the ranges' times read in `node`'s domain (seconds
    // without a node). -1.0 for an item that does not exist.
    double getItemDuration(const MDataNode* node, int32 index) const;
    // Items 0 to `index`, included.
    double getElapsedTime(const MDataNode* node, int32 index) const;
    // From the chain's start to the start of `step`; the total beyond the end.
    double getTimeAtStep(const MDataNode* node, int32 step) const;
    double getTotalDuration(const MDataNode* node) const;

    // A range's start and end in seconds, read in `node`'s domain.
    static void getRangeSeconds(const MDataNode* node, const MPlayRangeEvent* event, double& start,
                                double& end);

private:
    FString name;
    int32 cursor = -1;
};
