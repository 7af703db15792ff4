#pragma once
// MInsertCommand puts an event into a data node, MRemoveCommand takes one out.
//
// A node holds one reference of each of its events and gives it back when the
// event leaves. With kCommandOwnsObjects the command holds one reference of
// its event while the event is outside the document (an insertion while new
// or undone, a removal while done) and releases it when destroyed then;
// without it the command never holds one and whoever keeps the event keeps it.
//
// An event entering the active project's tree is attached to the engine
// (`refreshContent`), one leaving it is detached first (`invalidateContexts`),
// unless the command has kNoAttach.

#include "model/commands/mcommand.h"

#include <functional>

class MAccessor;

// Keeps track of the one reference a command may hold of its event.
class MHeldEvent
{
public:
    MHeldEvent(MEvent* event, bool held) : event(event), held(held && event) {}
    // A copy that holds takes a reference of its own.
    MHeldEvent(const MHeldEvent& other);
    MHeldEvent& operator=(const MHeldEvent&) = delete;
    ~MHeldEvent();

    MEvent* get() const { return event; }
    bool isHeld() const { return held; }
    // Inserts through the accessor; the node takes the held reference, or a
    // new one when none is held. False, nothing changed, when refused.
    bool putInto(MAccessor& accessor);
    // The same with an insertion of the caller's.
    bool put(const std::function<bool(MEvent*)>& insert);
    // Removes through the accessor; the node's reference is kept when `keep`
    // is set, else given back. False when the node does not hold the event.
    bool takeFrom(MAccessor& accessor, bool keep);
    // Someone else keeps the event: the reference taken over is not the
    // command's to give back.
    void forget() { held = false; }

private:
    MEvent* event;
    bool held;
};

class MInsertCommand : public MCommand
{
    CM_DECLARE_CLASS(MInsertCommand, MCommand)

    enum InsertFlags : uint16
    {
        kNoAttach = 0x8,
        kUniqueName = 0x10,
    };

    MInsertCommand() : MInsertCommand(nullptr, nullptr) {}
    // Takes over the caller's reference of the event.
    MInsertCommand(MEvent* event, MDataNode* node);
    MInsertCommand(const MInsertCommand& other) = default;
    ~MInsertCommand() override;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override;

    MEvent* getEvent() const { return event.get(); }
    MDataNode* getNode() const { return node; }

private:
    MHeldEvent event;
    MDataNode* node;
};

class MRemoveCommand : public MCommand
{
    CM_DECLARE_CLASS(MRemoveCommand, MCommand)

    enum RemoveFlags : uint16
    {
        kNoAttach = 0x8,
    };

    MRemoveCommand() : MRemoveCommand(nullptr, nullptr) {}
    MRemoveCommand(MEvent* event, MDataNode* node);
    MRemoveCommand(const MRemoveCommand& other) = default;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override;

    MEvent* getEvent() const { return event.get(); }
    MDataNode* getNode() const { return node; }

private:
    MHeldEvent event;
    MDataNode* node;
};
