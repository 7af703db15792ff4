#pragma once
// The selection of a tree viewer: the selected entries in the order they were
// added. Code outside the viewers iterates it and gets the data objects (as
// the informer maps them), or the entry itself for an entry without data; the
// viewers reach the entries through newEntryIterator. With notification off
// the duplicate test is skipped, so bulk changes cost one append per entry.

#include "base/containers/cmlinkedlist.h"
#include "gui/editing/gselection.h"

class GTreeEntry;

class GTreeSelection : public GSelection
{
    CM_DECLARE_CLASS_IDENTITY(GTreeSelection, GSelection)

    explicit GTreeSelection(CmObject* owner = nullptr);
    // Count, owner, flags and a copy of the list.
    GTreeSelection(const GTreeSelection& other);
    GTreeSelection& operator=(const GTreeSelection&) = delete;
    ~GTreeSelection() override;
    CmObject* clone() const override { return new GTreeSelection(*this); }

    // Null is refused, and with notification on an object already contained.
    bool add(CmObject* object) override;
    // Identity only: the entry itself, not its data object.
    bool remove(CmObject* object) override;
    bool removeAt(CmIterator* iterator) override;
    using GSelection::removeAt;
    // Announces only when something was selected.
    void removeAll() override;
    // The entry itself or an entry whose data object it is.
    bool contains(const CmObject* object) const override;
    // Yields the mapped objects (GTreeSelectionIterator).
    CmIterator* newIterator() const override;
    int32 getSelectionKind() const override { return kObjectSelection; }

    // Yields the entries themselves.
    CmIterator* newEntryIterator() const { return entries.newIterator(); }
    // The first and the last entry added; null when empty.
    GTreeEntry* firstEntry() const;
    GTreeEntry* lastEntry() const;
    bool containsEntry(const GTreeEntry* entry) const;

private:
    CmLinkedList entries;
};

class GTreeSelectionIterator : public CmIterator
{
public:
    explicit GTreeSelectionIterator(const GTreeSelection& selection);
    GTreeSelectionIterator(const GTreeSelectionIterator&) = delete;
    GTreeSelectionIterator& operator=(const GTreeSelectionIterator&) = delete;
    ~GTreeSelectionIterator() override;

    bool done() const override;
    CmObject* current() const override;
    CmObject* next() override;
    CmObject* previous() override;
    void first() override;
    void last() override;

private:
    CmObject* map(CmObject* element) const;

    const GTreeSelection& selection;
    CmIterator* inner;
};
