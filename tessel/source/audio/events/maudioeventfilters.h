#pragma once
// Small predicates the audio classes hand to generic walkers: event filters
// (which events of a list to take) and action identifiers (which action of
// an undo history to find).

#include "base/actions/gaction.h"
#include "model/events/meventfilter.h"

class MCommand;
class MDataNode;
class MEvent;

// The node an event stands for: an audio event's clip, else the event's own
// content node.
MDataNode* eventNodeOf(MEvent* event);

// Events of one node.
class MEventNodeFilter : public MEventFilter
{
public:
    explicit MEventNodeFilter(MDataNode* node) : node(node) {}
    bool accepts(MEvent* event) override;

private:
    MDataNode* node;
};

class MEventIsMuted : public MEventFilter
{
public:
    bool accepts(MEvent* event) override;
};

class MEventNotMuted : public MEventFilter
{
public:
    bool accepts(MEvent* event) override;
};

// An action any of whose commands (its own or a sub-action's) changed the
// event.
class MEventActionIdentifier : public GActionIdentifier
{
public:
    explicit MEventActionIdentifier(MEvent* event) : event(event) {}
    bool matches(GAction* action) override;

private:
    MEvent* event;
};

// The action that holds the command, alone or inside its macro. Afterwards
// `blocked` tells whether that macro also changed an event of a node other
// than the command's clip, so that taking the action away would take more.
class PRemoveCommandIdentifier : public GActionIdentifier
{
public:
    explicit PRemoveCommandIdentifier(MCommand* command) : command(command) {}
    bool matches(GAction* action) override;

    bool isBlocked() const { return blocked != 0; }
    int32 blocked = 0;

private:
    MCommand* command;
};
