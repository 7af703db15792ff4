#pragma once
// Selections: the objects the user has selected in a viewer (events, tracks,
// tree entries, a time range). A selection is a container that neither owns
// nor references what it holds (ownership 0): whoever deletes a selected
// object takes it out of every selection first.
//
// Every change is told to the selection's dependents and then to its owner
// (usually the viewer that made it): `CmObject::changed` calls `didChange`
// after the dependents, and `didChange` hands the change to the owner. The
// list announces its changes deferred, so a burst of edits reaches the views
// once in the idle pass; switching notifications back on announces at once,
// for the caller that switched them off around a bulk change.

#include "base/containers/cmcontainer.h"
#include "base/containers/cmdlinkedlist.h"

class GSelection : public CmContainer
{
    CM_DECLARE_ABSTRACT_CLASS(GSelection, CmContainer)

    // The flags word.
    static constexpr uint32 kNotify = 0x1;

    // The kinds of `getSelectionKind`.
    static constexpr int32 kObjectSelection = 1;
    static constexpr int32 kRangeSelection = 2;

    // Not held: the owner outlives its selection.
    explicit GSelection(CmObject* owner = nullptr);
    GSelection(const GSelection& other);
    GSelection& operator=(const GSelection&) = delete;
    // Withdraws a change still queued for the selection.
    ~GSelection() override;

    // Slots after CmContainer's, in order.
    // A new iterator over the selected objects (the caller deletes it).
    virtual CmIterator* newSelectionIterator() const { return newIterator(); }
    virtual int32 getSelectionKind() const = 0;
    // On announces a change at once; the same state again does nothing.
    virtual void setNotify(bool on);
    // Keeps the current selection for undo; nothing here.
    virtual void storeSelection() {}
    // Drops the contents without telling anybody; nothing here.
    virtual void dropContents() {}
    // A range selection's start and end in seconds of global time, for the
    // exports that cut what they write to it; false here (the time views'
    // range selection answers it).
    virtual bool getRange(double& start, double& end) const
    {
        (void)start;
        (void)end;
        return false;
    }

    // The owner hears `update(selection, 1)` after the dependents.
    void didChange(int32 code) override;
    // Not supported: false, nothing changes.
    bool removeAt(int32 index) override;
    using CmContainer::removeAt;

    bool isNotifying() const { return (flags & kNotify) != 0; }
    CmObject* getOwner() const { return owner; }
    void setOwner(CmObject* object) { owner = object; }

protected:
    // A change, deferred, while notifications are on.
    void announce();

    CmObject* owner = nullptr;
    uint32 flags = kNotify;
};

// The plain selection: distinct objects in the order they were selected.
class GSelectionList : public GSelection
{
    CM_DECLARE_CLASS(GSelectionList, GSelection)

    explicit GSelectionList(CmObject* owner = nullptr);
    // The same owner, notification state and objects in the same order.
    GSelectionList(const GSelectionList& other);
    GSelectionList& operator=(const GSelectionList&) = delete;
    ~GSelectionList() override = default;

    int32 getSelectionKind() const override { return kObjectSelection; }

    // False, and no notice, for an object that is selected already.
    bool add(CmObject* object) override;
    // Announces even when the object was not selected.
    bool remove(CmObject* object) override;
    bool removeAt(CmIterator* iterator) override;
    using GSelection::removeAt;
    // Announces even when the list was empty.
    void removeAll() override;
    // Pointer identity: an equal but different object is not selected.
    bool contains(const CmObject* object) const override;
    CmIterator* newIterator() const override { return items.newIterator(); }

private:
    CmDLinkedList items;
};
