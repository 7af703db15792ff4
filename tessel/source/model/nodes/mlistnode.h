#pragma once
// MListNode keeps its events in an intrusive doubly linked list (MEventList),
// through the events' own links, sorted by start and among equal starts by
// vertical position. Parts, the track list and the signature and transpose
// tracks keep their events this way.
//
// A list has no random access, so a node of more than 200 events keeps a
// sparse index of every 200th event for positioning by time. Every change of
// membership marks the index stale and the next positioning rebuilds it; it is
// not rebuilt while the node's owner is being recorded. Readers position under
// the shared read lock, so the rebuild runs under a small lock of the node's
// own.

#include "base/containers/cmarray.h"
#include "base/containers/cmdlinkedlist.h"
#include "base/threads/flock.h"
#include "model/nodes/mdatanode.h"

class MEventList : public CmIDLinkedList
{
    CM_DECLARE_CLASS(MEventList, CmIDLinkedList)

    MEventList() = default;
    // The same ownership as the source; copies of its events in their order.
    MEventList(const MEventList& other);
    // Owning; copies of the container's events, inserted sorted.
    explicit MEventList(const CmContainer& other);
    MEventList& operator=(const MEventList&) = delete;
    ~MEventList() override;

    // Replaces the events by copies of the container's, in its order; nothing
    // for itself.
    void assign(const CmContainer& source);

    // Appends at the tail; refuses null.
    bool add(CmObject* element) override;
    // Events are compared by identity only by the node's own operations, so
    // these report that no event is here (and `remove` removes nothing).
    CmObject* find(const CmObject* object) const override;
    bool contains(const CmObject* object) const override;
    CmIDLink* find(const CmIDLink* link) const;
    bool contains(const CmIDLink* link) const;

    // Sorted insertion: by start, then after the last event with a smaller
    // vertical position; events of vertical 0 keep their insertion order. False
    // for an event that is already in the list.
    bool insertSorted(MEvent* event);

    bool storeAttributes(FAttributes& list) override;
    // Appends the stored events in stored order.
    bool restoreAttributes(FAttributes& list) override;
    // A 32-bit count, then each event as an object record; a failed event
    // ends the writing and the count is corrected to what was written.
    bool writeBinary(FArchive& archive) override;
    // Events whose class cannot be made or that fail to read themselves are
    // skipped; other failures end reading.
    bool readBinary(FArchive& archive) override;

    MEvent* firstEvent() const;
    MEvent* lastEvent() const;
    // Unlinks every event, clearing its links, and releases by ownership.
    void clear();

    // The binary form of a list of events, shared with the list nodes; `read`
    // hands each event read to `adopt`.
    static bool writeEvents(FArchive& archive, const CmIDLinkedList& events);
    static bool readEvents(FArchive& archive, CmIDLinkedList& events, MDataNode* parent);
};

class MListNode : public MDataNode
{
    CM_DECLARE_CLASS(MListNode, MDataNode)

    static constexpr int32 kIndexStep = 200;

    explicit MListNode(const char16* name = nullptr);
    // A copy of the node with copies of its events (filled by the copier when
    // one is given); every event's parent node becomes the copy.
    MListNode(const MListNode& other, MNodeCopier* copier = nullptr);
    ~MListNode() override;

    int32 count() const override { return events.count(); }
    // Through a read accessor.
    MEvent* eventAt(int32 index) const override;
    MAccessor* createAccessor(int32 mode) override;
    bool removeEvent(MEvent* event) override;
    bool insertEvent(MEvent* event) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

    // Refills the sparse index from the list; nothing while the first owner is
    // recording (the index stays stale).
    void rebuildIndex();
    // Rebuilds a stale index, then answers the indexed event that the search
    // for the time starts from, or null when the index cannot help.
    MEvent* indexedStart(double time);
    int32 getIndexCount() const;
    MEvent* getIndexEntry(int32 position) const;

    // For the node's accessors.
    MEventList& getEvents() { return events; }
    const MEventList& getEvents() const { return events; }

private:
    void adoptEvents();

    MEventList events;
    CmArray index{0, 10};
    mutable FLock indexLock;
};

// The node of an automation list; only its class differs.
class MAutoListNode : public MListNode
{
    CM_DECLARE_CLASS(MAutoListNode, MListNode)

    explicit MAutoListNode(const char16* name = nullptr) : MListNode(name) {}
    MAutoListNode(const MAutoListNode& other) = default;
};

// The node of a part.
class MPartNode : public MListNode
{
    CM_DECLARE_CLASS(MPartNode, MListNode)

    explicit MPartNode(const char16* name = nullptr) : MListNode(name) {}
    MPartNode(const MPartNode& other) = default;

    // A write accessor on the content of a part being recorded first sends
    // "WriteAccessInRecord" to the part's track.
    MAccessor* createAccessor(int32 mode) override;
};
