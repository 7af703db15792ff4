#pragma once
// The least model the editors' benchmarks build their documents from: plain
// events with the fields an editor moves, parts that hold a node of them,
// and a root over one node with its own lock and, when asked, an undo
// history and deferred node notices (a changed node tells its dependents on
// the next idle pass, as the project's update queue does).

#include "base/actions/gactionprocessor.h"
#include "base/threads/frwlock.h"
#include "model/editing/meditmethods.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"

#include <string>

namespace EventBench
{

// Moves `held` to `node`, as an owner that holds one reference.
inline void holdNode(MEvent* owner, MDataNode*& held, MDataNode* node)
{
    if (node == held) return;
    if (node)
    {
        node->retain();
        node->addOwner(owner);
    }
    if (held)
    {
        held->removeOwner(owner);
        held->releaseRef();
    }
    held = node;
}

class Event : public MEvent
{
    CM_DECLARE_CLASS_NO_RECORD(Event, MEvent)

    Event(double start, double length, int32 row = 0) : start(start), length(length), row(row) {}
    Event(const Event& other) = default;
    void setStart(double value) override { start = value; }
    double getStart() const override { return start; }
    void setLength(double value) override { length = value; }
    double getLength() const override { return length; }
    void setOffset(double value) override { offset = value; }
    double getOffset() const override { return offset; }
    int32 getVertical() const override { return row; }
    void setVertical(int32 value) override { row = value; }
    int32 getPriority() const override { return priority; }
    void setPriority(int32 value) override { priority = value; }
    const char16* getName() const override { return name.empty() ? MEvent::getName() : name.c_str(); }

    double start;
    double length;
    int32 row;
    double offset = 0.0;
    int32 priority = 0;
    std::u16string name;
    uint32 colour = 0;
};

// A part: holds the node of its events; with edit methods when given.
class Part : public Event
{
    CM_DECLARE_CLASS_NO_RECORD(Part, Event)

    explicit Part(MDataNode* node, MEditMethods* methods = nullptr) : Event(0.0, 0.0), methods(methods)
    {
        setChildNode(node);
    }
    Part(const Part& other) : Event(other), methods(other.methods) { setChildNode(other.child); }
    ~Part() override { setChildNode(nullptr); }
    bool setChildNode(MDataNode* node) override
    {
        holdNode(this, child, node);
        return true;
    }
    MDataNode* getChildNode() const override { return child; }
    bool isPart() const override { return true; }
    MEditMethods* getEditMethods() const override { return methods ? methods : Event::getEditMethods(); }

private:
    MDataNode* child = nullptr;
    MEditMethods* methods;
};

struct RootOptions
{
    double length = 1800.0;
    bool history = false;
    bool deferNodeChanges = false;
};

class Root : public MRoot
{
    CM_DECLARE_CLASS_NO_RECORD(Root, MRoot)

    explicit Root(RootOptions options = {})
        : options(options), history(options.history ? new GActionProcessor : nullptr)
    {
    }
    Root(const Root& other) : MRoot(other), options(other.options) {}
    ~Root() override
    {
        if (history) history->releaseRef();
        if (child)
        {
            MDataNode* node = child;
            node->retain();
            setChildNode(nullptr);
            node->setRoot(nullptr);
            node->releaseRef();
        }
    }
    void setStart(double) override {}
    double getStart() const override { return 0.0; }
    void setLength(double) override {}
    double getLength() const override { return options.length; }
    bool setChildNode(MDataNode* node) override
    {
        holdNode(this, child, node);
        return true;
    }
    MDataNode* getChildNode() const override { return child; }
    FRwLock& getModelLock() override { return lock; }
    bool queueNode(MDataNode* node) override
    {
        if (!options.deferNodeChanges) return false;
        node->CmObject::deferChanged(1);
        return true;
    }
    void dequeueNode(MDataNode*) override {}
    bool hasBeenActivated() const override { return false; }
    Veltraxon::ITempoTrack* getTempoTrack() const override { return nullptr; }
    Veltraxon::ISignatureTrack* getSignatureTrack() const override { return nullptr; }
    bool isChangedByRecording(MEvent*) override { return false; }
    GActionProcessor* getActionHistory() const override
    {
        return history ? history : MRoot::getActionHistory();
    }

private:
    RootOptions options;
    GActionProcessor* history = nullptr;
    FRwLock lock{"EventBench::Root"};
    MDataNode* child = nullptr;
};

} // namespace EventBench
