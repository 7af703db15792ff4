#pragma once
// MArrayNode keeps its events sorted by start in an MEventArray, so that an
// event is found by position, or by identity, with a binary search. The array
// also links the same events, in the same order, through their own next and
// previous links, so that an event reaches its neighbours without the array.
//
// Among equal starts events keep the order in which they were inserted. A
// restore keeps the stored order as it is.

#include "base/containers/cmdlinkedlist.h"
#include "base/containers/cmorderedarray.h"
#include "model/nodes/mdatanode.h"

class MEventArray : public CmOrderedArray
{
    CM_DECLARE_CLASS(MEventArray, CmOrderedArray)

    // Empty, growing by 10, owning its events.
    MEventArray();
    // The same ownership as the source; a copy of every event, in order.
    MEventArray(const MEventArray& other);
    // Owning; a copy of every event of the container, sorted.
    explicit MEventArray(const CmContainer& other);
    MEventArray& operator=(const MEventArray&) = delete;
    ~MEventArray() override;

    // Replaces the events by copies of the container's; nothing for itself.
    void assign(const CmContainer& source);

    // Sorted insertion behind every event with the same start.
    bool add(CmObject* element) override;
    bool removeAt(int32 index) override;
    using CmOrderedArray::removeAt;
    void removeAll() override;
    // The events, in order, under "Events" (not owning).
    bool storeAttributes(FAttributes& list) override;
    // Appends the stored events in stored order, without sorting.
    bool restoreAttributes(FAttributes& list) override;
    // A 32-bit count, then each event as an object record.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

    MEvent* eventAt(int32 index) const;
    // The first and last event through the links.
    MEvent* firstLinked() const;
    MEvent* lastLinked() const;

private:
    // Appends without sorting, for restoring.
    bool append(MEvent* event);
    void unlinkAll();

    CmIDLinkedList links;
};

class MArrayNode : public MDataNode
{
    CM_DECLARE_CLASS(MArrayNode, MDataNode)

    explicit MArrayNode(const char16* name = nullptr);
    // A copy of the node with copies of its events (filled by the copier when
    // one is given); every event's parent node becomes the copy.
    MArrayNode(const MArrayNode& other, MNodeCopier* copier = nullptr);
    ~MArrayNode() override;

    int32 count() const override { return events.count(); }
    // Under the root's read lock.
    MEvent* eventAt(int32 index) const override;
    MAccessor* createAccessor(int32 mode) override;
    bool removeEvent(MEvent* event) override;
    bool insertEvent(MEvent* event) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

    // The event's index by identity; -1 when it is not in the node.
    int32 indexOf(const MEvent* event) const;

    // For the node's accessors.
    MEventArray& getEvents() { return events; }
    const MEventArray& getEvents() const { return events; }

private:
    void adoptEvents();

    MEventArray events;
};
