/*
 * Runs the end of a channel chain and hands its finished blocks to a bus through a ring of
 * buffer-set indices. On the channel's side process() ends in recordBlock(); on the bus's side
 * takeBlock() or findBlock() matches a position and consumeBlock() then frees the entry. Nothing
 * is recorded until the bus has been started and outputConsumed() has copied the odd run count.
 * The GUI-side methods change tables, routing and output delay, and refreshBusView() mirrors the
 * tables for the path that serves a single buffer set.
 */
#include "audio/patchers/qebopoutputpatcher.h"

#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocessunit.h"
#include "audio/operators/qebopdelay.h"

#include <algorithm>
#include <bit>
#include <limits>

CM_IMPLEMENT_CLASS(QebOpOutputPatcher, QebOpPatcher, 1);
CM_IMPLEMENT_CLASS(QebOpOutputSplitterPatcher, QebOpOutputPatcher, 1);

namespace
{

// A delay length the delay operator can hold.
int32 delayLength(int64 samples)
{
    // Clamped before narrowing: 3,000,000,000 samples become 2,147,483,647 instead of wrapping to
    // a negative length. There is no lower clamp, as setOutputDelay() gets here only with values
    // above 0.
    return static_cast<int32>(std::min<int64>(samples, std::numeric_limits<int32>::max()));
}

} // namespace

QebOpOutputPatcher::QebOpOutputPatcher(const char16* patcherName) : QebOpPatcher(patcherName)
{
    // The counts' line, which also holds the single set's position and ring.
    handOver = &publishedCount;
}

QebOpOutputPatcher::~QebOpOutputPatcher()
{
    QebOpPatcher::setPrevious(nullptr);
    if (outputBus) outputBus->removeSource(this);
    outputBus = nullptr;
    dropOutputDelay();
}

CmObject* QebOpOutputPatcher::clone() const
{
    auto* copy = new QebOpOutputPatcher;
    copy->setName(name);
    copyRoutingTo(*copy);
    return copy;
}

// ---------------------------------------------------------------------------
// Processing

bool QebOpOutputPatcher::process() QUIVRA_NONBLOCKING
{
    // The patcher's operators run first because the output delay works on what they have just
    // produced.
    QebOpPatcher::process();
    finishBlock();
    return true;
}

void QebOpOutputPatcher::processOutputDelay() QUIVRA_NONBLOCKING
{
    outputDelay->process();
}

void QebOpOutputPatcher::recordBlock() QUIVRA_NONBLOCKING
{
    if (getMainInputChannels() < 1 || (!singleSet && (!ring || !positions))) return;
    // Only this thread writes the recording and published counts.
    if ((recordingCount.load(std::memory_order_relaxed) & 1u) == 0) return;
    const int32 set = currentBufferSet;
    const int64 position = root ? root->getEnginePosition() : 0;
    const uint32 published = publishedCount.load(std::memory_order_relaxed);
    if (singleSet)
    {
        // The one ring entry already names set 0, the only one there is.
        if (set != 0) return;
        inlinePositions[0].store(position, std::memory_order_relaxed);
    }
    else
    {
        // A set the positions do not cover is left unrecorded, so the bus finds no block for this
        // position.
        if (set < 0 || set >= positionCount) return;
        // The ring slot is masked, which needs a power-of-two size: with 3 sets the ring has 4
        // entries, and a published count of 6 writes slot 6 & 3 = 2. Relaxed stores are enough
        // here because the release store below orders them.
        positions[set].store(position, std::memory_order_relaxed);
        ring[published & static_cast<uint32>(ringSize - 1)].store(set, std::memory_order_relaxed);
    }
    // Publishes the position, the ring entry and the block's buffers.
    publishedCount.store(published + 1, std::memory_order_release);
    // Comes after the count is published, since the block can only be found through that count.
    // Once the root moves to another generation the comparison fails, so an old permission lapses
    // by itself.
    if (earlyGeneration != 0 && outputBus && root && earlyGeneration == root->getHandOverGeneration())
        outputBus->takeEarly(this);
}

bool QebOpOutputPatcher::connectBuffers(ABufferPool* pool)
{
    QebOpPatcher::connectBuffers(pool);
    connectOwnBuffers(pool);
    return true;
}

void QebOpOutputPatcher::connectOwnBuffers(ABufferPool* pool)
{
    if (outputDelay) outputDelay->connectBuffers(pool);
    // The sets must exist before their tables are selected, and the tables must be selected before
    // the loop below fills the current one.
    allocateBufferSets();
    selectTables(in);
    selectTables(out);
    // The bus reads the buffers of the channel's last operator through this table.
    QebConnectionArrangement* output = getOutput(0);
    if (!output || !out.current[0]) return;
    for (int32 c = 0; c < output->getChannelCount(); ++c)
    {
        const ASpeakerProperty& speaker = *output->arrangement.getSpeaker(c);
        out.current[0][c] = getOutputBuffer(0, speaker);
        out.flags[0][c] = isOutputActive(0, speaker) ? 1 : 0;
    }
}

bool QebOpOutputPatcher::isInputUsed(int32, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING
{
    // The pin is ignored: the bus's pin 0 answers for whichever was asked, and without a bus no
    // input counts as used.
    return outputBus && outputBus->isInputUsed(0, speaker);
}

float* QebOpOutputPatcher::getInputBuffer(int32, const ASpeakerProperty& speaker) const
{
    return outputBus ? outputBus->getInputBuffer(0, speaker) : nullptr;
}

// ---------------------------------------------------------------------------
// Buffer sets

void QebOpOutputPatcher::releaseBufferSets()
{
    QebOperator::releaseBufferSets();
    positions = nullptr;
    ring = nullptr;
    heapPositions.reset();
    heapRing.reset();
    positionCount = 0;
    ringSize = 0;
    // With `positions` null the view leaves the single-set case, and recordBlock() and findBlock()
    // then return at once on the missing ring.
    refreshBusView();
}

void QebOpOutputPatcher::allocateBufferSets()
{
    QebOperator::allocateBufferSets();
    const int32 sets = std::max(bufferSetCount, 1);
    // An unchanged set count keeps positions, ring and counts, so blocks already recorded survive
    // a reconnect.
    if (positions && positionCount == sets) return;
    positionCount = sets;
    // Rounded up so that slots can be masked: 1 set gives a ring of 1, 3 give 4 and 5 give 8.
    ringSize = static_cast<int32>(std::bit_ceil(static_cast<uint32>(sets)));
    heapPositions.reset();
    heapRing.reset();
    if (positionCount <= kInlineSets && ringSize <= kInlineSets)
    {
        positions = inlinePositions;
        ring = inlineRing;
    }
    else
    {
        heapPositions = std::make_unique<std::atomic<int64>[]>(static_cast<size_t>(positionCount));
        heapRing = std::make_unique<std::atomic<int32>[]>(static_cast<size_t>(ringSize));
        positions = heapPositions.get();
        ring = heapRing.get();
    }
    for (int32 i = 0; i < positionCount; ++i)
        positions[i].store(0, std::memory_order_relaxed);
    for (int32 i = 0; i < ringSize; ++i)
        ring[i].store(0, std::memory_order_relaxed);
    // Entries recorded into the old ring are gone with it.
    consumedCount.store(publishedCount.load(std::memory_order_relaxed), std::memory_order_release);
    refreshBusView();
}

void QebOpOutputPatcher::tablesChanged()
{
    QebOpPatcher::tablesChanged();
    refreshBusView();
}

void QebOpOutputPatcher::refreshBusView()
{
    // A bus in another unit may be reading the view while this channel alone
    // is changed: a field is written only when it changes, as the tables are.
    const bool single = positions != nullptr && positions == inlinePositions && ring == inlineRing;
    float* const* table = nullptr;
    if (single && !out.sets.empty() && !out.sets[0].empty()) table = out.sets[0][0].get();
    const uint8* flags = out.flags.empty() ? nullptr : out.flags[0].get();
    if (singleSet != single) singleSet = single;
    if (busTable != table) busTable = table;
    if (busFlags != flags) busFlags = flags;
    if (busChannels != mainOutputChannels) busChannels = mainOutputChannels;
}

void QebOpOutputPatcher::resetBufferTables()
{
    QebOperator::resetBufferTables();
}

void QebOpOutputPatcher::selectBufferSet(int32 index) QUIVRA_NONBLOCKING
{
    QebOperator::selectBufferSet(index);
}

// ---------------------------------------------------------------------------
// Routing

bool QebOpOutputPatcher::applyArrangement(const ASpeakerArrangement& arrangement, bool)
{
    if (outputBus) return true;
    return adoptArrangement(arrangement);
}

bool QebOpOutputPatcher::adoptArrangement(const ASpeakerArrangement& arrangement)
{
    const ASpeakerArrangement* current = getInputArrangement(0);
    // A copy, because `current` points at the arrangement that the base call below may replace,
    // and the reconnection needs the old one.
    const ASpeakerArrangement oldInput = current ? *current : ASpeakerArrangement();
    // No next patcher to propagate to.
    QebOpPatcher::applyArrangement(arrangement, false);
    ASpeakerArrangement previousOutput;
    if (previous)
        if (const ASpeakerArrangement* output = previous->getOutputArrangement(0))
            previousOutput.assign(*output);
    connectDefaults(previousOutput, oldInput, true);
    return true;
}

void QebOpOutputPatcher::resetRouting()
{
    // Leaving the bus adopts an arrangement and makes default connections, so it comes before the
    // base reset; afterwards it would put connections back.
    setOutputBus(nullptr);
    QebOpPatcher::resetRouting();
}

void QebOpOutputPatcher::rebuildRouting()
{
    QebOpPatcher::rebuildRouting();
    // The base rebuild knows nothing of the delay, so it has to be put back between the sources
    // and this patcher each time.
    if (outputDelay) insertInFront(outputDelay);
}

// Moves each source that feeds an input speaker over to `op` and lets `op` feed that speaker
// instead: A to this becomes A to `op` to this. With two calls in a row, the operator inserted
// last sits nearest to the patcher.
void QebOpOutputPatcher::insertInFront(QebOperator* op)
{
    const ASpeakerArrangement* current = getInputArrangement(0);
    ASpeakerArrangement input = current ? *current : ASpeakerArrangement();
    ASpeakerArrangement output = input;
    // Links left from an earlier insertion go first, or `op` would keep sources that no longer
    // belong to it.
    op->disconnectAllInputs(0);
    op->disconnectAllOutputs(0);
    op->setArrangement(input, output);
    for (int32 c = 0; c < input.getSpeakerCount(); ++c)
    {
        const ASpeakerProperty speaker(input.getSpeaker(c)->getType());
        const QebSpeakerConnection* connection = getInputConnection(0, speaker);
        // A speaker without a source stays unconnected on both sides of `op`.
        if (!connection || !connection->peer) continue;
        // Peer, pin and speaker are copied out first, because disconnectInput() may end the
        // connection they are read from.
        QebOperator* source = connection->peer;
        const int32 sourcePin = connection->peerPin;
        const ASpeakerProperty sourceSpeaker(connection->peerSpeaker);
        disconnectInput(0, speaker);
        op->connectInput(0, speaker, source, sourcePin, sourceSpeaker);
        op->connectOutput(0, speaker, this, 0, speaker);
    }
}

void QebOpOutputPatcher::setNext(QebOpPatcher*) {}

void QebOpOutputPatcher::addOutputConnection(const ASpeakerProperty&, QebOperator*, int32,
                                             const ASpeakerProperty&)
{
}

void QebOpOutputPatcher::setOutputBus(QebOpBus* bus)
{
    earlyGeneration = 0;
    if (outputBus) outputBus->removeSource(this);
    // The arrangement changes as without a bus, then follows the new one.
    outputBus = nullptr;
    ASpeakerArrangement arrangement;
    if (bus)
    {
        if (const ASpeakerArrangement* input = bus->getInputArrangement(0)) arrangement.assign(*input);
    }
    else if (previous)
    {
        if (const ASpeakerArrangement* output = previous->getOutputArrangement(0))
            arrangement.assign(*output);
    }
    adoptArrangement(arrangement);
    outputBus = bus;
    if (bus) bus->addSource(this);
    restartCounts();
}

void QebOpOutputPatcher::busGone(QebOpBus* bus)
{
    // A call for a bus other than the one fed, or for null, changes nothing. The bus itself is
    // letting go here, so removeSource() is not called back.
    if (bus && bus == outputBus) outputBus = nullptr;
}

// ---------------------------------------------------------------------------
// Output delay and compensation

void QebOpOutputPatcher::setOutputDelay(int64 samples)
{
    if (outputDelay)
    {
        if (samples > 0)
        {
            outputDelay->setDelay(delayLength(samples));
            return;
        }
        // Dropping cuts the delay's links on both sides, so the routing must be rebuilt to join
        // the sources to the patcher again.
        dropOutputDelay();
        rebuildRouting();
        return;
    }
    if (samples <= 0) return;
    const ASpeakerArrangement* input = getInputArrangement(0);
    outputDelay = new QebOpDelay(kOutputDelayName, input ? *input : ASpeakerArrangement(),
                                 delayLength(samples), blockSize);
    addChild(outputDelay);
    rebuildRouting();
}

int64 QebOpOutputPatcher::getOutputDelay() const
{
    return outputDelay ? outputDelay->getDelay() : 0;
}

void QebOpOutputPatcher::dropOutputDelay()
{
    if (!outputDelay) return;
    QebOperator* delay = outputDelay;
    // Cleared first, so that nothing called from here on can reach the delay through the member.
    outputDelay = nullptr;
    delay->disconnectAllInputs(0);
    delay->disconnectAllOutputs(0);
    removeChild(delay);
    // Gives up the reference held since the delay was made; `delay` must not be used after this.
    delay->releaseRef();
}

QebProcessRoot* QebOpOutputPatcher::sortingRoot() const
{
    QebProcessUnit* unit = findUnit();
    return unit ? unit->getRoot() : nullptr;
}

void QebOpOutputPatcher::applyCompensation(int64 delay)
{
    if (!findUnit()) return;
    // With a kept compensation of 300, a channel delay of -100 gives 200, and one of -500 gives 0.
    const int64 wanted = std::max<int64>(delay + compensation, 0);
    // An unchanged value leaves before the root is told to sort its units again.
    if (wanted == getOutputDelay()) return;
    setOutputDelay(wanted);
    // Marked for a changed length too, not only when the delay operator is made or dropped.
    if (QebProcessRoot* top = sortingRoot()) top->markOrderDirty();
}

void QebOpOutputPatcher::resetCompensation()
{
    ownLatency = 0;
    ownLatencyKnown = false;
    compensation = 0;
    // Without a delay in place there is nothing to reroute, and the root keeps its order.
    if (getOutputDelay() < 1) return;
    setOutputDelay(0);
    if (QebProcessRoot* top = sortingRoot()) top->markOrderDirty();
}

int64 QebOpOutputPatcher::getPathLatency()
{
    QebProcessUnit* unit = findUnit();
    return unit ? unit->getLatencyTo(this) : 0;
}

void QebOpOutputPatcher::applyLatencyTarget(QebCompensationContext& context)
{
    QebProcessUnit* unit = findUnit();
    if (!unit) return;
    // The path is measured once and kept until resetCompensation(), so an output delay put in
    // later does not shift the figure the compensation is based on.
    if (!ownLatencyKnown)
    {
        ownLatency = unit->getLatencyTo(this);
        ownLatencyKnown = true;
    }
    // A target of 512 with an own latency of 200 keeps 312; an own latency of 600 keeps 0, as a
    // path cannot be made earlier. The output delay itself changes only in applyCompensation().
    compensation = std::max<int64>(context.latency - ownLatency, 0);
    unit->applyDelayCompensation(context);
}

// ---------------------------------------------------------------------------
// The handover

void QebOpOutputPatcher::restartCounts()
{
    // Zero is even, so the bus counts as stopped: recording needs busStarted() to make the run
    // count 1 and outputConsumed() to copy it.
    publishedCount.store(0, std::memory_order_relaxed);
    consumedCount.store(0, std::memory_order_relaxed);
    runCount.store(0, std::memory_order_relaxed);
    recordingCount.store(0, std::memory_order_release);
}

void QebOpOutputPatcher::setBusRunning(bool running)
{
    const uint32 run = runCount.load(std::memory_order_relaxed);
    // Steps only when the parity has to change, so a second start in a row does not void the
    // current run's blocks. Start, stop, start gives 1, 2, 3: a channel that last saw 1 notices
    // the new run even if it missed the stop.
    if (((run & 1u) != 0) != running) runCount.store(run + 1, std::memory_order_release);
}

void QebOpOutputPatcher::busStarted()
{
    setBusRunning(true);
}

void QebOpOutputPatcher::busStopped()
{
    setBusRunning(false);
}

bool QebOpOutputPatcher::findBlock(int64 position, int32& bufferSet) QUIVRA_NONBLOCKING
{
    if (!ring || !positions) return false;
    // The channel records for this run of the bus only once it has seen it.
    if (recordingCount.load(std::memory_order_acquire) != runCount.load(std::memory_order_relaxed))
        return false;
    const uint32 published = publishedCount.load(std::memory_order_acquire);
    uint32 consumed = consumedCount.load(std::memory_order_relaxed);
    // Entries the ring has already overwritten cannot be found any more.
    const auto size = static_cast<uint32>(ringSize);
    // Unsigned subtraction stays right when the counts wrap: published 2 minus consumed 4294967295
    // is 3. With a ring of 2, published 10 and consumed 5, the walk starts at 8.
    if (published - consumed > size) consumed = published - size;
    bool found = false;
    // With blocks at 0, 512 and 1024, position 512 skips the first and matches the second.
    // Position 700 skips two, stops at 1024 and finds nothing, leaving that block for later.
    for (; consumed != published; ++consumed)
    {
        const int32 set = ring[consumed & (size - 1)].load(std::memory_order_relaxed);
        if (set < 0 || set >= positionCount) continue;
        const int64 at = positions[set].load(std::memory_order_relaxed);
        if (at > position) break;
        if (at == position)
        {
            bufferSet = set;
            lastMatchedSet.store(set, std::memory_order_relaxed);
            found = true;
            break;
        }
    }
    // On a match the count stops at the matched entry, not past it, so the channel sees its block
    // as untaken until consumeBlock().
    consumedCount.store(consumed, std::memory_order_release);
    return found;
}

const float* QebOpOutputPatcher::blockBufferAt(int32 bufferSet, int32 channel) const QUIVRA_NONBLOCKING
{
    if (bufferSet < 0 || bufferSet >= static_cast<int32>(out.sets.size())) return nullptr;
    if (channel < 0 || channel >= mainOutputChannels) return nullptr;
    const auto& tables = out.sets[static_cast<size_t>(bufferSet)];
    if (tables.empty() || !tables[0]) return nullptr;
    return tables[0][channel];
}

bool QebOpOutputPatcher::isBlockChannelUsed(int32 channel) const QUIVRA_NONBLOCKING
{
    return channel >= 0 && channel < mainOutputChannels && isOutputUsedAt(0, channel);
}

bool QebOpOutputPatcher::takeRingBlock(int64 position, int32 channels, const float** buffers) QUIVRA_NONBLOCKING
{
    int32 set = 0;
    if (!QebOpOutputPatcher::findBlock(position, set)) return false;
    // As isBlockChannelUsed and blockBufferAt, without a call per channel.
    float* const* table = nullptr;
    if (set >= 0 && set < static_cast<int32>(out.sets.size()))
        if (const auto& tables = out.sets[static_cast<size_t>(set)]; !tables.empty()) table = tables[0].get();
    // Pin 0's flags as mirrored beside the tables: one load less from the heap.
    const uint8* used = channels > 0 && mainOutputChannels > 0 ? firstOutputFlags : nullptr;
    // A null entry marks a channel that is unused or beyond the patcher's own: asked for 6
    // channels with 2 of its own, entries 2 to 5 are null and the block still counts as found.
    // `used` is null only when no iteration would read it.
    for (int32 c = 0; c < channels; ++c)
        buffers[c] = c < mainOutputChannels && used[c] != 0 && table ? table[c] : nullptr;
    return true;
}

void QebOpOutputPatcher::restartRecording(uint32 run, uint32 published) QUIVRA_NONBLOCKING
{
    // The order matters: while recording and run counts differ, the bus's search returns before
    // touching the consumed count, so the channel may write it here. Taking over the run count
    // first would let the bus walk stale entries.
    consumedCount.store(published, std::memory_order_release);
    recordingCount.store(run, std::memory_order_release);
}

bool QebOpOutputPatcher::outputIdle() const
{
    // Unlike outputConsumed() this leaves the counts alone, so blocks left from an earlier run
    // still make it answer false.
    return consumedCount.load(std::memory_order_acquire) == publishedCount.load(std::memory_order_acquire);
}

// ---------------------------------------------------------------------------
// Output splitter patcher

QebOpOutputSplitterPatcher::QebOpOutputSplitterPatcher(const char16* patcherName)
    : QebOpOutputPatcher(patcherName)
{
}

QebOpOutputSplitterPatcher::~QebOpOutputSplitterPatcher()
{
    forgetChannelSplitter();
}

CmObject* QebOpOutputSplitterPatcher::clone() const
{
    auto* copy = new QebOpOutputSplitterPatcher;
    copy->setName(name);
    copyRoutingTo(*copy);
    return copy;
}

void QebOpOutputSplitterPatcher::forgetChannelSplitter()
{
    // Only the child link ends here: connections are left to the caller, and no reference is
    // released, as the splitter was handed in from outside.
    if (!channelSplitter) return;
    QebOperator* splitter = channelSplitter;
    channelSplitter = nullptr;
    removeChild(splitter);
}

bool QebOpOutputSplitterPatcher::process() QUIVRA_NONBLOCKING
{
    // The plain patcher's step, because QebOpOutputPatcher::process() would record the block
    // before the splitter had run.
    QebOpPatcher::process();
    if (channelSplitter) channelSplitter->process();
    finishBlock();
    return true;
}

bool QebOpOutputSplitterPatcher::connectBuffers(ABufferPool* pool)
{
    // Calls the plain patcher's step too, so that the splitter has its buffers before the output
    // delay and the bus's table are set up.
    QebOpPatcher::connectBuffers(pool);
    if (channelSplitter) channelSplitter->connectBuffers(pool);
    connectOwnBuffers(pool);
    return true;
}

void QebOpOutputSplitterPatcher::resetRouting()
{
    forgetChannelSplitter();
    QebOpOutputPatcher::resetRouting();
}

void QebOpOutputSplitterPatcher::rebuildRouting()
{
    // QebOpOutputPatcher::rebuildRouting() would insert the delay first and leave the splitter
    // behind it, delaying the sends as well.
    QebOpPatcher::rebuildRouting();
    // Sources, channel splitter, output delay, patcher: the sends leave
    // before the compensation.
    if (channelSplitter) insertInFront(channelSplitter);
    if (outputDelay) insertInFront(outputDelay);
}

int64 QebOpOutputSplitterPatcher::getLatencySamples() const QUIVRA_NONBLOCKING
{
    return QebOpPatcher::getLatencySamples() + (channelSplitter ? channelSplitter->getLatencySamples() : 0);
}

void QebOpOutputSplitterPatcher::applyDelayCompensation(QebCompensationContext& context)
{
    QebOpOutputPatcher::applyDelayCompensation(context);
    if (!channelSplitter) return;
    // A copy, so the caller's context keeps its value: with 100 samples in front and 64 in the
    // section, the splitter is told 164.
    QebCompensationContext behind = context;
    behind.latency += QebOpPatcher::getLatencySamples();
    channelSplitter->applyDelayCompensation(behind);
}

void QebOpOutputSplitterPatcher::setChannelSplitter(QebOperator* splitter)
{
    if (channelSplitter && channelSplitter != splitter)
    {
        // The old splitter's links are cut here because forgetChannelSplitter() does not touch
        // them.
        channelSplitter->disconnectAllInputs(0);
        channelSplitter->disconnectAllOutputs(0);
        forgetChannelSplitter();
    }
    channelSplitter = splitter;
    if (splitter) addChild(splitter);
    // Also runs for a null splitter, which joins the sources to the delay or the patcher directly.
    rebuildRouting();
    changed(1);
}
