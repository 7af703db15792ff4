#pragma once
// The commands that change where an event lies in time. Times are local times
// in the domain of the node that holds the event; the caller converts.
//
// MMoveInsideCommand moves an event within its node and may change its
// vertical position and priority with it (the editors' drag). MMoveCommand
// moves an event from one node to another. MSimpleMoveCommand only changes
// the start and re-sorts the event; MShiftCommand changes the start and keeps
// the event's place in the node's order, for shifts that keep the order of
// all events.
//
// Each stores the values to apply and swaps them with the event's own when it
// runs, so running again undoes it (MMoveCommand moves the event back). None
// owns the event or the nodes.

#include "model/commands/mcommand.h"

class MMoveInsideCommand : public MCommand
{
    CM_DECLARE_CLASS(MMoveInsideCommand, MCommand)

    MMoveInsideCommand() = default;
    // A vertical of -1 leaves the event's vertical position alone.
    MMoveInsideCommand(MEvent* event, MDataNode* node, double start, int32 priority, int32 vertical);
    MMoveInsideCommand(const MMoveInsideCommand& other) = default;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override { doIt(); }
    // The same event in the same node: one undo covers a whole drag.
    bool uniteWith(MCommand* newer) override;

    MEvent* getEvent() const { return event; }
    MDataNode* getNode() const { return node; }
    double getStart() const { return start; }
    int32 getVertical() const { return vertical; }
    int32 getPriority() const { return priority; }

private:
    MEvent* event = nullptr;
    MDataNode* node = nullptr;
    double start = 0.0;
    int32 vertical = -1;
    int32 priority = 0;
};

class MMoveCommand : public MCommand
{
    CM_DECLARE_CLASS(MMoveCommand, MCommand)

    MMoveCommand() = default;
    MMoveCommand(MEvent* event, MDataNode* source, MDataNode* target, double start, int32 priority);
    MMoveCommand(const MMoveCommand& other) = default;

    // The target node, then the source node.
    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    // Moves the event back into the source node with its old start and priority.
    void undoIt() override;

    MEvent* getEvent() const { return event; }
    MDataNode* getSource() const { return source; }
    MDataNode* getTarget() const { return target; }

private:
    // Takes the event out of `from`, swaps the stored values in and puts it
    // into `to`. False, nothing changed, without write access to both nodes or
    // when `from` does not hold the event.
    bool transfer(MDataNode* from, MDataNode* to);

    MEvent* event = nullptr;
    MDataNode* source = nullptr;
    MDataNode* target = nullptr;
    double start = 0.0;
    int32 priority = 0;
};

class MSimpleMoveCommand : public MCommand
{
    CM_DECLARE_CLASS(MSimpleMoveCommand, MCommand)

    MSimpleMoveCommand() = default;
    MSimpleMoveCommand(MEvent* event, MDataNode* node, double start);
    MSimpleMoveCommand(const MSimpleMoveCommand& other) = default;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override { doIt(); }
    bool uniteWith(MCommand* newer) override;

    MEvent* getEvent() const { return event; }
    MDataNode* getNode() const { return node; }
    double getStart() const { return start; }

private:
    MEvent* event = nullptr;
    MDataNode* node = nullptr;
    double start = 0.0;
};

class MShiftCommand : public MCommand
{
    CM_DECLARE_CLASS(MShiftCommand, MCommand)

    MShiftCommand() = default;
    MShiftCommand(MEvent* event, MDataNode* node, double start);
    MShiftCommand(const MShiftCommand& other) = default;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override { doIt(); }

    MEvent* getEvent() const { return event; }
    MDataNode* getNode() const { return node; }
    double getStart() const { return start; }

private:
    MEvent* event = nullptr;
    MDataNode* node = nullptr;
    double start = 0.0;
};
