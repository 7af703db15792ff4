#pragma once
// Commands that change structure or time domain rather than an event's
// times: giving an event another child node, changing the domain of an
// event's content or of a data node, and hiding an automation lane instead of
// removing it. Each swaps a stored value with the current one, so `undoIt` is
// `doIt` again.

#include "model/commands/mcommand.h"
#include "transport/time/ttime.h"

class MSetNodeCommand : public MCommand
{
    CM_DECLARE_CLASS(MSetNodeCommand, MCommand)

    MSetNodeCommand() : MSetNodeCommand(nullptr, nullptr, nullptr) {}
    // Takes a reference of its own on the node; the parent node (the holder
    // of the event) may be null.
    MSetNodeCommand(MEvent* event, MDataNode* parentNode, MDataNode* node);
    MSetNodeCommand(const MSetNodeCommand& other);
    // Releases the node it holds: the one the event does not have now.
    ~MSetNodeCommand() override;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override { doIt(); }

    MEvent* getEvent() const { return event; }
    MDataNode* getHeldNode() const { return node; }

private:
    MEvent* event;
    MDataNode* parentNode;
    MDataNode* node;
};

class MEventDomainCommand : public MCommand
{
    CM_DECLARE_CLASS(MEventDomainCommand, MCommand)

    // Holds the seconds domain.
    MEventDomainCommand() : event(nullptr) {}
    MEventDomainCommand(MEvent* event, const TTimeDomain& domain) : event(event), domain(domain) {}
    MEventDomainCommand(const MEventDomainCommand& other) = default;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override { doIt(); }

    const TTimeDomain& getStoredDomain() const { return domain; }

private:
    MEvent* event;
    TTimeDomain domain;
};

class MNodeDomainCommand : public MCommand
{
    CM_DECLARE_CLASS(MNodeDomainCommand, MCommand)

    // The message a connected track data object of an owning track receives.
    static constexpr const char* kDomainChanged = "Domain Changed";
    // The pending change bit of a new domain.
    static constexpr uint32 kChangeDomain = 0x20;

    // Holds the seconds domain.
    MNodeDomainCommand() : node(nullptr) {}
    MNodeDomainCommand(MDataNode* node, const TTimeDomain& domain) : node(node), domain(domain) {}
    MNodeDomainCommand(const MNodeDomainCommand& other) = default;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override { doIt(); }

    MDataNode* getNode() const { return node; }
    const TTimeDomain& getStoredDomain() const { return domain; }

private:
    MDataNode* node;
    TTimeDomain domain;
};

class MHideAutoTrackCommand : public MCommand
{
    CM_DECLARE_CLASS(MHideAutoTrackCommand, MCommand)

    MHideAutoTrackCommand() : MHideAutoTrackCommand(nullptr) {}
    // Hides the lane on its first run. A lane outside an automation node
    // leaves the command with nothing to do.
    explicit MHideAutoTrackCommand(MEvent* lane);
    MHideAutoTrackCommand(const MHideAutoTrackCommand& other) = default;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override { doIt(); }

    MDataNode* getAutomationNode() const { return automationNode; }
    // The state the next run applies: 0 hidden.
    int32 getShown() const { return shown; }

private:
    MEvent* lane;
    MDataNode* automationNode;
    int32 shown = 0;
};
