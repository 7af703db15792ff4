/*
 * Wraps bus operators as units of the processing graph. The base unit holds one operator as its
 * child and passes processing, buffers and latency through to it, with neutral answers while it
 * has none. The derived units adopt their own operator and differ in how they join the graph:
 * recorders find their outputs by searching the mixer's channels, the bus recorder is switched on
 * and off by a use count, and the driver outputs may put barriers ahead of themselves in the
 * processing order.
 */
#include "audio/units/qebprocessbus.h"

#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/buses/qeboprecorder.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebmpbarrierprocess.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerdevice.h"

#include <algorithm>

CM_IMPLEMENT_CLASS(QebProcessBus, QebProcessUnit, 1);
CM_IMPLEMENT_CLASS(QebProcessRecorder, QebProcessBus, 1);
CM_IMPLEMENT_CLASS(QebProcessBusRecorder, QebProcessRecorder, 1);
CM_IMPLEMENT_CLASS(QebProcessDroskOutputs, QebProcessBus, 1);

// ---------------------------------------------------------------------------
// Bus unit

QebProcessBus::QebProcessBus(const char16* nodeName) : QebProcessUnit(nodeName) {}

QebProcessBus::~QebProcessBus()
{
    if (!bus) return;
    // Unlinked while this unit's reference still keeps the bus alive; after the release the
    // pointer could be dead.
    removeChild(bus);
    bus->releaseRef();
    bus = nullptr;
}

// Takes over the caller's reference, so a new operator is passed in without a retain. Null leaves
// the unit without a bus.
void QebProcessBus::adoptBus(QebOpBus* op)
{
    if (bus)
    {
        removeChild(bus);
        bus->releaseRef();
    }
    bus = op;
    if (bus) addChild(bus);
}

bool QebProcessBus::process() QUIVRA_NONBLOCKING
{
    // False can mean that entry was refused, that there is no bus or that the bus itself answered
    // false.
    if (!enterProcess()) return false;
    return bus && bus->process();
}

bool QebProcessBus::assignBuffers(ABufferPool* pool)
{
    // Without a bus there is nothing to connect, which counts as success, although process()
    // answers false then.
    return bus ? bus->connectBuffers(pool) : true;
}

int64 QebProcessBus::getLatency()
{
    return bus ? bus->getLatencySamples() : 0;
}

int64 QebProcessBus::getLatencyTo(QebOperator*)
{
    return 0;
}

void QebProcessBus::applyDelayCompensation(QebCompensationContext& context)
{
    if (!bus) return;
    // Raised before the target is applied, so the bus never gets a latency below its own need: 256
    // in the context with 400 required becomes 400, while 512 stays 512. The caller sees the
    // raised value too.
    context.latency = std::max(context.latency, bus->getRequiredLatency());
    bus->applyLatencyTarget(context);
}

int64 QebProcessBus::getTotalDelay()
{
    return bus ? bus->getRequiredLatency() : 0;
}

void QebProcessBus::resetDelayCompensation()
{
    if (bus) bus->resetLatencyTarget();
}

int32 QebProcessBus::inputUnitCount() const
{
    return bus ? bus->sourceCount() : 0;
}

QebProcessUnit* QebProcessBus::inputUnitAt(int32 index) const
{
    QebOperator* source = bus ? bus->sourceOperatorAt(index) : nullptr;
    // Null for a source that belongs to no unit, so callers test the result even for an index
    // below inputUnitCount().
    return source ? source->findUnit() : nullptr;
}

// ---------------------------------------------------------------------------
// Recorder unit

namespace
{

// The audio channels of the program's mixer device that read from `bus`
// (or one of its child buses), in the device's order; the index-th one, or
// the count when `index` is negative.
QEBChannel* unitsRecordingChannel(const QebOpBus* bus, int32 index, int32* count)
{
    // A negative index never equals `found`, so the loop runs to its end and counts. With matching
    // channels at device positions 1 and 4, index 1 returns the one at 4 and leaves `count`
    // unwritten.
    int32 found = 0;
    QEBMixerDevice* device = QEBMixerDevice::getInstance();
    const int32 channels = device && bus ? device->countChannelsOfKind(PMixerChannel::kDisk) : 0;
    for (int32 i = 0; i < channels; ++i)
    {
        QEBChannel* channel = device->channelOfKind(PMixerChannel::kDisk, i);
        if (!channel || !bus->containsBus(channel->getInputBus())) continue;
        if (found == index) return channel;
        ++found;
    }
    if (count) *count = found;
    return nullptr;
}

} // namespace

QebProcessRecorder::QebProcessRecorder(const char16* nodeName, int32 busKind)
    : QebProcessRecorder(nodeName, busKind, false)
{
}

QebProcessRecorder::QebProcessRecorder(const char16* nodeName, int32 busKind, bool withoutRing)
    : QebProcessBus(nodeName)
{
    adoptBus(new QebOpRecorder(kRecorderBusName, busKind, withoutRing));
}

QebOpRecorder* QebProcessRecorder::getRecorder() const
{
    return bus && bus->isA("QebOpRecorder") ? static_cast<QebOpRecorder*>(bus) : nullptr;
}

int32 QebProcessRecorder::outputUnitCount() const
{
    int32 count = 0;
    unitsRecordingChannel(bus, -1, &count);
    return count;
}

QebProcessUnit* QebProcessRecorder::outputUnitAt(int32 index) const
{
    // A negative index would turn the search into a count.
    if (index < 0) return nullptr;
    QEBChannel* channel = unitsRecordingChannel(bus, index, nullptr);
    return channel ? channel->getUnit() : nullptr;
}

// ---------------------------------------------------------------------------
// Bus recorder unit

QebProcessBusRecorder::QebProcessBusRecorder(const char16* nodeName)
    : QebProcessRecorder(nodeName, QebOpBus::kBusRecorder, true)
{
    // Unit and bus start disabled, the state follow() returns them to when the last use ends.
    setEnabled(false);
    if (bus) bus->setEnabled(false);
}

int32 QebProcessBusRecorder::useRecorder()
{
    const int32 count = useCount.fetch_add(1) + 1;
    if (count == 1) follow();
    return count;
}

int32 QebProcessBusRecorder::releaseRecorder()
{
    int32 count = useCount.load();
    // A failed exchange reloads `count`, so the loop retries with the present value and stops at
    // 0. If an unmatched release could reach -1, the next use would count 0 instead of 1 and not
    // switch the recorder on.
    while (count >= 1 && !useCount.compare_exchange_weak(count, count - 1))
    {
    }
    if (count < 1) return count;
    // `count` still holds the value before the decrement, so 1 marks the last use.
    if (count == 1) follow();
    return count - 1;
}

void QebProcessBusRecorder::follow()
{
    std::lock_guard<std::mutex> guard(switching);
    // A use and a release racing each other both end up here; whichever
    // comes second sets the state the count asks for now.
    const bool wanted = useCount.load() > 0;
    // When a release takes the count from 1 to 0 and a use takes it back to 1 before either gets
    // the lock, both find the state already right and nothing is switched.
    if (wanted == active) return;
    active = wanted;

    QebProcessRoot* root = getRoot();
    // Unit, bus, ring and tap change between suspend() and resumeLater(). The early return stands
    // above, so the two calls stay paired.
    if (root) root->suspend();
    if (!wanted) stop();
    setEnabled(wanted);
    if (bus) bus->setEnabled(wanted);
    // Made without a ring, the recorder has no length yet: it is taken from
    // the audio device now.
    if (QebOpRecorder* recorder = getRecorder(); recorder && wanted) recorder->resizeRing();
    if (QebProcessUnit* first = inputUnitAt(0); first && first->isA("QebProcessChannel"))
        static_cast<QebProcessChannel*>(first)->enableReservedTap(wanted);
    if (root) root->resumeLater();
}

// ---------------------------------------------------------------------------
// Driver output unit

QebProcessDroskOutputs::QebProcessDroskOutputs(const char16* nodeName, bool forwardChildBuses)
    : QebProcessBus(nodeName)
{
    adoptBus(new QebOpDroskOutputBus(nodeName, forwardChildBuses));
}

QebOpDroskOutputBus* QebProcessDroskOutputs::getOutputBus() const
{
    return bus && bus->isA("QebOpDroskOutputBus") ? static_cast<QebOpDroskOutputBus*>(bus) : nullptr;
}

int32 QebProcessDroskOutputs::pinChannelCount(const QebDroskBusPin&) const
{
    // With this answer hasWidePin() finds no pin above 1 and insertInOrder() takes the plain path.
    return 1;
}

bool QebProcessDroskOutputs::hasWidePin() const
{
    const QebOpDroskOutputBus* outputs = getOutputBus();
    const ASpeakerArrangement* speakers = outputs ? outputs->getOutputArrangement(0) : nullptr;
    for (int32 i = 0; speakers && i < speakers->getSpeakerCount(); ++i)
    {
        const QebDroskBusPin* pin =
            outputs->pinForSpeaker(ASpeakerProperty(speakers->getSpeaker(i)->getType()));
        if (pin && pinChannelCount(*pin) > 1) return true;
    }
    return false;
}

void QebProcessDroskOutputs::insertInOrder(QebUnitList& order)
{
    // `placing` ends a recursion that leads back here through the inputs; the search stops a
    // second entry when the unit is reached by another path.
    if (placing || std::find(order.begin(), order.end(), this) != order.end()) return;
    QebProcessRoot* root = getRoot();
    if (!root) return;
    const int32 threads = root->isMultiprocessing() ? root->getThreadCount() : 1;
    if (threads < 2 || !hasWidePin())
    {
        QebProcessUnit::insertInOrder(order);
        return;
    }
    placing = true;
    const int32 inputs = inputUnitCount();
    for (int32 i = 0; i < inputs; ++i)
        if (QebProcessUnit* input = inputUnitAt(i)) input->insertInOrder(order);
    // Cleared ahead of the returns below, since a flag left set would keep this unit out of later
    // orders.
    placing = false;
    // A disabled unit never runs, so it needs no barrier either.
    if (!isEnabled() || std::find(order.begin(), order.end(), this) != order.end()) return;
    // The same barrier is entered once per thread, directly before this unit: with 4 threads the
    // order ends in four barrier entries and then the unit. If no barrier is made, the unit is
    // still placed.
    if (QebMpBarrierProcess* barrier = root->createBarrier())
        for (int32 copy = 0; copy < threads; ++copy)
            order.push_back(barrier);
    order.push_back(this);
}
