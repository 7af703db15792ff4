/*
 * Carries parameter values and events between the GUI thread and the block processing of a plug-in
 * device. On the GUI side queue publishes a value and puts a pointer to it into a ring of atomic
 * indices, or into `waiting` when the ring is full. In a block collectInputEvents has to run
 * before collectInputChanges, which completes one change list from MIDI, user and automation.
 * Afterwards blockProcessed passes on the plug-in's own events and changes, the latter through a
 * history that applyHistory empties. allocate, attach and release exchange the buffers of both
 * sides, so they must not overlap with processing.
 */
#include "audio/plugins/device/qebparameterflow.h"

#include <algorithm>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

// Equal indices mean an empty ring, so one slot always stays free to tell full from empty: a
// capacity of 4 takes 5 slots. A count of zero or less leaves no slots, and write, peek and skip
// then do nothing. Neither thread may use the ring during the change.
void QebPendingRing::resize(int32 count)
{
    capacity = std::max<int32>(count, 0);
    slots = capacity > 0 ? capacity + 1 : 0;
    elements.reset(slots > 0 ? new QebFlowValue*[static_cast<std::size_t>(slots)]() : nullptr);
    readIndex.store(0, std::memory_order_relaxed);
    writeIndex.store(0, std::memory_order_release);
}

// For one writing thread. The slot is filled before the release store of writeIndex, so a reader
// that sees the new index also sees the pointer. The acquire load of readIndex ensures that the
// reader has finished with a slot before it is used again.
bool QebPendingRing::write(QebFlowValue* value)
{
    if (slots == 0) return false;
    int32 at = writeIndex.load(std::memory_order_relaxed);
    if (next(at) == readIndex.load(std::memory_order_acquire)) return false;
    elements[static_cast<std::size_t>(at)] = value;
    writeIndex.store(next(at), std::memory_order_release);
    return true;
}

// Leaves the entry in place, so that drainPending can stop at a value it has no room for and find
// it at the head again in the next block. Only skip frees the slot.
bool QebPendingRing::peek(QebFlowValue*& value) const QUIVRA_NONBLOCKING
{
    int32 at = readIndex.load(std::memory_order_relaxed);
    if (slots == 0 || at == writeIndex.load(std::memory_order_acquire)) return false;
    value = elements[static_cast<std::size_t>(at)];
    return true;
}

void QebPendingRing::skip() QUIVRA_NONBLOCKING
{
    int32 at = readIndex.load(std::memory_order_relaxed);
    if (slots == 0 || at == writeIndex.load(std::memory_order_acquire)) return;
    readIndex.store(next(at), std::memory_order_release);
}

int32 QebPendingRing::getUsed() const QUIVRA_NONBLOCKING
{
    if (slots == 0) return 0;
    // A negative difference means that the write index has wrapped: with 5 slots, write at 1 and
    // read at 4, -3 becomes 2 entries.
    int32 used = writeIndex.load(std::memory_order_acquire) - readIndex.load(std::memory_order_acquire);
    return used < 0 ? used + slots : used;
}

QebParameterFlow::QebParameterFlow() = default;

QebParameterFlow::~QebParameterFlow()
{
    release();
}

void QebParameterFlow::allocate(int32 parameterCount, int32 readOnlyCount, bool withEvents)
{
    release();
    if (parameterCount < 1) return;
    ownsChanges = true;
    inputChanges = new QebParameterChanges;
    inputChanges->allocate(parameterCount + 1);
    outputChanges = new QebParameterChanges;
    outputChanges->allocate(std::max<int32>(readOnlyCount, 0));
    ownHistory.allocate(parameterCount + 1);
    history = &ownHistory;
    if (withEvents)
    {
        ownInputEvents = std::make_unique<QebEventList>();
        ownOutputEvents = std::make_unique<QebEventList>();
        inputEvents = ownInputEvents.get();
        outputEvents = ownOutputEvents.get();
    }
    // Each value stands in the ring at most once.
    ring.resize(parameterCount);
    waiting.reserve(static_cast<std::size_t>(parameterCount));
    inputChangesClear = true;
}

// The lists belong to the caller and have to outlive their use here. ownsChanges stays false, so
// release merely drops the pointers. Either event list may be null.
void QebParameterFlow::attach(int32 parameterCount, QebParameterChanges& input, QebParameterChanges& output,
                              SChangeRing& changeHistory, QebEventList* inputList, QebEventList* outputList)
{
    release();
    if (parameterCount < 1) return;
    inputChanges = &input;
    outputChanges = &output;
    history = &changeHistory;
    inputEvents = inputList;
    outputEvents = outputList;
    ring.resize(parameterCount);
    waiting.reserve(static_cast<std::size_t>(parameterCount));
    inputChangesClear = true;
}

void QebParameterFlow::release()
{
    // The marks are cleared before the entries go: a value left marked as pending would make a
    // later queue return early with no entry in the ring. This loop takes the reader's side of the
    // ring, so the processing thread must have stopped reading.
    QebFlowValue* value = nullptr;
    while (ring.peek(value))
    {
        value->setPending(false);
        ring.skip();
    }
    for (QebFlowValue* entry : waiting)
    {
        entry->waiting = false;
        entry->setPending(false);
    }
    waiting.clear();
    ring.resize(0);
    if (ownsChanges)
    {
        inputChanges->release();
        outputChanges->release();
    }
    ownsChanges = false;
    ownHistory.allocate(0);
    ownInputEvents.reset();
    ownOutputEvents.reset();
    history = nullptr;
    inputChanges = nullptr;
    outputChanges = nullptr;
    inputEvents = nullptr;
    outputEvents = nullptr;
    eventsArrived.store(false, std::memory_order_relaxed);
}

void QebParameterFlow::setEventInputs(IQebEventInput* const* ports, int32 count)
{
    // Ports beyond kMaxEventPorts are ignored, and unused places become null so that none of an
    // earlier, longer list stays behind.
    inputCount = std::clamp<int32>(count, 0, kMaxEventPorts);
    for (int32 i = 0; i < kMaxEventPorts; ++i)
        inputs[i] = i < inputCount ? ports[i] : nullptr;
}

void QebParameterFlow::setEventOutputs(IQebEventOutput* const* ports, int32 count)
{
    outputCount = std::clamp<int32>(count, 0, kMaxEventPorts);
    for (int32 i = 0; i < kMaxEventPorts; ++i)
        outputs[i] = i < outputCount ? ports[i] : nullptr;
}

// ----- GUI thread -----

bool QebParameterFlow::push(QebFlowValue& value)
{
    return ring.write(&value);
}

// False comes only without a ring, and the value is then published but not queued. A value that is
// already pending needs no second entry, because the reader takes the number published last: three
// quick changes can reach the plug-in as one.
bool QebParameterFlow::queue(QebFlowValue& value, double normalized)
{
    value.publish(normalized);
    if (ring.getCapacity() == 0) return false;
    // Values that found the ring full earlier get the free slots first.
    retryWaiting();
    if (value.isPending()) return true;
    // Marked before it becomes visible to the reader, which clears it after.
    value.setPending(true);
    if (push(value)) return true;
    // The ring can be full for a moment because drainPending clears a mark before it frees the
    // slot. The mark set above stays, which keeps the value from entering `waiting` twice.
    value.waiting = true;
    waiting.push_back(&value);
    return true;
}

void QebParameterFlow::retryWaiting()
{
    // Stops at the first value the ring refuses. With five waiting and room for two, done is 2 and
    // the other three stay in their order.
    std::size_t done = 0;
    for (; done < waiting.size(); ++done)
    {
        if (!push(*waiting[done])) break;
        waiting[done]->waiting = false;
    }
    waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(done));
}

bool QebParameterFlow::hasPending() const
{
    return !ring.isEmpty() || !waiting.empty();
}

// Without a function in `apply` the entries are still removed and counted.
int32 QebParameterFlow::applyHistory(double now, ApplyChange apply, void* context)
{
    int32 applied = 0;
    uint32 id = 0;
    float value = 0.0f;
    while (history && history->pop(now, id, value))
    {
        if (apply) apply(context, id, value);
        ++applied;
    }
    return applied;
}

// ----- Processing thread -----

void QebParameterFlow::pushQueueValues(QebParameterChanges& changes, bool firstPoint,
                                       double stamp) QUIVRA_NONBLOCKING
{
    // Each queue gives one value, its first point or its last. `history` is not tested here:
    // allocate and attach set it together with the change lists, which the callers have checked.
    for (int32 q = 0; q < changes.queueCount(); ++q)
    {
        IParamValueQueue* queue = changes.queueAt(q);
        if (!queue) continue;
        int32 points = queue->pointCount();
        if (points < 1) continue;
        int32 offset = 0;
        ParamValue value = 0.0;
        if (queue->pointAt(firstPoint ? 0 : points - 1, offset, value) != kResultOk) continue;
        // A full history loses the change for the display only.
        history->push(queue->parameterId(), static_cast<float>(value), stamp);
    }
}

QebEventList* QebParameterFlow::collectInputEvents(double from, double to, int64 systemTime,
                                                   double blockTime) QUIVRA_NONBLOCKING
{
    if (!inputEvents) return nullptr;
    inputEvents->clear();
    if (inputChanges) inputChanges->clear();
    // Seconds become nanoseconds: a systemTime of 2000000000 and a blockTime of 0.5 give
    // 2500000000. blockProcessed builds its stamp in the same way.
    double stamp = static_cast<double>(systemTime) + blockTime * 1e9;
    QebParameterChanges* changes = controllerEvents ? nullptr : inputChanges;
    bool collected = false;
    for (int32 bus = 0; bus < inputCount; ++bus)
    {
        if (!inputs[bus]) continue;
        inputs[bus]->collectBlockEvents(bus, from, to, *inputEvents, changes);
        collected = true;
    }
    if (collected && inputChanges)
    {
        // False tells collectInputChanges to keep what MIDI has just written instead of clearing
        // it.
        inputChangesClear = inputChanges->queueCount() == 0;
        // So that the GUI follows parameters that MIDI drives; once for all
        // buses, which share the changes.
        if (!inputChangesClear) pushQueueValues(*inputChanges, false, stamp);
    }
    if (inputEvents->eventCount() > 0) eventsArrived.store(true, std::memory_order_relaxed);
    return inputEvents;
}

// The caller has tested inputChanges. An entry is dropped if MIDI set its parameter in this block,
// becomes a point at sample 0, or stays at the head, still marked, when no queue is free.
void QebParameterFlow::drainPending() QUIVRA_NONBLOCKING
{
    // Taken once, so a GUI thread queueing meanwhile cannot keep us here.
    int32 entries = ring.getUsed();
    QebFlowValue* value = nullptr;
    for (int32 i = 0; i < entries; ++i)
    {
        if (!ring.peek(value)) break;
        ParamID id = value->getFlowId();
        if (inputChanges->contains(id))
        {
            // The MIDI-driven change of this block holds the parameter.
            value->setPending(false);
            ring.skip();
            continue;
        }
        int32 index = 0;
        IParamValueQueue* queue = inputChanges->addQueue(id, index);
        // No queue left: it and those behind it wait for the next block.
        if (!queue) break;
        // Cleared before the read, so that a value published meanwhile is
        // queued again rather than lost.
        value->setPending(false);
        queue->addPoint(0, value->getPublished(), index);
        ring.skip();
    }
}

void QebParameterFlow::addAutomation(double from, double to) QUIVRA_NONBLOCKING
{
    int32 count = automation->countAutomated();
    // Most devices have no curves: their blocks skip making the points.
    if (count < 1) return;
    QebAutomationPoint points[kMaxAutomationPoints];
    double length = (to - from) * sampleRate;
    // The last sample a point may take. With from 1.0, to 1.5 and a rate of 1000 it is 499: a
    // point at 1.25 lands on sample 250, and one at 1.5 is held at 499. A block shorter than one
    // sample gives 0.
    int32 last = length >= 1.0 ? static_cast<int32>(length) - 1 : 0;
    for (int32 a = 0; a < count; ++a)
    {
        ParamID id = automation->automatedId(a);
        // The user's value of this block wins.
        if (inputChanges->contains(id)) continue;
        int32 found = automation->pointsInRange(a, from, to, points, kMaxAutomationPoints);
        // Keeps the loop below inside `points`, whatever number was reported.
        found = std::min(found, kMaxAutomationPoints);
        if (found < 1) continue;
        int32 index = 0;
        IParamValueQueue* queue = inputChanges->addQueue(id, index);
        if (!queue) return;
        for (int32 p = 0; p < found; ++p)
        {
            if (points[p].kind == 2) continue;
            // Point times are seconds of the block's time base; the small
            // allowance keeps a time made from a sample position on it.
            double offset = (points[p].time - from) * sampleRate + 1e-6;
            int32 sample = offset <= 0.0 ? 0 : std::min(static_cast<int32>(offset), last);
            int32 pointIndex = 0;
            queue->addPoint(sample, points[p].value, pointIndex);
        }
    }
}

// The order sets the priority: MIDI changes are already in the list, pending user values come
// next, and automation fills only parameters that neither has touched. With skipPending the queued
// values stay in the ring for a later block.
QebParameterChanges* QebParameterFlow::collectInputChanges(double from, double to, bool withAutomation,
                                                           bool skipPending) QUIVRA_NONBLOCKING
{
    if (!inputChanges) return nullptr;
    if (inputChangesClear) inputChanges->clear();
    // The MIDI-driven changes of collectInputEvents stay for this block once.
    inputChangesClear = true;
    if (!skipPending) drainPending();
    if (withAutomation && automation) addAutomation(from, to);
    return inputChanges;
}

// Runs once the plug-in has processed the block. Both output lists are cleared after reading, so
// the next block does not report them again. Output changes pass on their first point, whereas
// those driven by MIDI pass on their last.
bool QebParameterFlow::blockProcessed(double position, int64 systemTime, double blockTime) QUIVRA_NONBLOCKING
{
    if (outputEvents && outputEvents->eventCount() > 0)
    {
        // Without an output port the plug-in's events go nowhere; its output
        // changes still reach the GUI.
        int32 count = outputEvents->eventCount();
        int64 blockStart = static_cast<int64>(position);
        double secondsPerSample = 1.0 / sampleRate;
        for (int32 i = 0; i < count; ++i)
        {
            Event event{};
            if (outputEvents->eventAt(i, event) != kResultOk) break;
            if (event.busIndex < 0 || event.busIndex >= outputCount || !outputs[event.busIndex]) break;
            outputs[event.busIndex]->sendPluginEvent(event, blockStart, secondsPerSample);
        }
        outputEvents->clear();
    }
    if (outputChanges)
    {
        double stamp = static_cast<double>(systemTime) + blockTime * 1e9;
        pushQueueValues(*outputChanges, true, stamp);
        outputChanges->clear();
    }
    return true;
}
