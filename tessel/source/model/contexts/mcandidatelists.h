#pragma once
// Edit candidate lists: what an edit on a selection gathers before it acts,
// each event with the edit context it is edited in, because one time means
// different things in different contexts. MEditCandidateList pairs every event
// with its context; MContextCandidateList groups the events by context, two
// contexts of one owner sharing a group. The option word says which
// references a list holds.

#include "base/containers/cmtarray.h"
#include "base/object/cmobject.h"

class CmArray;
class MDataNode;
class MContext;
class MEditContext;
class MEvent;

class MEditCandidateList : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(MEditCandidateList, CmObject)

    using Pairs = CmAssociationArray<MEvent*, MContext*>;

    // Options: the list holds a reference on every context, on every event.
    static constexpr uint16 kHoldContexts = 0x1;
    static constexpr uint16 kHoldEvents = 0x2;

    // A capacity below 1 grows by 50 at a time.
    explicit MEditCandidateList(uint16 options = 0, int32 capacity = 0);
    // The same pairs and options, with references of its own.
    MEditCandidateList(const MEditCandidateList& other);
    MEditCandidateList& operator=(const MEditCandidateList&) = delete;
    ~MEditCandidateList() override;

    bool add(MEvent* event, MContext* context);
    bool setAt(int32 index, MEvent* event, MContext* context);
    // False, nothing changed, for an index outside the list.
    bool removeAt(int32 index);
    // The first pair of the event; false when there is none.
    bool remove(MEvent* event);
    // Whether a candidate has the node as its child node.
    bool containsContentOf(MDataNode* node) const;
    // The first candidate with the node as its child node; -1 when none.
    int32 indexOfContent(MDataNode* node) const;
    // Moves every pair of the other list here and empties it.
    void takeAll(MEditCandidateList& other);
    void clear();

    int32 count() const { return pairs.count(); }
    MEvent* eventAt(int32 index) const;
    MContext* contextAt(int32 index) const;
    uint16 getOptions() const { return options; }

private:
    void hold(MEvent* event, MContext* context);
    void drop(MEvent* event, MContext* context);

    Pairs pairs;
    uint16 options;
};

class MContextCandidateList : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(MContextCandidateList, CmObject)

    using Groups = CmAssociationArray<MEditContext*, CmArray*>;

    static constexpr uint16 kHoldContexts = 0x1;

    explicit MContextCandidateList(uint16 options = 0);
    // The same groups and options, with its own event arrays and references.
    MContextCandidateList(const MContextCandidateList& other);
    MContextCandidateList& operator=(const MContextCandidateList&) = delete;
    ~MContextCandidateList() override;

    // Into the group of a context with the same owner, else a new group.
    bool add(MEvent* event, MEditContext* context);
    int32 countGroups() const { return groups.count(); }
    MEditContext* groupContext(int32 group) const;
    int32 eventCount(int32 group) const;
    MEvent* eventAt(int32 group, int32 index) const;
    bool containsEvent(MEvent* event) const;
    // Adds every event of the other list here, by its group's context, and
    // empties the other list.
    void takeAll(MContextCandidateList& other);
    void clear();

    uint16 getOptions() const { return options; }

private:
    Groups groups;
    uint16 options;
};
