#pragma once
// What crosses the plug-in interface with each block besides audio: the
// parameter changes (one queue of up to 8 points per parameter, up to 128
// queues) and the events (up to 2047). All storage is made in advance on the
// GUI thread, so filling and reading them on the audio thread allocates
// nothing. `SChangeRing` carries the plug-in's own changes from the audio
// thread to the GUI thread: one writer, one reader, no lock.

#include "audio/plugins/interface/qebinterfaces.h"
#include "base/containers/cmarray.h"

#include <atomic>
#include <memory>

class QebPointValue : public CmObject
{
public:
    float value = 0.0f;
    int32 sampleOffset = 0;
};

class QebParamValueQueue : public CmObject, public Veltraxon::Qeb::IParamValueQueue
{
public:
    static constexpr int32 kMaxPoints = 8;

    QebParamValueQueue();
    QebParamValueQueue(const QebParamValueQueue&) = delete;
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    Veltraxon::Qeb::ParamID parameterId() QUIVRA_NONBLOCKING override { return id; }
    int32 pointCount() QUIVRA_NONBLOCKING override { return count; }
    // Checked against the point array, not against the points in use.
    tresult pointAt(int32 index, int32& sampleOffset,
                    Veltraxon::Qeb::ParamValue& value) QUIVRA_NONBLOCKING override;
    // Kept in the order added; the ninth point of a block is refused.
    tresult addPoint(int32 sampleOffset, Veltraxon::Qeb::ParamValue value,
                     int32& index) QUIVRA_NONBLOCKING override;

    void clear() QUIVRA_NONBLOCKING { count = 0; }
    void setParameterId(Veltraxon::Qeb::ParamID parameter) QUIVRA_NONBLOCKING { id = parameter; }

private:
    Veltraxon::Qeb::ParamID id = 0;
    int32 count = 0;
    QebPointValue points[kMaxPoints];
};

class QebParameterChanges : public CmObject, public Veltraxon::Qeb::IParameterChanges
{
public:
    static constexpr int32 kMaxQueues = 128;

    QebParameterChanges() = default;
    QebParameterChanges(const QebParameterChanges&) = delete;
    ~QebParameterChanges() override;
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    int32 queueCount() QUIVRA_NONBLOCKING override { return used; }
    Veltraxon::Qeb::IParamValueQueue* queueAt(int32 index) QUIVRA_NONBLOCKING override;
    // The next free queue, even when one for the parameter is in use already;
    // null when all are in use.
    Veltraxon::Qeb::IParamValueQueue* addQueue(Veltraxon::Qeb::ParamID id,
                                               int32& index) QUIVRA_NONBLOCKING override;

    // The queue in use for the parameter, else a new one.
    Veltraxon::Qeb::IParamValueQueue* findOrAddQueue(Veltraxon::Qeb::ParamID id,
                                                     int32& index) QUIVRA_NONBLOCKING;
    bool contains(Veltraxon::Qeb::ParamID id) const QUIVRA_NONBLOCKING;
    // Empties the queues used in this block and frees them for the next.
    void clear() QUIVRA_NONBLOCKING;
    // Appends `count` queues, at most 128 in all (GUI thread).
    void allocate(int32 count);
    int32 allocatedCount() const { return allocated; }

private:
    int32 used = 0;
    int32 allocated = 0;
    QebParamValueQueue** queues = nullptr;
};

class QebEventList : public CmObject, public Veltraxon::Qeb::IEventList
{
public:
    static constexpr int32 kSlots = 2048;

    QebEventList();
    QebEventList(const QebEventList&) = delete;
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    int32 eventCount() QUIVRA_NONBLOCKING override { return count; }
    tresult eventAt(int32 index, Veltraxon::Qeb::Event& event) QUIVRA_NONBLOCKING override;
    // Out of memory once 2047 events are in the list.
    tresult addEvent(Veltraxon::Qeb::Event& event) QUIVRA_NONBLOCKING override;
    void clear() QUIVRA_NONBLOCKING { count = 0; }

private:
    Veltraxon::Qeb::Event events[kSlots];
    int32 count = 0;
};

// One parameter change on its way to the GUI thread.
class SChange : public CmObject
{
public:
    static constexpr double kEmpty = 1e16;

    double time = kEmpty;
    uint32 id = 0xFFFFFFFF;
    float value = 0.0f;
};

// Single producer (the processing thread pushes), single consumer (the GUI
// thread pops); each side moves only its own index, and the release store of
// an index publishes the record behind it. Changes come out in push order,
// and one stamped after `now` holds back those behind it.
class SChangeRing
{
public:
    static constexpr int32 kMaxCapacity = 128;

    SChangeRing() = default;
    SChangeRing(const SChangeRing&) = delete;
    SChangeRing& operator=(const SChangeRing&) = delete;

    // At most 128 records (GUI thread, while nothing pushes or pops).
    void allocate(int32 count);
    // False when the ring is full.
    bool push(uint32 id, float value, double time) QUIVRA_NONBLOCKING;
    bool pop(double now, uint32& id, float& value) QUIVRA_NONBLOCKING;

    int32 getCapacity() const { return capacity; }
    int32 getCount() const { return entries.load(std::memory_order_relaxed); }

private:
    int32 capacity = 0;
    std::unique_ptr<SChange[]> records;
    // Both run modulo twice the capacity, so that full and empty differ; the
    // slot is the index modulo the capacity.
    std::atomic<uint32> readIndex{0};
    std::atomic<uint32> writeIndex{0};
    std::atomic<int32> entries{0};
};
