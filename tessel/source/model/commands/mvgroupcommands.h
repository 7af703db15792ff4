#pragma once
// Commands that make a virtual group of given events and dissolve the group
// an event belongs to. The group event that keeps the groups (normally the
// project root) holds a group while it is in its list; taking it out hands
// that reference to the command, which gives it back when destroyed while
// the group is out.

#include "base/containers/cmlinkedlist.h"
#include "model/commands/mcommand.h"

class MGroupEvent;

class MVGroupCreateCommand : public MCommand
{
    CM_DECLARE_CLASS(MVGroupCreateCommand, MCommand)

    MVGroupCreateCommand() : MVGroupCreateCommand(nullptr) {}
    explicit MVGroupCreateCommand(MGroupEvent* owner) : owner(owner) {}
    // A copy holds no group: it makes one of its own when it runs new.
    MVGroupCreateCommand(const MVGroupCreateCommand& other);
    ~MVGroupCreateCommand() override;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override;

    // Once only: an event already listed is not added again.
    void addEvent(MEvent* event);

    MVirtualGroupEvent* getGroup() const { return group; }
    const CmLinkedList& getMembers() const { return members; }

private:
    CmLinkedList members;
    MGroupEvent* owner;
    MVirtualGroupEvent* group = nullptr;
    // Whether the command holds the group's reference (it is out of the list).
    bool held = false;
};

class MVGroupRemoveCommand : public MCommand
{
    CM_DECLARE_CLASS(MVGroupRemoveCommand, MCommand)

    MVGroupRemoveCommand() : MVGroupRemoveCommand(nullptr, nullptr) {}
    // The group the event is in; none when it is in no group.
    MVGroupRemoveCommand(MGroupEvent* owner, MEvent* event);
    // A copy holds nothing.
    MVGroupRemoveCommand(const MVGroupRemoveCommand& other);
    ~MVGroupRemoveCommand() override;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override;

    MVirtualGroupEvent* getGroup() const { return group; }

private:
    MGroupEvent* owner;
    MVirtualGroupEvent* group;
    bool held = false;
};
