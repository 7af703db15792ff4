#pragma once
// MEventSelection: the selection of events in an editor. The selected state
// lives in each event's own flag, so every editor that shows an event agrees
// and a selection outlives the editors; this object only counts and lists
// the selected events of one edit unit, walking its contexts in order (the
// current one first), and sets and clears the flags.
//
// Counting is lazy and exact: add and remove adjust the count when the
// event's state really changes and mark the selection dirty otherwise, so
// selecting many events one by one costs no walk per event. The list is
// rebuilt only when it is iterated after a change. Adding and removing send
// no notices; callers bracket their changes with setNotify and the view's
// selection notices.

#include "base/containers/cmlinkedlist.h"
#include "gui/editing/gselection.h"

#include <vector>

class MAccessor;
class MContext;
class MDataNode;
class MEditUnit;
class MEvent;

class MEventSelection : public GSelection
{
    CM_DECLARE_CLASS_NO_RECORD(MEventSelection, GSelection)

    // The flags word beside GSelection's kNotify.
    static constexpr uint32 kDirty = 0x2;

    // Notices on and dirty, so the first count walks the unit. Neither the
    // owner nor the unit is held.
    MEventSelection(CmObject* owner, MEditUnit* editUnit);
    // The same owner, flags, unit and cached list.
    MEventSelection(const MEventSelection& other);
    MEventSelection& operator=(const MEventSelection&) = delete;
    ~MEventSelection() override;

    // Recounts first when dirty.
    int32 size() const override;
    int32 count() const override { return size(); }
    bool isEmpty() const override { return size() == 0; }
    // Sets the event's selected flag; true. Only events count.
    bool add(CmObject* element) override;
    // Clears the event's selected flag; false.
    bool remove(CmObject* element) override;
    bool removeAt(CmIterator* iterator) override;
    using GSelection::removeAt;
    // Deselects every event of the unit unless the selection is clean and
    // empty.
    void removeAll() override;
    // The event's selected flag.
    bool contains(const CmObject* element) const override;
    // Over the selected events in context order, rebuilt when stale; the
    // caller deletes it.
    CmIterator* newIterator() const override;
    int32 getSelectionKind() const override { return kObjectSelection; }

    // The next count walks the unit again.
    void invalidate();
    bool isDirty() const { return (flags & kDirty) != 0; }
    MEditUnit* getEditUnit() const { return editUnit; }
    // The selected events in walk order (no references).
    void collectEvents(std::vector<MEvent*>& out) const;

protected:
    // The three walks over the unit: clear every flag, list and count the
    // selected events (a node shared by two contexts once). A subclass that
    // spans several units runs them over each.
    virtual void deselectAll();
    virtual void rebuildList() const;
    virtual void recount() const;

    // The walks over one unit.
    static void deselectAllOf(MEditUnit* unit);
    void rebuildListOf(MEditUnit* unit, std::vector<MDataNode*>& visited) const;
    // False when a context yielded no accessor (the count so far stays).
    bool recountOf(MEditUnit* unit, std::vector<MDataNode*>& visited) const;

    mutable CmLinkedList list;
    mutable int32 selectedCount = 0;

private:
    MEditUnit* editUnit;
};
