#pragma once
// How plug-in parameter values travel between the GUI thread and the thread
// that processes the plug-in, without locks.
//
// Host side to plug-in: the GUI thread publishes a value's normalised value
// and queues the value in the pending ring (one writer, one reader, atomic
// indexes, full when the next write index is the read index). A value's
// pending flag keeps it in the ring at most once, so the processor gets the
// value it has when the block is prepared, not every step on the way. The
// drain before each block takes as many entries as the ring held when it
// started; a value for which no queue is free stays in the ring for the next
// block, and a value that met a full ring waits on the GUI side and is queued
// again by the next queueing or idle pass, so no edit is lost.
//
// Plug-in to host: the plug-in's output changes, and the changes MIDI
// controllers made to parameters, go into the change history with a time
// stamp; the GUI thread applies each once its stamp has passed.
//
// The MIDI inputs and outputs and the automation client are interfaces here:
// the MIDI layer and the automation sit above the engine.

#include "audio/plugins/host/qebparameterchanges.h"

#include <atomic>
#include <memory>
#include <vector>

class UValue;

// What crosses threads of a plug-in parameter's host value.
class QebFlowValue
{
public:
    explicit QebFlowValue(Veltraxon::Qeb::ParamID id = 0) : flowId(id) {}
    QebFlowValue(const QebFlowValue&) = delete;
    QebFlowValue& operator=(const QebFlowValue&) = delete;
    virtual ~QebFlowValue() = default;

    Veltraxon::Qeb::ParamID getFlowId() const QUIVRA_NONBLOCKING { return flowId; }
    void setFlowId(Veltraxon::Qeb::ParamID id) { flowId = id; }

    // The normalised value the processor gets (GUI thread writes). The
    // writer publishes and then looks at the pending flag, the reader clears
    // the flag and then reads: in one total order, so either the reader sees
    // the new value or the writer sees the flag clear and queues it again.
    void publish(double normalized) { published.store(normalized, std::memory_order_seq_cst); }
    double getPublished() const QUIVRA_NONBLOCKING { return published.load(std::memory_order_seq_cst); }

    // Queued in the pending ring, or being changed by the plug-in's controller
    // and not to be queued.
    bool isPending() const QUIVRA_NONBLOCKING { return pending.load(std::memory_order_seq_cst); }
    void setPending(bool state) QUIVRA_NONBLOCKING { pending.store(state, std::memory_order_seq_cst); }
    // An edit began through the value's own begin-edit: never latched.
    bool isEditBegun() const { return editBegun.load(std::memory_order_relaxed); }
    void setEditBegun(bool state) { editBegun.store(state, std::memory_order_relaxed); }

private:
    friend class QebParameterFlow;

    Veltraxon::Qeb::ParamID flowId;
    std::atomic<double> published{0.0};
    std::atomic<bool> pending{false};
    std::atomic<bool> editBegun{false};
    // GUI thread only: waiting for room in the ring.
    bool waiting = false;
};

struct QebAutomationPoint
{
    double time = 0.0; // seconds, the block's time base
    double value = 0.0;
    int32 kind = 0; // 2: not sent to the plug-in
};

// The automation client of a device, as far as the parameter flow uses it.
class IQebAutomationClient
{
public:
    // The automated parameters, read on the processing thread.
    virtual int32 countAutomated() QUIVRA_NONBLOCKING = 0;
    virtual Veltraxon::Qeb::ParamID automatedId(int32 index) QUIVRA_NONBLOCKING = 0;
    // Up to `maximum` points of [from, to) in time order; answers the count.
    virtual int32 pointsInRange(int32 index, double from, double to, QebAutomationPoint* points,
                                int32 maximum) QUIVRA_NONBLOCKING = 0;
    virtual bool isWriting() = 0;
    virtual void recordValue(double time, CmObject* device, UValue* value) = 0;

protected:
    ~IQebAutomationClient() = default;
};

// A MIDI input of the device, as the block preparation sees it.
class IQebEventInput
{
public:
    // The events due before `end` (seconds) into `events`; with `changes`,
    // mapped controllers become parameter changes instead.
    virtual void collectBlockEvents(int32 bus, double start, double end, QebEventList& events,
                                    QebParameterChanges* changes) QUIVRA_NONBLOCKING = 0;

protected:
    ~IQebEventInput() = default;
};

// A MIDI output of the device.
class IQebEventOutput
{
public:
    // One output event of the block that starts at `blockStart` (samples).
    virtual void sendPluginEvent(const Veltraxon::Qeb::Event& record, int64 blockStart,
                                 double secondsPerSample) QUIVRA_NONBLOCKING = 0;

protected:
    ~IQebEventOutput() = default;
};

// The ring of values waiting for the processor: one writer (the GUI thread)
// and one reader (the processing thread), each moving only its own index; the
// release store of an index publishes the slot behind it. One slot stays
// free, so the ring is full when the next write index is the read index.
class QebPendingRing
{
public:
    QebPendingRing() = default;
    QebPendingRing(const QebPendingRing&) = delete;
    QebPendingRing& operator=(const QebPendingRing&) = delete;

    // Room for `count` values (count + 1 slots); empties the ring. Only while
    // neither side runs.
    void resize(int32 count);
    int32 getCapacity() const { return capacity; }

    // Writer. False when full.
    bool write(QebFlowValue* value);
    // Reader: the oldest value without taking it; false when empty.
    bool peek(QebFlowValue*& value) const QUIVRA_NONBLOCKING;
    void skip() QUIVRA_NONBLOCKING;
    // Either side: the values in the ring (a snapshot).
    int32 getUsed() const QUIVRA_NONBLOCKING;
    bool isEmpty() const QUIVRA_NONBLOCKING { return getUsed() == 0; }

private:
    int32 next(int32 index) const QUIVRA_NONBLOCKING { return index + 1 == slots ? 0 : index + 1; }

    std::unique_ptr<QebFlowValue*[]> elements;
    int32 slots = 0;
    int32 capacity = 0;
    std::atomic<int32> readIndex{0};
    std::atomic<int32> writeIndex{0};
};

class QebParameterFlow
{
public:
    static constexpr int32 kMaxAutomationPoints = 8;
    static constexpr int32 kMaxEventPorts = 16;
    // Applies one change of the history on the GUI thread.
    using ApplyChange = void (*)(void* context, Veltraxon::Qeb::ParamID id, float value);

    QebParameterFlow();
    QebParameterFlow(const QebParameterFlow&) = delete;
    QebParameterFlow& operator=(const QebParameterFlow&) = delete;
    ~QebParameterFlow();

    // ----- Set-up (GUI thread, while nothing processes the plug-in) -----
    // Sizes everything for the plug-in's parameters: count + 1 input queues,
    // `readOnlyCount` output queues, a ring and a history of count + 1 (the
    // queues and the history at most 128). With `withEvents`, event lists.
    void allocate(int32 parameterCount, int32 readOnlyCount, bool withEvents);
    // The same over the device's own changes, history and event lists (the
    // device sized them; event lists may be null); the flow sizes only the
    // ring, for `parameterCount` values.
    void attach(int32 parameterCount, QebParameterChanges& input, QebParameterChanges& output,
                SChangeRing& changeHistory, QebEventList* inputList, QebEventList* outputList);
    // Everything to size 0 (what is attached is left to its owner), nothing
    // pending.
    void release();
    bool isAllocated() const { return inputChanges != nullptr; }
    void setSampleRate(double rate) { sampleRate = rate > 0.0 ? rate : 44100.0; }
    // The component takes MIDI controllers as events.
    void setControllerEvents(bool state) { controllerEvents = state; }
    void setAutomationClient(IQebAutomationClient* client) { automation = client; }
    // The device's MIDI ports in order, the index being the event bus; not
    // held. At most kMaxEventPorts each.
    void setEventInputs(IQebEventInput* const* ports, int32 count);
    void setEventOutputs(IQebEventOutput* const* ports, int32 count);

    // ----- GUI thread -----
    // Publishes the value and queues it unless it is pending; a value that
    // finds the ring full waits and is queued again by the next call or
    // idle pass. Answers whether it is in the ring or waiting.
    bool queue(QebFlowValue& value, double normalized);
    // Values the ring is to carry (in it or waiting).
    bool hasPending() const;
    int32 waitingCount() const { return static_cast<int32>(waiting.size()); }
    // Retries the values that waited for room.
    void retryWaiting();
    // Applies the history's changes stamped at or before `now` (host time in
    // nanoseconds) in order; answers how many.
    int32 applyHistory(double now, ApplyChange apply, void* context);
    bool historyMayHoldChanges() const { return history && history->getCount() != 0; }
    // Whether events arrived since the last call; clears the flag.
    bool takeEventsArrived() { return eventsArrived.exchange(false, std::memory_order_relaxed); }

    // ----- Processing thread -----
    // The block's input events; null without event lists.
    QebEventList* collectInputEvents(double from, double to, int64 systemTime,
                                     double blockTime) QUIVRA_NONBLOCKING;
    // The block's input parameter changes: MIDI-driven ones of
    // collectInputEvents, then the pending values at offset 0, then the
    // automation of parameters that have no change yet.
    QebParameterChanges* collectInputChanges(double from, double to, bool withAutomation,
                                             bool skipPending) QUIVRA_NONBLOCKING;
    // After the plug-in processed the block at `position` (samples): output
    // events to the MIDI outputs, output changes to the history.
    bool blockProcessed(double position, int64 systemTime, double blockTime) QUIVRA_NONBLOCKING;

    QebParameterChanges* getInputChanges() const { return inputChanges; }
    QebParameterChanges* getOutputChanges() const { return outputChanges; }
    QebEventList* getInputEvents() const { return inputEvents; }
    QebEventList* getOutputEvents() const { return outputEvents; }
    const SChangeRing& getHistory() const { return *history; }
    int32 getRingCapacity() const { return ring.getCapacity(); }

private:
    void pushQueueValues(QebParameterChanges& changes, bool firstPoint, double stamp) QUIVRA_NONBLOCKING;
    void drainPending() QUIVRA_NONBLOCKING;
    void addAutomation(double from, double to) QUIVRA_NONBLOCKING;
    bool push(QebFlowValue& value);

    QebPendingRing ring;
    // Owned after allocate, the device's after attach.
    SChangeRing ownHistory;
    std::unique_ptr<QebEventList> ownInputEvents;
    std::unique_ptr<QebEventList> ownOutputEvents;
    bool ownsChanges = false;
    SChangeRing* history = nullptr;
    QebParameterChanges* inputChanges = nullptr;
    QebParameterChanges* outputChanges = nullptr;
    QebEventList* inputEvents = nullptr;
    QebEventList* outputEvents = nullptr;
    std::vector<QebFlowValue*> waiting;
    IQebEventInput* inputs[kMaxEventPorts] = {};
    IQebEventOutput* outputs[kMaxEventPorts] = {};
    int32 inputCount = 0;
    int32 outputCount = 0;
    IQebAutomationClient* automation = nullptr;
    double sampleRate = 44100.0;
    bool controllerEvents = false;
    bool inputChangesClear = true;
    std::atomic<bool> eventsArrived{false};
};
