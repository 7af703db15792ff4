#pragma once
// Accessors: the only way to walk, search and change the events of a data
// node.
//
// Making an accessor takes the project root's read-write lock in its mode (0
// shared read, 1 exclusive write, 2 none) and keeps it until the accessor is
// destroyed; after a write accessor gives its lock back, the node's pending
// changes are announced. The lock is re-entrant for the thread holding it for
// writing, so that thread may open further accessors on the same tree. An
// accessor keeps a position, may skip the events a filter rejects, positions
// by time and inserts and removes events so that the node's order, parent
// links and change bits stay right. Accessors hold no references to their node
// or filter, and must be released promptly.
//
// MArrayAccessor walks an array node by index, MListAccessor a list node by
// the events' own links. Plug-ins see an accessor as an IProjectIterator, a
// part that shares the accessor's reference count.

#include "base/object/cmobject.h"
#include "model/interfaces/iprojectobject.h"

#include <cstddef>

class MAccessor;
class MArrayNode;
class MDataNode;
class MEvent;
class MEventFilter;
class MListNode;
class MRoot;

class MAccessorIteratorPart final : public Veltraxon::IProjectIterator
{
public:
    explicit MAccessorIteratorPart(MAccessor& accessor) : accessor(accessor) {}
    MAccessorIteratorPart(const MAccessorIteratorPart&) = delete;
    MAccessorIteratorPart& operator=(const MAccessorIteratorPart&) = delete;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;

    Veltraxon::IProjectObject2* nextObject() override;
    bool isDone() override;
    void first() override;
    void last() override;
    int32 countObjects() override;
    Veltraxon::IProjectObject2* objectAt(int32 index) override;

private:
    MAccessor& accessor;
};

class MAccessor : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(MAccessor, CmObject)

    enum Mode : int32
    {
        kRead = 0,
        kWrite = 1,
        kUnlocked = 2,
    };

    explicit MAccessor(int32 mode = kRead) : mode(mode) {}
    // The same mode and filter; derived copies take their lock anew.
    MAccessor(const MAccessor& other) : CmObject(other), mode(other.mode), filter(other.filter) {}
    MAccessor& operator=(const MAccessor&) = delete;
    ~MAccessor() override = default;

    // Every walk makes and drops accessors, the players' passes on the
    // transport's timer thread among them: the blocks of the node kinds'
    // accessors come from, and go back to, a recycling pool.
    static constexpr std::size_t kPoolBlockSize = 256;
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size);

    CmObject* clone() const override { return new MAccessor(*this); }
    // Answers IProjectIterator with the accessor's part.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;

    // ----- Virtual operations, in slot order; the base is an empty walk -----
    virtual bool isDone() const { return true; }
    // The current event, then one step forwards (backwards); null when done.
    virtual MEvent* next() { return nullptr; }
    virtual MEvent* previous() { return nullptr; }
    virtual MEvent* current() const { return nullptr; }
    virtual void seek(MEvent* /*event*/) {}
    virtual void first() {}
    virtual void last() {}
    // Stands on the last event that starts at or before the time, or on the
    // first that starts exactly at it; on the first or last event when the
    // time lies before or after them all.
    virtual void seekTime(double time);
    // The event nearest to the time; of two equally near, the earlier.
    virtual MEvent* findNearest(double time);
    virtual bool removeCurrent() { return true; }
    virtual bool remove(MEvent* /*event*/) { return true; }
    virtual bool insert(MEvent* /*event*/) { return true; }
    virtual bool contains(MEvent* /*event*/) const { return false; }
    virtual int32 indexOf(MEvent* /*event*/) const { return -1; }
    virtual MEvent* at(int32 /*index*/) const { return nullptr; }
    virtual int32 count() const { return 0; }
    virtual bool removeAll() { return false; }
    // Stores the filter, then positions on the first event.
    virtual void setFilter(MEventFilter* newFilter);
    virtual MEventFilter* getFilter() const { return filter; }
    virtual Veltraxon::IProjectObject2* nextObject();
    virtual int32 countObjects() const { return count(); }
    virtual Veltraxon::IProjectObject2* objectAt(int32 index) const;
    // The sorted insertion of list nodes; other accessors insert as `insert`.
    virtual bool insertSorted(MEvent* event) { return insert(event); }
    // Puts the event directly before (after) the reference event, for nodes
    // that keep an order of their own; the others refuse.
    virtual bool insertBefore(MEvent* /*reference*/, MEvent* /*event*/) { return false; }
    virtual bool insertAfter(MEvent* /*reference*/, MEvent* /*event*/) { return false; }

    int32 getMode() const { return mode; }
    Veltraxon::IProjectIterator* getIteratorPart() { return &iteratorPart; }

protected:
    bool passes(MEvent* event) const;
    // Takes the lock of the node's root in this accessor's mode; `release`
    // gives it back and, after write access, announces the node's changes.
    void lockNode(MDataNode* node);
    void unlockNode(MDataNode* node);

    int32 mode;
    MEventFilter* filter = nullptr;

private:
    MAccessorIteratorPart iteratorPart{*this};
    MRoot* lockedRoot = nullptr;
};

class MArrayAccessor : public MAccessor
{
    CM_DECLARE_CLASS_NO_RECORD(MArrayAccessor, MAccessor)

    MArrayAccessor(MArrayNode* node, int32 mode);
    // The same node, mode, filter and position; takes its own lock.
    MArrayAccessor(const MArrayAccessor& other);
    ~MArrayAccessor() override;

    bool isDone() const override;
    MEvent* next() override;
    MEvent* previous() override;
    MEvent* current() const override;
    void seek(MEvent* event) override;
    void first() override;
    void last() override;
    void seekTime(double time) override;
    bool removeCurrent() override;
    bool remove(MEvent* event) override;
    bool insert(MEvent* event) override;
    bool contains(MEvent* event) const override;
    int32 indexOf(MEvent* event) const override;
    MEvent* at(int32 index) const override;
    int32 count() const override;
    bool removeAll() override;

    MArrayNode* getNode() const { return node; }
    int32 getIndex() const { return index; }

private:
    MEvent* eventAtIndex(int32 position) const;
    int32 size() const;

    MArrayNode* node;
    int32 index;
};

class MListAccessor : public MAccessor
{
    CM_DECLARE_CLASS_NO_RECORD(MListAccessor, MAccessor)

    MListAccessor(MListNode* node, int32 mode);
    // The same node, mode, filter and current event; takes its own lock.
    MListAccessor(const MListAccessor& other);
    ~MListAccessor() override;

    bool isDone() const override { return currentEvent == nullptr; }
    MEvent* next() override;
    MEvent* previous() override;
    MEvent* current() const override { return currentEvent; }
    // Does not test that the event is in the node.
    void seek(MEvent* event) override { currentEvent = event; }
    void first() override;
    void last() override;
    void seekTime(double time) override;
    bool removeCurrent() override;
    // False, and nothing changes, for an event that is not in this node.
    bool remove(MEvent* event) override;
    bool insert(MEvent* event) override;
    bool contains(MEvent* event) const override;
    int32 indexOf(MEvent* event) const override;
    MEvent* at(int32 index) const override;
    int32 count() const override;
    bool removeAll() override;
    bool insertSorted(MEvent* event) override;

    MListNode* getNode() const { return node; }

private:
    MListNode* node;
    MEvent* currentEvent;
};
