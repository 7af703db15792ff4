#pragma once
// Small event classes and a project root for the tree's tests: a timed event,
// a point event, a container event with a child node, a track and a root with
// a lock, an update queue that tests drain themselves, and settable tempo and
// signature tracks.

#include "base/containers/cmlinkedlist.h"
#include "base/threads/frwlock.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "transport/time/marchivemode.h"

#include <string>
#include <vector>

namespace ModelTesting
{

// Sets archive mode bits for a scope and puts the word back as it was.
class ArchiveModeScope
{
public:
    explicit ArchiveModeScope(uint32 bits) : previous(MArchiveMode.fetch_or(bits)) {}
    ~ArchiveModeScope() { MArchiveMode = previous; }
    ArchiveModeScope(const ArchiveModeScope&) = delete;
    ArchiveModeScope& operator=(const ArchiveModeScope&) = delete;

private:
    uint32 previous;
};

// An event with its own start, length, offset, priority, vertical and extra value.
class TimedEvent : public MEvent
{
    CM_DECLARE_CLASS(TimedEvent, MEvent)

    explicit TimedEvent(double start = 0.0, double length = 0.0, int32 vertical = 0)
        : start(start), length(length), vertical(vertical)
    {
    }
    TimedEvent(const TimedEvent& other) = default;

    void setStart(double value) override { start = value; }
    double getStart() const override { return start; }
    void setLength(double value) override { length = value; }
    double getLength() const override { return length; }
    void setOffset(double value) override { offset = value; }
    double getOffset() const override { return offset; }
    int32 getVertical() const override { return vertical; }
    void setVertical(int32 value) override { vertical = value; }
    int32 getPriority() const override { return priority; }
    void setPriority(int32 value) override { priority = value; }
    int32 getSecondaryPosition() const override { return secondary; }
    double getExtraValue() const override { return extra; }
    void setExtraValue(double value) override { extra = value; }

    // Sets a flag bit as the derived event kinds do.
    void raise(uint32 bits) { flags |= bits; }

    double start;
    double length;
    int32 vertical;
    double offset = 0.0;
    int32 priority = 0;
    int32 secondary = 0;
    double extra = 0.0;
};

class PointEvent : public TimedEvent
{
    CM_DECLARE_CLASS(PointEvent, TimedEvent)

    explicit PointEvent(double start = 0.0) : TimedEvent(start, 0.0) {}
    PointEvent(const PointEvent& other) = default;

    bool isPointEvent() const override { return true; }
};

// A container: holds its child node with a reference and is one of its owners.
class ContainerEvent : public TimedEvent
{
    CM_DECLARE_CLASS(ContainerEvent, TimedEvent)

    explicit ContainerEvent(double start = 0.0, double length = 0.0, MDataNode* node = nullptr)
        : TimedEvent(start, length)
    {
        setChildNode(node);
    }
    // Shares the child node.
    ContainerEvent(const ContainerEvent& other) : TimedEvent(other) { setChildNode(other.child); }
    ~ContainerEvent() override { setChildNode(nullptr); }

    bool setChildNode(MDataNode* node) override;
    MDataNode* getChildNode() const override { return child; }
    bool isPart() const override { return part; }

    bool part = true;

private:
    MDataNode* child = nullptr;
};

class TestTrackData : public MTrack
{
    CM_DECLARE_CLASS_NO_RECORD(TestTrackData, MTrack)

    TestTrackData() = default;
    TestTrackData(const TestTrackData& other) = default;

    void setCurrentPart(MEvent* part, bool current, bool flag) override
    {
        calls.push_back({part, current, flag});
    }

    struct Call
    {
        MEvent* part;
        bool current;
        bool flag;
    };
    std::vector<Call> calls;
};

class TestTrack : public MTrackEvent
{
    CM_DECLARE_CLASS(TestTrack, MTrackEvent)

    explicit TestTrack(MDataNode* node = nullptr, double timeOffset = 0.0);
    TestTrack(const TestTrack& other);
    ~TestTrack() override;

    void setStart(double value) override { start = value; }
    double getStart() const override { return start; }
    void setLength(double value) override { length = value; }
    double getLength() const override { return length; }
    bool setChildNode(MDataNode* node) override;
    MDataNode* getChildNode() const override { return child; }

    MTrack* getTrack() const override { return data; }
    double getTimeOffset() const override { return timeOffset; }
    void extendDirtyRange(double from, double to) override { dirty.push_back({from, to}); }
    void clearDirtyRange() override { ++clears; }
    bool notify(FMessage& message) override;

    double start = 0.0;
    double length = 100.0;
    double timeOffset;
    TestTrackData* data;
    std::vector<std::pair<double, double>> dirty;
    int32 clears = 0;
    std::vector<MDataNode*> updates;

private:
    MDataNode* child = nullptr;
};

class TestRoot : public MRoot
{
    CM_DECLARE_CLASS(TestRoot, MRoot)

    explicit TestRoot(MDataNode* node = nullptr, double length = 100.0);
    TestRoot(const TestRoot& other);
    ~TestRoot() override;

    void setStart(double value) override { start = value; }
    double getStart() const override { return start; }
    void setLength(double value) override { length = value; }
    double getLength() const override { return length; }
    bool setChildNode(MDataNode* node) override;
    MDataNode* getChildNode() const override { return child; }

    FRwLock& getModelLock() override { return lock; }
    bool queueNode(MDataNode* node) override;
    void dequeueNode(MDataNode* node) override;
    bool hasBeenActivated() const override { return activated; }
    Veltraxon::ITempoTrack* getTempoTrack() const override { return tempo; }
    Veltraxon::ISignatureTrack* getSignatureTrack() const override { return signature; }
    bool isChangedByRecording(MEvent* event) override;

    // The update pass: announces every queued node.
    void drainQueue();

    double start = 0.0;
    double length;
    bool activated = false;
    // When true the root takes changed nodes into its queue.
    bool queues = false;
    std::vector<MDataNode*> queued;
    std::vector<MEvent*> recorded;
    Veltraxon::ITempoTrack* tempo = nullptr;
    Veltraxon::ISignatureTrack* signature = nullptr;

private:
    FRwLock lock{"TestRoot"};
    MDataNode* child = nullptr;
};

// Starts of the events of a node in walking order.
std::vector<double> startsOf(MDataNode* node);
std::vector<int32> verticalsOf(MDataNode* node);

// A small test tree: a root whose list node holds the given containers.
struct Tree
{
    Tree();
    ~Tree();
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    // Inserts through a write accessor; the node takes the caller's reference.
    static bool insert(MDataNode* node, MEvent* event);

    TestRoot* root;
    MDataNode* top;
};

} // namespace ModelTesting
