/*
 * Splits a channel's signal into a thru output on pin 0 and one ramped copy per send on the pins
 * after it, in variants that add a meter, an input gain, or a fader with mute. Wanted on-states
 * and gains are stored in atomics; beginBlock latches them, listDestinations turns them into start
 * gains and steps, splitChannel writes the buffers, and finishBlock runs the sends' output
 * patchers and counts down their drain. Blocks with no send running or changed skip the lists, and
 * can skip the full channel loop where the thru output is in place. Sends are listed only after
 * connectBuffers has filled their tables.
 */
#include "audio/operators/qebopchannelsplitter.h"

#include "audio/buses/qebopbus.h"
#include "audio/dsp/brisolde.h"
#include "audio/dsp/dspmath.h"
#include "audio/dsp/optchannelsplitter.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "audio/patchers/qeboppatcher.h"

#include <algorithm>

CM_IMPLEMENT_CLASS(QebOpChannelSplitter, QebOperator, 1);
CM_IMPLEMENT_CLASS(QebOpChannelPostSplitter, QebOpChannelSplitter, 1);
CM_IMPLEMENT_CLASS(QebOpChannelInputSplitter, QebOpChannelPostSplitter, 1);
CM_IMPLEMENT_CLASS(QebOpChannelPreSplitter, QebOpChannelSplitter, 1);

namespace
{

// Moves `node` below `parent`, away from any other parent first.
void adoptNode(QebProcessNode* parent, QebProcessNode* node)
{
    // setSend comes here whenever it sets a bus, so a patcher that is already below `parent` is
    // left where it is.
    if (!node || node->getParent() == parent) return;
    if (QebProcessNode* old = node->getParent()) old->removeChild(node);
    parent->addChild(node);
}

} // namespace

// The variants' block fields lie in the rest of the base's last line; a
// field more would start a line of its own, read by every block.
static_assert(sizeof(QebOpChannelInputSplitter) == sizeof(QebOpChannelSplitter) &&
                  sizeof(QebOpChannelPreSplitter) == sizeof(QebOpChannelSplitter),
              "a splitter variant's fields must fit the base's block line");

// Pin 0 is the thru output and send i has pin i + 1, so 8 sends make 9 outputs. A negative count
// becomes 0; then no array is allocated, and loops bounded by `sendCount` keep clear of the null
// pointers.
QebOpChannelSplitter::QebOpChannelSplitter(const char16* nodeName, int32 sends)
    : QebOperator(nodeName), primitives(&Brisolde::instance()), splitter(&OptChannelSplitter::instance()),
      sendCount(std::max(sends, 0))
{
    idleMarking = true;
    setOutputCount(sendCount + 1);
    if (sendCount < 1) return;
    const auto n = static_cast<size_t>(sendCount);
    // The on-state arrays are padded to whole words of four.
    const auto padded = static_cast<size_t>((sendCount + 3) & ~3);
    sourcePatchers.assign(n, nullptr);
    outputPatchers.assign(n, nullptr);
    currentGains = std::make_unique<float[]>(n);
    targetGains = std::make_unique<std::atomic<float>[]>(n);
    blockTargets = std::make_unique<float[]>(n);
    drainCounts = std::make_unique<int32[]>(n);
    // For 6 sends, (6 + 3) & ~3 gives 8 entries; the two extra ones stay 0.
    currentOn = std::make_unique<uint8[]>(padded);
    requestedOn = std::make_unique<std::atomic<uint8>[]>(padded);
    scratchBuffers = std::make_unique<float*[]>(n);
    scratchGains = std::make_unique<float[]>(n);
    scratchSteps = std::make_unique<float[]>(n);
    for (size_t i = 0; i < n; ++i)
    {
        currentGains[i] = 1.0f;
        targetGains[i].store(1.0f, std::memory_order_relaxed);
        blockTargets[i] = 1.0f;
        drainCounts[i] = 0;
        scratchBuffers[i] = nullptr;
    }
    for (size_t i = 0; i < padded; ++i)
    {
        currentOn[i] = 0;
        requestedOn[i].store(0, std::memory_order_relaxed);
    }
}

// Both patchers of a send are unhooked, but just the source patcher is released: setSend makes it
// with `new`, while the output patcher is handed in from outside. Each entry goes null before its
// patcher is touched, so code reached from there cannot find it through this splitter.
QebOpChannelSplitter::~QebOpChannelSplitter()
{
    freeDestinationLists();
    for (int32 i = 0; i < sendCount; ++i)
    {
        if (QebOpOutputPatcher* patcher = outputPatchers[static_cast<size_t>(i)])
        {
            outputPatchers[static_cast<size_t>(i)] = nullptr;
            patcher->resetRouting();
            removeChild(patcher);
            patcher->changed(1);
        }
        if (QebOpPatcher* patcher = sourcePatchers[static_cast<size_t>(i)])
        {
            sourcePatchers[static_cast<size_t>(i)] = nullptr;
            patcher->resetRouting();
            removeChild(patcher);
            patcher->releaseRef();
        }
    }
}

// ---------------------------------------------------------------------------
// Node and operator behaviour

void QebOpChannelSplitter::start()
{
    if (!isEnabled()) return;
    QebOperator::start();
    // The sends take their wanted gains at once, so one that is still draining does not ramp from
    // a gain left over from before the start.
    for (int32 i = 0; i < sendCount; ++i)
        currentGains[static_cast<size_t>(i)] =
            targetGains[static_cast<size_t>(i)].load(std::memory_order_relaxed);
    computeDrainLength();
}

// Sets for how many blocks a send is run, counted from the last block it is on, by the longest
// delay among the output patchers. A delay of 1000 samples in blocks of 256 gives 1000 / 256 = 3
// whole blocks, plus 3, so 6; with no delay or no block size it is 2. It must stay at least 2:
// finishBlock takes one off in the same block, and the rest keeps `draining` set while a send is
// on.
void QebOpChannelSplitter::computeDrainLength()
{
    int64 longest = 0;
    for (QebOpOutputPatcher* patcher : outputPatchers)
        if (patcher) longest = std::max(longest, patcher->getOutputDelay());
    drainLength = longest > 0 && blockSize > 0 ? static_cast<int32>(longest / blockSize) + 3 : 2;
}

// All pins take the union of both arrangements; a union equal to that of input pin 0 changes
// nothing. The order matters: the old lists go, the pins change, the lists are made for the new
// channel count, and then the source patchers get the arrangement and are connected again.
bool QebOpChannelSplitter::setArrangement(ASpeakerArrangement& input, ASpeakerArrangement& output)
{
    ASpeakerArrangement both;
    both.unite(input, output);
    if (both.isSameAs(*getInputArrangement(0))) return true;
    freeDestinationLists();
    setInputArrangement(0, both);
    for (int32 pin = 0; pin < getOutputCount(); ++pin)
        setOutputArrangement(pin, both);
    makeDestinationLists();
    for (int32 i = 0; i < sendCount; ++i)
        if (QebOpPatcher* patcher = sourcePatchers[static_cast<size_t>(i)])
        {
            patcher->applyArrangement(both, true);
            connectSend(i);
        }
    arrangementChanged();
    stateEdited();
    return true;
}

// The channel count falls to 0 with the lists, because the block loop runs up to it and
// listDestinations indexes `destinations` without a check.
void QebOpChannelSplitter::freeDestinationLists()
{
    destinations.clear();
    channelCount = 0;
}

void QebOpChannelSplitter::makeDestinationLists()
{
    destinations.clear();
    destinations.resize(static_cast<size_t>(std::max(getMainInputChannels(), 0)));
    // Room for every send, so connectBuffers can fill the list without growing it.
    for (DestinationList& list : destinations)
        list.sendIndex = std::make_unique<int32[]>(static_cast<size_t>(std::max(sendCount, 1)));
    allocateDestinationSets();
    resetBufferTables();
}

// Tables are added, not replaced: one that exists keeps its address, so a `current` pointer to it
// stays valid while the vector around it grows.
void QebOpChannelSplitter::allocateDestinationSets()
{
    const auto sets = static_cast<size_t>(std::max(bufferSetCount, 1));
    for (DestinationList& list : destinations)
    {
        if (list.sets.size() < sets) list.sets.resize(sets);
        for (auto& table : list.sets)
            if (!table)
            {
                table = std::make_unique<float*[]>(static_cast<size_t>(std::max(sendCount, 1)));
                std::fill(table.get(), table.get() + std::max(sendCount, 1), nullptr);
            }
    }
}

void QebOpChannelSplitter::allocateBufferSets()
{
    QebOperator::allocateBufferSets();
    allocateDestinationSets();
}

void QebOpChannelSplitter::releaseBufferSets()
{
    QebOperator::releaseBufferSets();
    // Tables and `current` go together, or `current` would point at freed memory. While it is
    // null, listDestinations reports no destinations.
    for (DestinationList& list : destinations)
    {
        list.sets.clear();
        list.current = nullptr;
        list.count = 0;
    }
}

void QebOpChannelSplitter::resetBufferTables()
{
    QebOperator::resetBufferTables();
    for (DestinationList& list : destinations)
        list.current = list.sets.empty() ? nullptr : list.sets[0].get();
}

// Non-blocking, so it just points into tables made earlier. An index of -1 or one past the tables
// leaves `current` null, and the channel then lists no sends.
void QebOpChannelSplitter::selectBufferSet(int32 index) QUIVRA_NONBLOCKING
{
    QebOperator::selectBufferSet(index);
    for (DestinationList& list : destinations)
        list.current = index >= 0 && static_cast<size_t>(index) < list.sets.size()
                           ? list.sets[static_cast<size_t>(index)].get()
                           : nullptr;
    pickShortChannels();
}

// Lays out source, activity and thru state of each channel in one flat table per buffer set, for
// processUnlisted to walk. New tables replace the old ones, so pickShortChannels has to run again
// at the end. At most 32 sets are covered; for a set beyond them QebInPlaceSets::holds answers
// false.
void QebOpChannelSplitter::tablesChanged()
{
    // Each channel needs a list: if the input pin has 6 channels but there are lists for 2, blocks
    // handle 2.
    channelCount = std::min(getMainInputChannels(), static_cast<int32>(destinations.size()));
    const int32 channels = channelCount;
    const uint8* used = out.flags.empty() ? nullptr : out.flags[0].get();
    const uint8* active = in.flags.empty() ? nullptr : in.flags[0].get();
    thruSets.find(in.sets, out.sets, used, channels, channels);
    const size_t sets =
        std::min({in.sets.size(), out.sets.size(), static_cast<size_t>(QebInPlaceSets::kMostSets)});
    shortSets.resize(sets);
    for (size_t s = 0; s < sets; ++s)
    {
        auto& table = shortSets[s];
        table = std::make_unique<ShortChannel[]>(static_cast<size_t>(std::max(channels, 1)));
        float* const* inputs = in.sets[s].empty() ? nullptr : in.sets[s][0].get();
        float* const* outputs = out.sets[s].empty() ? nullptr : out.sets[s][0].get();
        for (int32 c = 0; c < channels; ++c)
        {
            ShortChannel& channel = table[static_cast<size_t>(c)];
            channel.source = inputs ? inputs[c] : nullptr;
            channel.active = active && active[c] != 0;
            const float* thru = outputs ? outputs[c] : nullptr;
            // True only for a used output that shares the input's buffer; QebOpChannelPreSplitter
            // scales just those in place.
            channel.thruWritten = thru && used && used[c] != 0 && thru == channel.source;
        }
    }
    pickShortChannels();
}

// The base goes first, since the loop reads the output buffers it connected. Each channel's list
// is packed: with sends 0 and 2 consumed and send 1 not, `current` holds the buffers of pins 1 and
// 3, `sendIndex` holds 0 and 2, and `count` is 2. Pointers are kept per buffer set, while
// `sendIndex` and `count` are shared by the sets, so the consumed sends must be the same in each.
bool QebOpChannelSplitter::connectBuffers(ABufferPool* pool)
{
    QebOperator::connectBuffers(pool);
    const ASpeakerArrangement& arrangement = *getInputArrangement(0);
    const auto set = static_cast<size_t>(std::max(currentBufferSet, 0));
    const int32 channels = std::min(arrangement.getSpeakerCount(), static_cast<int32>(destinations.size()));
    for (int32 c = 0; c < channels; ++c)
    {
        DestinationList& list = destinations[static_cast<size_t>(c)];
        list.count = 0;
        list.current = set < list.sets.size() ? list.sets[set].get() : nullptr;
        if (!list.current) continue;
        const ASpeakerProperty& speaker = *arrangement.getSpeaker(c);
        for (int32 i = 0; i < sendCount; ++i)
        {
            if (!isOutputConsumed(i + 1, speaker)) continue;
            const int32 channel = getOutput(i + 1)->indexOf(speaker);
            list.current[list.count] = outputBufferAt(i + 1, channel);
            list.sendIndex[static_cast<size_t>(list.count)] = i;
            ++list.count;
        }
    }
    for (int32 i = 0; i < sendCount; ++i)
    {
        if (QebOpPatcher* patcher = sourcePatchers[static_cast<size_t>(i)]) patcher->connectBuffers(pool);
        if (QebOpOutputPatcher* patcher = outputPatchers[static_cast<size_t>(i)])
            patcher->connectBuffers(pool);
    }
    stateEdited();
    return true;
}

void QebOpChannelSplitter::markChanged()
{
    changedFlag = true;
}

bool QebOpChannelSplitter::takeChanged()
{
    const bool was = changedFlag;
    changedFlag = false;
    return was;
}

// ---------------------------------------------------------------------------
// Sends

void QebOpChannelSplitter::setSend(int32 index, QebOpOutputPatcher* outputPatcher, QebOpBus* bus)
{
    if (!validSend(index)) return;
    const auto i = static_cast<size_t>(index);
    // A null bus takes the send away. The patcher passed in and the one installed are both
    // unhooked, but only once if they are the same.
    if (!bus)
    {
        QebOpOutputPatcher* current = outputPatchers[i];
        for (QebOpOutputPatcher* patcher : {outputPatcher, current != outputPatcher ? current : nullptr})
        {
            if (!patcher) continue;
            patcher->resetRouting();
            if (patcher->getParent() == this) removeChild(patcher);
            patcher->changed(1);
        }
        QebOpPatcher* source = sourcePatchers[i];
        // The entries are emptied before the source patcher is released, so they never point at a
        // freed one; `source` keeps the pointer for the steps below.
        clearSend(index);
        if (source)
        {
            source->resetRouting();
            removeChild(source);
            source->releaseRef();
        }
        stateEdited();
        return;
    }
    if (!outputPatcher) return;

    // A different patcher taking the send's place leaves this splitter.
    if (QebOpOutputPatcher* old = outputPatchers[i]; old && old != outputPatcher)
    {
        old->resetRouting();
        if (old->getParent() == this) removeChild(old);
        old->changed(1);
        outputPatchers[i] = nullptr;
    }

    QebOpPatcher* source = sourcePatchers[i];
    const bool made = source == nullptr;
    // The source patcher is made for the first bus and kept when the bus or the output patcher
    // changes later. Its arrangement and connections are therefore set up only when it is new;
    // setArrangement renews them.
    if (made)
    {
        source = new QebOpPatcher(kSourcePatcherName);
        addChild(source);
        sourcePatchers[i] = source;
    }
    source->setNext(outputPatcher);
    outputPatcher->setPrevious(source);
    if (made) source->applyArrangement(*getInputArrangement(0), true);
    // The bus and the link to `source` are in place before the output patcher's routing is
    // rebuilt.
    outputPatcher->setOutputBus(bus);
    outputPatchers[i] = outputPatcher;
    outputPatcher->rebuildRouting();
    outputPatcher->changed(1);
    adoptNode(this, outputPatcher);
    if (made) connectSend(index);
    stateEdited();
}

// Gives each speaker of the source patcher one connection, to pin index + 1 of this splitter.
// Clearing the list first keeps a repeated call from adding a second one. When clearSend calls,
// there is no source any more, and the call just renews `hasSends`.
void QebOpChannelSplitter::connectSend(int32 index)
{
    if (validSend(index))
        if (QebOpPatcher* source = sourcePatchers[static_cast<size_t>(index)])
        {
            const ASpeakerArrangement arrangement(*source->getInputArrangement(0));
            for (int32 c = 0; c < arrangement.getSpeakerCount(); ++c)
            {
                const ASpeakerProperty speaker(*arrangement.getSpeaker(c));
                QebRoutingList* list = source->getInputConnections(speaker);
                if (!list) continue;
                list->clear();
                source->addInputConnection(speaker, this, index + 1, speaker);
            }
            source->rebuildRouting();
        }
    hasSends = std::any_of(sourcePatchers.begin(), sourcePatchers.end(),
                           [](QebOpPatcher* p) { return p != nullptr; });
    stateEdited();
}

// Drops the entries without touching the patchers, which moveSend has handed on and setSend
// unhooks itself. The drain count goes to 0 directly, so the send stops without a fade and its
// output patcher is no longer run from here.
void QebOpChannelSplitter::clearSend(int32 index)
{
    if (!validSend(index)) return;
    const auto i = static_cast<size_t>(index);
    sourcePatchers[i] = nullptr;
    outputPatchers[i] = nullptr;
    connectSend(index);
    requestedOn[i].store(0, std::memory_order_relaxed);
    currentOn[i] = 0;
    drainCounts[i] = 0;
    stateEdited();
}

// Hands a send's patchers, gains and on-state to the same index of `other`. The drain count is not
// carried over: if it is 0 over there, a send that is on fades in from 0. The change count of
// `other` rises only when its on-state differs and a source patcher came along.
void QebOpChannelSplitter::moveSend(int32 index, QebOpChannelSplitter* other)
{
    if (!validSend(index) || !other || other == this || !other->validSend(index)) return;
    const auto i = static_cast<size_t>(index);
    QebOpPatcher* source = sourcePatchers[i];
    QebOpOutputPatcher* patcher = outputPatchers[i];
    adoptNode(other, source);
    adoptNode(other, patcher);
    other->sourcePatchers[i] = source;
    other->outputPatchers[i] = patcher;
    other->currentGains[i] = currentGains[i];
    other->targetGains[i].store(targetGains[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
    // The patcher takes the arrangement of `other` first, because connectSend walks the patcher's
    // own speakers.
    if (source) source->applyArrangement(*other->getInputArrangement(0), true);
    other->connectSend(index);
    const uint8 on = requestedOn[i].load(std::memory_order_relaxed);
    if (other->requestedOn[i].load(std::memory_order_relaxed) != on)
    {
        other->requestedOn[i].store(on, std::memory_order_relaxed);
        if (source) other->changeCount.fetch_add(1, std::memory_order_release);
    }
    other->stateEdited();
    // The patchers now belong to the other splitter: only the entries go.
    clearSend(index);
}

// A request for a send without a source patcher is dropped. One that changes nothing leaves the
// count alone, so it costs the next block no rebuild.
void QebOpChannelSplitter::setSendOn(int32 index, bool on) QUIVRA_NONBLOCKING
{
    if (!validSend(index) || !sourcePatchers[static_cast<size_t>(index)]) return;
    const uint8 wanted = on ? 1 : 0;
    if (requestedOn[static_cast<size_t>(index)].load(std::memory_order_relaxed) == wanted) return;
    requestedOn[static_cast<size_t>(index)].store(wanted, std::memory_order_relaxed);
    // Published after the state: the audio thread reads the count with acquire.
    changeCount.fetch_add(1, std::memory_order_release);
    stateEdited();
}

bool QebOpChannelSplitter::isSendOn(int32 index) const
{
    return validSend(index) && requestedOn[static_cast<size_t>(index)].load(std::memory_order_relaxed) != 0;
}

// A gain needs no change count: while a send is on, `draining` makes each block read the targets
// again, and a stopped send picks up its target when it is turned on.
void QebOpChannelSplitter::setSendGain(int32 index, float gain) QUIVRA_NONBLOCKING
{
    if (validSend(index)) storeEdit(targetGains[static_cast<size_t>(index)], gain);
}

float QebOpChannelSplitter::getSendGain(int32 index) const
{
    return validSend(index) ? targetGains[static_cast<size_t>(index)].load(std::memory_order_relaxed) : 0.0f;
}

// Sets where the next ramp starts for a send whose drain count is above 0; at 0 a send that is
// turned on starts from silence whatever is stored here.
void QebOpChannelSplitter::setCurrentGain(int32 index, float gain)
{
    if (!validSend(index)) return;
    currentGains[static_cast<size_t>(index)] = gain;
    stateEdited();
}

float QebOpChannelSplitter::getCurrentGain(int32 index) const
{
    return validSend(index) ? currentGains[static_cast<size_t>(index)] : 0.0f;
}

int32 QebOpChannelSplitter::getDrainCount(int32 index) const
{
    return validSend(index) ? drainCounts[static_cast<size_t>(index)] : 0;
}

QebOpPatcher* QebOpChannelSplitter::sendSourcePatcher(int32 index) const
{
    return validSend(index) ? sourcePatchers[static_cast<size_t>(index)] : nullptr;
}

QebOpOutputPatcher* QebOpChannelSplitter::sendOutputPatcher(int32 index) const
{
    return validSend(index) ? outputPatchers[static_cast<size_t>(index)] : nullptr;
}

QebOpBus* QebOpChannelSplitter::sendTargetBus(int32 index) const
{
    QebOpOutputPatcher* patcher = sendOutputPatcher(index);
    return patcher ? patcher->getOutputBus() : nullptr;
}

int64 QebOpChannelSplitter::sendLatency(int32 index) const
{
    const QebOpPatcher* source = sendSourcePatcher(index);
    const QebOpOutputPatcher* patcher = sendOutputPatcher(index);
    return (source ? source->getLatencySamples() : 0) + (patcher ? patcher->getLatencySamples() : 0);
}

int64 QebOpChannelSplitter::sendOutputDelay(int32 index) const
{
    const QebOpOutputPatcher* patcher = sendOutputPatcher(index);
    return patcher ? patcher->getOutputDelay() : 0;
}

// The count is tested first, because back() on an empty vector is undefined.
bool QebOpChannelSplitter::lastSendActive() const
{
    return sendCount > 0 && sourcePatchers.back() && isSendOn(sendCount - 1);
}

// ---------------------------------------------------------------------------
// Processing

bool QebOpChannelSplitter::beginBlock() QUIVRA_NONBLOCKING
{
    // The acquire pairs with the release in setSendOn and moveSend, so the on-states read below
    // are at least as new as this count. It is kept until the end of the block: if a request comes
    // in meanwhile, `lastChangeCount` gets the older number and the next block rebuilds.
    const int32 seen = changeCount.load(std::memory_order_acquire);
    const bool rebuild = draining || seen != lastChangeCount;
    if (!rebuild) return false;
    blockChangeCount = seen;
    // Latched once, so the channels of a block all ramp to the same targets even if a gain moves
    // in between.
    for (int32 i = 0; i < sendCount; ++i)
    {
        const auto k = static_cast<size_t>(i);
        currentOn[k] = requestedOn[k].load(std::memory_order_relaxed);
        blockTargets[k] = targetGains[k].load(std::memory_order_relaxed);
    }
    return true;
}

// Packs the sends to be written into the scratch arrays and returns their number; the next channel
// overwrites them, so the split has to follow at once. A drain count below 1 marks a send that is
// not running: it is skipped when off and starts from 0 when on. With `inverseSliceSize` 0.01, a
// gain going from 0.25 to 0.75 gets the step 0.005, and one turned off at 0.25 gets -0.0025. After
// that fade its gain is 0, and silence is written until the drain ends.
int32 QebOpChannelSplitter::listDestinations(int32 channel, bool fadeAllOut) QUIVRA_NONBLOCKING
{
    const DestinationList& list = destinations[static_cast<size_t>(channel)];
    if (!list.current) return 0;
    const auto ramp = static_cast<float>(inverseSliceSize);
    int32 listed = 0;
    for (int32 k = 0; k < list.count; ++k)
    {
        const auto i = static_cast<size_t>(list.sendIndex[static_cast<size_t>(k)]);
        const float current = currentGains[i];
        float start = current;
        float step = 0.0f;
        if (fadeAllOut)
        {
            // Under a mute, a send that is not running stays out even if it is on. The others ramp
            // to 0; once there, their buffers are still written, with silence.
            if (drainCounts[i] < 1) continue;
            step = -current * ramp;
        }
        else if (drainCounts[i] < 1)
        {
            if (!currentOn[i]) continue;
            start = 0.0f;
            step = blockTargets[i] * ramp;
        }
        else
            step = currentOn[i] ? (blockTargets[i] - current) * ramp : -current * ramp;
        scratchBuffers[static_cast<size_t>(listed)] = list.current[k];
        scratchGains[static_cast<size_t>(listed)] = start;
        scratchSteps[static_cast<size_t>(listed)] = step;
        ++listed;
    }
    return listed;
}

// Null means nothing has to be copied: pin 0 has no buffer here, is unused, or shares the input's
// buffer. A caller with a gain to apply must still look at a shared buffer itself, as
// QebOpChannelInputSplitter::splitChannel does.
float* QebOpChannelSplitter::separateThru(int32 channel) const QUIVRA_NONBLOCKING
{
    float* thru = outputBufferAt(0, channel);
    return thru && isOutputUsedAt(0, channel) && thru != inputBufferAt(0, channel) ? thru : nullptr;
}

// The buffer of an inactive input is not read. Listed send buffers are cleared all the same, since
// their output patchers run at the end of this block and would otherwise find old samples there.
void QebOpChannelSplitter::silenceChannel(int32 channel, int32 listed) QUIVRA_NONBLOCKING
{
    if (float* thru = separateThru(channel)) primitives->fillAlternating(blockSize, thru, 0.0f);
    for (int32 k = 0; k < listed; ++k)
        primitives->fillAlternating(blockSize, scratchBuffers[static_cast<size_t>(k)], 0.0f);
}

// The sends' gains and steps are those listDestinations left in the scratch arrays for this
// channel. `thru` may be the same buffer as `source`; with no thru and no sends nothing is
// written.
void QebOpChannelSplitter::splitWithThru(const float* source, float* thru, int32 listed, float thruGain,
                                         float thruStep) QUIVRA_NONBLOCKING
{
    if (thru)
        splitter->splitChannelsThru(blockSize, sliceSize, source, thru, scratchBuffers.get(),
                                    scratchGains.get(), scratchSteps.get(), listed, thruGain, thruStep);
    else if (listed > 0)
        splitter->splitChannels(blockSize, sliceSize, source, scratchBuffers.get(), scratchGains.get(),
                                scratchSteps.get(), listed);
}

void QebOpChannelSplitter::splitChannel(int32 channel, int32 listed) QUIVRA_NONBLOCKING
{
    const float* source = inputBufferAt(0, channel);
    float* thru = separateThru(channel);
    if (listed == 0)
    {
        if (thru) primitives->copy(blockSize, source, thru);
        return;
    }
    // A thru output in place needs no write; the sends are written either way.
    splitWithThru(source, thru, listed, 1.0f, 0.0f);
}

// Runs after all channels are written, because the output patchers process here. A send that is on
// has its count refilled before one is taken off, so with `drainLength` 2 it ends each block at 1
// and keeps `draining` set. Turned off, it goes from 1 to 0 in the block that fades it out. The
// gain stored is the target itself, so rounding in the ramps does not add up.
void QebOpChannelSplitter::finishBlock() QUIVRA_NONBLOCKING
{
    int32 total = 0;
    for (int32 i = 0; i < sendCount; ++i)
    {
        const auto k = static_cast<size_t>(i);
        if (!currentOn[k])
            currentGains[k] = 0.0f;
        else
        {
            drainCounts[k] = drainLength;
            currentGains[k] = blockTargets[k];
        }
        if (drainCounts[k] > 0)
        {
            --drainCounts[k];
            if (outputPatchers[k]) outputPatchers[k]->process();
        }
        total += drainCounts[k];
    }
    draining = total > 0;
    lastChangeCount = blockChangeCount;
}

// Here one is taken off first and the refill comes after, so a send turned on during the mute is
// not run in a block whose list left it out. From the next block on it runs at gain 0, and it
// fades in from there when the mute ends.
void QebOpChannelSplitter::finishMutedBlock() QUIVRA_NONBLOCKING
{
    int32 total = 0;
    for (int32 i = 0; i < sendCount; ++i)
    {
        const auto k = static_cast<size_t>(i);
        if (drainCounts[k] > 0)
        {
            --drainCounts[k];
            if (outputPatchers[k]) outputPatchers[k]->process();
        }
        if (currentOn[k]) drainCounts[k] = drainLength;
        currentGains[k] = 0.0f;
        total += drainCounts[k];
    }
    draining = total > 0;
    lastChangeCount = blockChangeCount;
}

// The hooks are called through the variant's own type, so each process() names its own class.
// beginChannels comes before processUnlisted, which in the input splitter reads the gain latched
// there, and endChannels runs on both ways out.
template <class Variant>
bool QebOpChannelSplitter::processAs() QUIVRA_NONBLOCKING
{
    auto* variant = static_cast<Variant*>(this);
    const bool mayIdle = variant->mayIdle();
    // Taken before the block reads its states and gains and handed to endIdleBlock at the end, so
    // an edit made in between is not covered by this number.
    const uint32 edits = mayIdle ? blockEdits() : 0;
    const bool rebuild = beginBlock();
    variant->beginChannels();
    if (!rebuild && variant->processUnlisted())
    {
        variant->endChannels();
        endIdleBlock(edits, mayIdle && variant->unlistedIdle());
        return true;
    }
    const int32 channels = channelCount;
    for (int32 c = 0; c < channels; ++c)
    {
        // Without a rebuild no send is listed, and the loop deals with the thru output alone.
        const int32 listed = rebuild ? listDestinations(c, false) : 0;
        if (isInputActiveAt(0, c))
            variant->splitChannel(c, listed);
        else
            silenceChannel(c, listed);
    }
    variant->endChannels();
    if (rebuild) finishBlock();
    endIdleBlock(edits, false);
    return true;
}

bool QebOpChannelSplitter::process() QUIVRA_NONBLOCKING
{
    return processAs<QebOpChannelSplitter>();
}

bool QebOpChannelPostSplitter::process() QUIVRA_NONBLOCKING
{
    return processAs<QebOpChannelPostSplitter>();
}

bool QebOpChannelInputSplitter::process() QUIVRA_NONBLOCKING
{
    return processAs<QebOpChannelInputSplitter>();
}

// The queries walk the connections. They are asked while buffers are connected,
// on the GUI thread under suspension; the base declares them non-blocking for
// the operators that answer from fixed state.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif
// Input pin 0 feeds every output, so it is needed as soon as one of them, thru or send, is
// consumed for this speaker.
bool QebOpChannelSplitter::isInputUsed(int32, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING
{
    for (int32 pin = 0; pin < getOutputCount(); ++pin)
        if (isOutputConsumed(pin, speaker)) return true;
    return false;
}

// Every output pin is as live as the input for that speaker; a send that is off or at gain 0 makes
// no difference.
bool QebOpChannelSplitter::isOutputActive(int32, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING
{
    return isInputLive(0, speaker);
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// ---------------------------------------------------------------------------
// Post splitter: sends after the fader, and the channel's meter

namespace
{

// A block's peak joins the meter's without a load and a store around the
// block: a take (the GUI's exchange with 0) between the two would be undone,
// and the next take would report a peak from before the last one.
void splitterMergePeak(std::atomic<float>& meter, float blockPeak) QUIVRA_NONBLOCKING
{
    float seen = meter.load(std::memory_order_relaxed);
    // With a block peak of 0.8 and a meter at 0.5, a take in between sets the meter to 0; the
    // exchange fails, `seen` becomes 0, and the next round stores 0.8. A lower peak, or a NaN,
    // leaves the meter as it is.
    while (blockPeak > seen && !meter.compare_exchange_weak(seen, blockPeak, std::memory_order_relaxed))
    {
    }
}

} // namespace

QebOpChannelPostSplitter::QebOpChannelPostSplitter(const char16* nodeName, int32 sends)
    : QebOpChannelSplitter(nodeName, sends)
{
}

// A change in either direction clears the peaks, so a meter that is turned on again does not show
// an old reading. Repeating the present state returns at once and keeps them.
void QebOpChannelPostSplitter::setMetering(bool on)
{
    if (metering.exchange(on, std::memory_order_relaxed) == on) return;
    clearPeaks();
    stateEdited();
    // A metering block is never idle: the chain's steps stop asking.
    idleMarking.store(!on, std::memory_order_relaxed);
    QebOpPatcher::chainEdited();
}

float QebOpChannelPostSplitter::getPeak(int32 channel) const
{
    return peaks && channel >= 0 && channel < peakCount
               ? peaks[static_cast<size_t>(channel)].load(std::memory_order_relaxed)
               : 0.0f;
}

// Reads and clears in one step, so a peak merged at the same time is either returned now or kept
// for the next take. A channel out of range gives 0.
float QebOpChannelPostSplitter::takePeak(int32 channel)
{
    return peaks && channel >= 0 && channel < peakCount
               ? peaks[static_cast<size_t>(channel)].exchange(0.0f, std::memory_order_relaxed)
               : 0.0f;
}

void QebOpChannelPostSplitter::clearPeaks()
{
    for (int32 c = 0; c < peakCount; ++c)
        peaks[static_cast<size_t>(c)].store(0.0f, std::memory_order_relaxed);
}

// setArrangement calls this after the pins have changed, so the count read is the new one. The
// array that blocks write their peaks to is replaced, so no block may run meanwhile.
void QebOpChannelPostSplitter::arrangementChanged()
{
    peakCount = std::max(getMainInputChannels(), 0);
    peaks = std::make_unique<std::atomic<float>[]>(static_cast<size_t>(std::max(peakCount, 1)));
    clearPeaks();
}

// The caller makes sure that the channel is below `peakCount` and that `thru` is not null.
void QebOpChannelPostSplitter::meterChannel(int32 channel, const float* source, float* thru,
                                            int32 listed) QUIVRA_NONBLOCKING
{
    float peak = 0.0f;
    splitter->splitChannelsThruPeak(blockSize, sliceSize, source, thru, scratchBuffers.get(),
                                    scratchGains.get(), scratchSteps.get(), listed, &peak);
    splitterMergePeak(peaks[static_cast<size_t>(channel)], peak);
}

bool QebOpChannelPostSplitter::processUnlisted() QUIVRA_NONBLOCKING
{
    // False sends the block to the full channel loop, where a separate thru output gets its copy.
    if (!thruInPlace()) return false;
    if (!metering.load(std::memory_order_relaxed) || blockSize <= 0) return true;
    // What meterChannel gives with no outputs and the thru in place: the
    // peak of the source, nothing written.
    const int32 channels = std::min(channelCount, peakCount);
    // Inactive channels and missing sources add no peak; their meters hold the last value until it
    // is taken.
    for (int32 c = 0; c < channels; ++c)
        if (const ShortChannel& channel = shortChannels[c]; channel.active && channel.source)
        {
            splitterMergePeak(peaks[static_cast<size_t>(c)], runningPeak(channel.source, blockSize, 0.0f));
        }
    return true;
}

void QebOpChannelPostSplitter::splitChannel(int32 channel, int32 listed) QUIVRA_NONBLOCKING
{
    if (!metering.load(std::memory_order_relaxed) || channel >= peakCount)
    {
        QebOpChannelSplitter::splitChannel(channel, listed);
        return;
    }
    // The thru output takes the source unscaled; in place that rewrites the same samples.
    float* source = inputBufferAt(0, channel);
    float* thru = separateThru(channel);
    meterChannel(channel, source, thru ? thru : source, listed);
}

// ---------------------------------------------------------------------------
// Input splitter: the input gain, the meter at the channel's input, the pre listen tap

QebOpChannelInputSplitter::QebOpChannelInputSplitter(const char16* nodeName, int32 sends)
    : QebOpChannelPostSplitter(nodeName, sends)
{
}

// Here, in prepare and in restartAfterStop the wanted gain counts as already applied, so the next
// block plays at it instead of ramping from an older one.
void QebOpChannelInputSplitter::start()
{
    if (!isEnabled()) return;
    QebOpChannelPostSplitter::start();
    appliedInputGain = inputGain.load(std::memory_order_relaxed);
}

void QebOpChannelInputSplitter::prepare()
{
    QebOpChannelPostSplitter::prepare();
    appliedInputGain = inputGain.load(std::memory_order_relaxed);
}

void QebOpChannelInputSplitter::restartAfterStop() QUIVRA_NONBLOCKING
{
    QebOpChannelPostSplitter::restartAfterStop();
    if (isEnabled()) appliedInputGain = inputGain.load(std::memory_order_relaxed);
}

void QebOpChannelInputSplitter::beginChannels() QUIVRA_NONBLOCKING
{
    // Read once per block, so all channels ramp between the same two gains and endChannels stores
    // the gain this block really went to.
    blockInputGain = inputGain.load(std::memory_order_relaxed);
}

void QebOpChannelInputSplitter::splitChannel(int32 channel, int32 listed) QUIVRA_NONBLOCKING
{
    float* source = inputBufferAt(0, channel);
    if (metering.load(std::memory_order_relaxed) && channel < peakCount)
    {
        float peak = 0.0f;
        // Copying the buffer onto itself at gain 1 keeps the samples and yields their peak. It
        // comes before the input gain, so a signal peaking at 0.5 with an input gain of 2 meters
        // 0.5.
        primitives->copyScaledWithPeak(blockSize, source, source, &peak, 1.0f);
        splitterMergePeak(peaks[static_cast<size_t>(channel)], peak);
    }
    float* thru = separateThru(channel);
    // Both gains count: a block going from 0.5 to 1 still has a ramp to play, and only the block
    // after it can return early.
    const bool scaling = blockInputGain != 1.0f || appliedInputGain != 1.0f;
    if (!scaling && listed == 0 && !thru) return;
    // In place, a thru output that is used still takes the gain.
    if (!thru && scaling && isOutputUsedAt(0, channel)) thru = outputBufferAt(0, channel);
    splitWithThru(source, thru, listed, appliedInputGain,
                  (blockInputGain - appliedInputGain) * static_cast<float>(inverseSliceSize));
}

// True only if the block has nothing at all to do. Metering or a gain other than 1 goes through
// the full loop, where splitChannel handles both.
bool QebOpChannelInputSplitter::processUnlisted() QUIVRA_NONBLOCKING
{
    return thruInPlace() && !metering.load(std::memory_order_relaxed) && blockInputGain == 1.0f &&
           appliedInputGain == 1.0f;
}

void QebOpChannelInputSplitter::endChannels() QUIVRA_NONBLOCKING
{
    appliedInputGain = blockInputGain;
}

// ---------------------------------------------------------------------------
// Pre splitter: sends before the fader, the fader gain and the mute

QebOpChannelPreSplitter::QebOpChannelPreSplitter(const char16* nodeName, int32 sends)
    : QebOpChannelSplitter(nodeName, sends)
{
}

// A mute counts as a fader gain of 0 already applied, so a muted channel starts silent instead of
// fading down. If the mute covers the sends, their gains start at 0 too, which has to follow the
// base's start, as that sets them to their targets.
void QebOpChannelPreSplitter::start()
{
    if (!isEnabled()) return;
    QebOpChannelSplitter::start();
    const bool isMuted = muted.load(std::memory_order_relaxed);
    appliedFaderGain = isMuted ? 0.0f : faderGain.load(std::memory_order_relaxed);
    if (isMuted && mutePreFaderSends.load(std::memory_order_relaxed))
        for (int32 i = 0; i < sendCount; ++i)
            currentGains[static_cast<size_t>(i)] = 0.0f;
}

void QebOpChannelPreSplitter::prepare()
{
    QebOpChannelSplitter::prepare();
    appliedFaderGain = faderGain.load(std::memory_order_relaxed);
}

// As in start, a muted channel resumes at gain 0, with no fade from the fader's gain.
void QebOpChannelPreSplitter::restartAfterStop() QUIVRA_NONBLOCKING
{
    QebOpChannelSplitter::restartAfterStop();
    if (isEnabled())
        appliedFaderGain =
            muted.load(std::memory_order_relaxed) ? 0.0f : faderGain.load(std::memory_order_relaxed);
}

bool QebOpChannelPreSplitter::process() QUIVRA_NONBLOCKING
{
    const uint32 edits = blockEdits();
    const bool rebuild = beginBlock();
    const bool isMuted = muted.load(std::memory_order_relaxed);
    // Read once, for both listing the sends and finishing the block: if the two differed, a send
    // could fade to 0 while its target is stored as reached. A mute needs no change count, since
    // running sends rebuild every block anyway.
    const bool muteSends = isMuted && mutePreFaderSends.load(std::memory_order_relaxed);
    blockThruGain = isMuted ? 0.0f : faderGain.load(std::memory_order_relaxed);
    if (!rebuild && processUnlisted())
    {
        // At unity before and after, the block wrote nothing.
        endIdleBlock(edits, appliedFaderGain == 1.0f && blockThruGain == 1.0f);
        appliedFaderGain = blockThruGain;
        return true;
    }
    const int32 channels = channelCount;
    for (int32 c = 0; c < channels; ++c)
    {
        const int32 listed = rebuild ? listDestinations(c, muteSends) : 0;
        if (isInputActiveAt(0, c))
            splitChannel(c, listed);
        else
            silenceChannel(c, listed);
    }
    appliedFaderGain = blockThruGain;
    if (rebuild)
    {
        if (muteSends)
            finishMutedBlock();
        else
            finishBlock();
    }
    endIdleBlock(edits, false);
    return true;
}

bool QebOpChannelPreSplitter::processUnlisted() QUIVRA_NONBLOCKING
{
    const float thruStep = (blockThruGain - appliedFaderGain) * static_cast<float>(inverseSliceSize);
    if (thruStep != 0.0f || !thruInPlace()) return false;
    // Every used thru output is its input's buffer, at a gain that holds
    // still: the channels scale in place, or at unity stay as they are.
    if (appliedFaderGain == 1.0f) return true;
    // A fader held at 0.8 multiplies each buffer by 0.8, and a held mute comes here with gain 0.
    // Both write samples, so process does not report such a block as idle.
    const int32 channels = channelCount;
    for (int32 c = 0; c < channels; ++c)
        if (const ShortChannel& channel = shortChannels[c]; channel.active && channel.thruWritten)
            primitives->copyScaled(blockSize, channel.source, channel.source, appliedFaderGain);
    return true;
}

// Unlike in the base, the thru buffer is passed on even when it is the input's own, because the
// fader gain has to be written there too. An unused thru output with no sends listed leaves
// nothing to write.
void QebOpChannelPreSplitter::splitChannel(int32 channel, int32 listed) QUIVRA_NONBLOCKING
{
    const bool thruUsed = isOutputUsedAt(0, channel);
    if (!thruUsed && listed == 0) return;
    float* thru = thruUsed ? outputBufferAt(0, channel) : nullptr;
    splitWithThru(inputBufferAt(0, channel), thru, listed, appliedFaderGain,
                  (blockThruGain - appliedFaderGain) * static_cast<float>(inverseSliceSize));
}
