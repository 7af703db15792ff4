#pragma once
// Virtual groups bind events that lie in different places of a project
// (different parts, different tracks) into one named set without moving them.
// The members stay in their own nodes, owned there; the group only refers to
// them, with a reference each. An event is in at most one group at a time: the
// group mark (kInGroup) on the event says so, and every group refuses a marked
// event.
//
// MVirtualGroupEvent stands for one group among events; MVirtualGroup is its
// node, holding the members; MVNodeAccessor walks and edits the members
// without taking a lock, since the members belong to other nodes.

#include "base/containers/cmlinkedlist.h"
#include "model/access/maccessor.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"

class MVirtualGroup : public MDataNode
{
    CM_DECLARE_CLASS(MVirtualGroup, MDataNode)

    explicit MVirtualGroup(const char16* name = nullptr);
    // The same name, domain and members, each with a reference of the copy's.
    MVirtualGroup(const MVirtualGroup& other);
    // Releases the members; their marks stay.
    ~MVirtualGroup() override;

    // The node's part, then the members as a container of object records.
    bool writeBinary(FArchive& archive) override;
    // Every member read gets the group mark.
    bool readBinary(FArchive& archive) override;
    int32 count() const override { return members.count(); }
    MEvent* eventAt(int32 index) const override;
    MAccessor* createAccessor(int32 mode) override;
    // False for null or a non-member; else unlinked and unmarked.
    bool removeEvent(MEvent* event) override;
    // False for null or a marked event; else marked and appended.
    bool insertEvent(MEvent* event) override;
    // The root of the group alone: the members keep the root of their own
    // nodes.
    void setRoot(MRoot* root) override;

    // ----- Own virtual operations -----
    virtual bool containsEvent(MEvent* event) const;

    CmLinkedList& getMembers() { return members; }
    const CmLinkedList& getMembers() const { return members; }

private:
    CmLinkedList members;
    bool settingRoot = false;
};

class MVirtualGroupEvent : public MEvent
{
    CM_DECLARE_CLASS(MVirtualGroupEvent, MEvent)

    // With a new, empty group of that name.
    explicit MVirtualGroupEvent(const char16* name = nullptr);
    // Shares the group node.
    MVirtualGroupEvent(const MVirtualGroupEvent& other);
    ~MVirtualGroupEvent() override;

    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

    // Level 1: the same name and extra values with a new, empty group; level 2:
    // that copy sharing this group; level 0: a clone (which shares it too).
    MEvent* duplicate(int32 level) override;
    // A group has no place in time.
    void setStart(double /*start*/) override {}
    double getStart() const override { return 0.0; }
    void setLength(double /*length*/) override {}
    double getLength() const override { return 0.0; }
    // Selects (deselects) the members too, in member order.
    void setSelected(bool state) override;
    bool setChildNode(MDataNode* node) override;
    MDataNode* getChildNode() const override { return group; }

    MVirtualGroup* getGroup() const { return group; }
    // The group's accessor in read mode, null without group.
    MAccessor* createNodeAccessor();

private:
    MVirtualGroup* group = nullptr;
};

class MVNodeAccessor : public MAccessor
{
    CM_DECLARE_CLASS_NO_RECORD(MVNodeAccessor, MAccessor)

    // Stands on the first member, whatever a filter will say.
    MVNodeAccessor(MVirtualGroup* group, int32 mode);
    MVNodeAccessor(const MVNodeAccessor& other) = default;

    bool isDone() const override { return index < 0; }
    MEvent* next() override;
    MEvent* previous() override;
    MEvent* current() const override;
    // On the event when it is a member, else done.
    void seek(MEvent* event) override;
    void first() override;
    void last() override;
    // Members are not found by time.
    void seekTime(double /*time*/) override {}
    bool removeCurrent() override;
    bool remove(MEvent* event) override;
    // Takes over the caller's reference, as a removal gives the group's back.
    bool insert(MEvent* event) override;
    bool contains(MEvent* event) const override;
    int32 indexOf(MEvent* event) const override;
    MEvent* at(int32 index) const override;
    int32 count() const override;
    bool removeAll() override;

private:
    MEvent* member(int32 position) const;
    int32 indexOfMember(const MEvent* event) const;
    // The next position from `from` in the direction whose member passes the
    // filter; -1 when there is none.
    int32 passing(int32 from, int32 step) const;

    MVirtualGroup* group;
    // The current member's position in the member list, -1 when done.
    int32 index = -1;
};
