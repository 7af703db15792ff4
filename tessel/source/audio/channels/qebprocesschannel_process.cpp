// What a channel does once per block, and what it answers the root: its
// place in the order, its readiness, and its latencies for the delay
// compensation. Every value of the compensation is a signed sample count at
// the engine rate.
//
// A channel without an active plug-in stops its chain once its source has
// been silent for longer than its delay lines take to drain, and wakes it in
// the first block with signal again. A silent block is still handed on as
// silence flags, so plug-ins that take part can skip their work.
#include "audio/buses/qebopbus.h"
#include "audio/channels/aslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/operators/qebopchannelsplitter.h"
#include "audio/operators/qebopeq.h"
#include "audio/operators/qeboptrack.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "audio/plugins/qebopeffect.h"
#include "gui/preferences/gpreferencevalue.h"
#include "base/object/finitializer.h"

#include <algorithm>
#include <bit>

bool QebProcessChannel::silenceFlagsEnabled = true;

namespace
{

void registerChannelPreferences()
{
    QebProcessChannel::addPreferences();
}

FInitializer gChannelPreferences(registerChannelPreferences, "QebProcessChannel");

QebOpBus* cprocBusOf(QebOperator* op)
{
    return op && op->isA("QebOpBus") ? static_cast<QebOpBus*>(op) : nullptr;
}

QebOperator* cprocOperatorAtInput(const QebOpBus* bus, int32 index)
{
    return bus ? bus->sourceOperatorAt(index) : nullptr;
}

QebCompensationContext cprocContextAt(const QebCompensationContext& from, int64 latency)
{
    QebCompensationContext context = from;
    context.latency = latency;
    return context;
}

// Every destination's reader took the last block; inline, for the block.
inline bool allConsumed(const std::vector<QebOpOutputPatcher*>& destinations) QUIVRA_NONBLOCKING
{
    for (QebOpOutputPatcher* destination : destinations)
        if (!destination->outputConsumed()) return false;
    return true;
}

} // namespace

bool QebProcessChannel::addPreferences()
{
    GPreferenceManager* manager = GPreferenceManager::instance();
    if (!manager) return true;
    auto* preference = new GPrefBoolValue(u"Activate Silence Flags", &silenceFlagsEnabled);
    preference->setDefaultsLocation("QEB", "ActivateSilenceFlags");
    preference->load();
    const char16* path[] = {u"QEB", u"Plug-ins", nullptr};
    manager->addPreference(preference, path);
    return true;
}

// ---------------------------------------------------------------------------
// Start and stop

QebOpPatcher* QebProcessChannel::walkStart() const
{
    return frozen && freezePatcher ? freezePatcher : inputSplitterPatcher;
}

void QebProcessChannel::start()
{
    if (!stopped) return;
    if (bufferUpdatePending) rebuildBuffers();
    if (!isEnabled()) return;
    if (frozen && freezePatcher)
        freezePatcher->start();
    else if (source)
        source->start();
    if (chainStopped) startChain();
    updateSilenceState();
    refreshBlockLists();
    lastPosition = -blockSize;
    stopped = false;
}

void QebProcessChannel::stop()
{
    if (stopped) return;
    if (isEnabled())
    {
        if (frozen && freezePatcher)
            freezePatcher->stop();
        else if (source)
            source->stop();
        // A chain resting after silence was only let finish in its block:
        // it is stopped here as well, so the next start follows a stop.
        stopChain();
    }
    stopped = true;
}

void QebProcessChannel::startChain()
{
    if (!frozen)
    {
        inputSplitter->start();
        inputSplitterPatcher->start();
    }
    for (QebOpPatcher* patcher = walkStart()->getNext(); patcher; patcher = patcher->getNext())
        patcher->start();
    chainStopped = false;
}

void QebProcessChannel::stopChain()
{
    if (!frozen)
    {
        inputSplitter->stop();
        inputSplitterPatcher->stop();
    }
    for (QebOpPatcher* patcher = walkStart()->getNext(); patcher; patcher = patcher->getNext())
        patcher->stop();
    chainStopped = true;
}

void QebProcessChannel::restartChainInBlock() QUIVRA_NONBLOCKING
{
    if (!frozen)
    {
        inputSplitter->restartAfterStop();
        inputSplitterPatcher->restartAfterStop();
    }
    QebOpPatcher* first = frozen && freezePatcher ? freezePatcher : inputSplitterPatcher;
    for (QebOpPatcher* patcher = first->getNext(); patcher; patcher = patcher->getNext())
        patcher->restartAfterStop();
    chainStopped = false;
}

void QebProcessChannel::finishChainInBlock() QUIVRA_NONBLOCKING
{
    if (!frozen)
    {
        inputSplitter->finishBeforeStop();
        inputSplitterPatcher->finishBeforeStop();
    }
    QebOpPatcher* first = frozen && freezePatcher ? freezePatcher : inputSplitterPatcher;
    for (QebOpPatcher* patcher = first->getNext(); patcher; patcher = patcher->getNext())
        patcher->finishBeforeStop();
    chainStopped = true;
}

void QebProcessChannel::updateSilenceState()
{
    alwaysProcess = false;
    tailBlocks = 0;
    if (QebOperator* section = freezePatcher ? freezePatcher->getSectionOperator() : nullptr;
        section && section->isA("QebOpFreezeExporter"))
    {
        alwaysProcess = true;
        return;
    }
    if (activePluginCount > 0)
    {
        alwaysProcess = true;
        return;
    }
    int32 blocks = 0;
    for (const QebOpChannelSplitter* splitter :
         {static_cast<QebOpChannelSplitter*>(inputSplitter), static_cast<QebOpChannelSplitter*>(preSplitter),
          static_cast<QebOpChannelSplitter*>(postSplitter),
          static_cast<QebOpChannelSplitter*>(outputSplitter)})
        blocks = std::max(blocks, splitter->tailBlocks());
    const int64 delay = mainOutputPatcher->getOutputDelay();
    if (delay > 0 && blockSize > 0) blocks = std::max<int64>(blocks, delay / blockSize + 1);
    tailBlocks = blocks;
}

void QebProcessChannel::refreshBlockLists()
{
    blockSourceBus = cprocBusOf(source);
    blockFreezeBus = frozen && freezePatcher ? cprocBusOf(freezePatcher->getSectionOperator()) : nullptr;
    preAutomationSlots.clear();
    postAutomationSlots.clear();
    // Each send plays its automation into the splitter that carries it now.
    for (int32 i = 0; i < preSplitter->getSendCount(); ++i)
        if (QebOpOutputPatcher* patcher = preSplitter->sendOutputPatcher(i);
            patcher && patcher->getLevelAutomation())
        {
            patcher->getLevelAutomation()->setEngineSend(preSplitter, i);
            preAutomationSlots.push_back(patcher->getLevelAutomation());
        }
    for (int32 i = 0; i < postSplitter->getSendCount(); ++i)
        if (QebOpOutputPatcher* patcher = postSplitter->sendOutputPatcher(i);
            patcher && patcher->getLevelAutomation())
        {
            patcher->getLevelAutomation()->setEngineSend(postSplitter, i);
            postAutomationSlots.push_back(patcher->getLevelAutomation());
        }
}

// ---------------------------------------------------------------------------
// The block

void QebProcessChannel::prepareEffectDestinations(int64 position) QUIVRA_NONBLOCKING
{
    // Only plug-in operators are listed.
    for (QebOperator* op : effectDestinations)
        static_cast<QebOpEffect*>(op)->prepareBlock(position);
}

void QebProcessChannel::setRoot(QebProcessNode* top)
{
    QebProcessUnit::setRoot(top);
    // What every operator of the unit takes as its root.
    blockRoot = dynamic_cast<QebProcessRoot*>(top);
}

void QebProcessChannel::automationPlaybackChanged()
{
    automationPlays.store((automation && automation->isActive()) || (channel && channel->hasAutomationPlayback()),
                          std::memory_order_release);
}

// The walk below, flattened, with the input splitter first: what the
// chain's edits leave it is read again only in the first block after one.
void QebProcessChannel::renewBlockSteps(QebOpPatcher* first, uint64 edits) QUIVRA_NONBLOCKING
{
    int32 count = walkingChain ? -1 : 0;
    if (!frozen && count >= 0)
        blockSteps[count++] = reinterpret_cast<QebOpPatcher::BlockStep>(static_cast<QebOperator*>(inputSplitter)) |
                              (inputSplitter->marksIdleBlocks() ? QebOpPatcher::kStepIdleRun : QebOpPatcher::kStepRun);
    int32 silenceEnd = -1;
    for (QebOpPatcher* patcher = first->getNext(); patcher && count >= 0; patcher = patcher->getNext())
        if (patcher->isEnabled())
            count = patcher->appendBlockSteps(blockSteps, count, kBlockStepCapacity, &silenceEnd);
    blockStepCount = count;
    idleSteps = 0;
    blockStepsHeard = silenceEnd < 0 ? QebOpPatcher::kAllHeard : silenceEnd;
    blockStepEdits = edits;
    blockStepFirst = first;
}

void QebProcessChannel::setWalkingChain(bool on)
{
    walkingChain = on;
    blockStepEdits = 0;
}

bool QebProcessChannel::process() QUIVRA_NONBLOCKING
{
    QebProcessRoot* top = blockRoot;
    const int64 position = top ? top->getCurrentPosition() : 0;
    const int64 preparePosition = top ? top->getPosition() : 0;

    // A change is under way: the block does no work, the position moves on.
    if (!enterProcess())
    {
        lastPosition.store(position, std::memory_order_release);
        return false;
    }
    // Readers still holding the last block keep their buffers.
    if (!allConsumed(destinations)) selectBufferSet((currentBufferSet + 1) & (bufferSetCount - 1));

    bool signal = false;
    if (!frozen)
    {
        if (source)
        {
            const bool produced = source->process();
            signal = produced && (!blockSourceBus || blockSourceBus->hasSignalAbove(kSilenceThreshold));
        }
    }
    else if (freezePatcher)
    {
        const bool produced = freezePatcher->process();
        signal = produced && (!blockFreezeBus || blockFreezeBus->hasSignalAbove(kSilenceThreshold));
    }

    if (signal)
    {
        silentBlocks = 0;
    }
    else
    {
        // The tail counts from the block in which the EQ stopped ringing:
        // its decay still has to pass the delays behind it.
        const bool ringing = blockEq && blockEq->isRinging();
        if (ringing) silentBlocks = 0;
        if (!alwaysProcess && !ringing && silentBlocks >= tailBlocks)
        {
            if (!chainStopped) finishChainInBlock();
            prepareEffectDestinations(preparePosition);
            lastPosition.store(position, std::memory_order_release);
            return false;
        }
        if (!frozen && blockSourceBus) blockSourceBus->clearOutputs();
        if (silentBlocks < tailBlocks) ++silentBlocks;
    }

    if (playsAutomation())
    {
        const double span = static_cast<double>(blockSize) * inverseSampleRate;
        const double now = top ? static_cast<double>(position) * inverseSampleRate : 0.0;
        const double preStart = preSplitter->getLatency() + now;
        // The channel plays its automation into the unit's gains and switches.
        if (channel)
            channel->playAutomation(*this, preStart, preStart + span);
        else
            automation->process(preStart, preStart + span);
        for (ASendSlot* slot : preAutomationSlots)
            slot->processLevelAutomation(preStart, preStart + span);
        const double postStart = postSplitter->getLatency() + now;
        for (ASendSlot* slot : postAutomationSlots)
            slot->processLevelAutomation(postStart, postStart + span);
    }

    bool passSilence = !signal && silenceFlagsEnabled;
    if (chainStopped) restartChainInBlock();

    // The operators found idle under the edit count that still holds, with
    // the same buffer set, are skipped unasked.
    if (const uint32 edits = QebOperator::allStateEdits(); edits != idleStepsEdits || currentBufferSet != idleStepsSet)
    {
        idleSteps = 0;
        idleStepsEdits = edits;
        idleStepsSet = currentBufferSet;
    }
    QebOpPatcher* first = frozen && freezePatcher ? freezePatcher : inputSplitterPatcher;
    if (const uint64 edits = QebOpPatcher::chainEdits(); edits != blockStepEdits || first != blockStepFirst)
        renewBlockSteps(first, edits);
    if (blockStepCount >= 0)
        QebOpPatcher::runBlockSteps(blockSteps, blockStepCount, passSilence, blockStepsHeard, &idleSteps);
    else
    {
        if (!frozen) inputSplitter->process();
        for (QebOpPatcher* patcher = first->getNext(); patcher; patcher = patcher->getNext())
        {
            if (!patcher->isEnabled()) continue;
            patcher->setInputSilent(passSilence);
            patcher->process();
            if (passSilence) passSilence = patcher->isOutputSilent();
        }
    }

    if (!effectDestinations.empty()) prepareEffectDestinations(preparePosition);
    lastPosition.store(position, std::memory_order_release);
    return true;
}

// ---------------------------------------------------------------------------
// Metering

QebOpChannelPostSplitter* QebProcessChannel::meteringSplitter() const
{
    switch (meterSource)
    {
    case kMeterInput:
        return frozen ? postSplitter : inputSplitter;
    case kMeterPost:
        return postSplitter;
    case kMeterOutput:
        return outputSplitter;
    default:
        return nullptr;
    }
}

double QebProcessChannel::getMeterTime() const
{
    const QebOpChannelPostSplitter* splitter = meteringSplitter();
    return splitter ? splitter->getLatency() : 0.0;
}

ASpeakerArrangement QebProcessChannel::meterArrangement() const
{
    ASpeakerArrangement arrangement;
    if (const QebOpChannelPostSplitter* splitter = meteringSplitter())
        if (const ASpeakerArrangement* input = splitter->getInputArrangement(0)) arrangement.assign(*input);
    return arrangement;
}

double QebProcessChannel::getOutputLatency() const
{
    double seconds = 0.0;
    int64 frames = 0;
    const QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    if (!mixer || !mixer->getOutputLatency(seconds, frames)) return 0.0;
    return seconds;
}

int32 QebProcessChannel::takeMeterPeaks(float* peaks, int32 capacity)
{
    QebOpChannelPostSplitter* splitter = meteringSplitter();
    if (!splitter || !peaks) return 0;
    const int32 count = std::min(std::max(splitter->getMainInputChannels(), 0), std::max(capacity, 0));
    for (int32 c = 0; c < count; ++c)
        peaks[c] = splitter->takePeak(c);
    return count;
}

// ---------------------------------------------------------------------------
// Scheduling

int32 QebProcessChannel::inputUnitCount() const
{
    int32 count = 0;
    if (!frozen)
        if (const QebOpBus* bus = cprocBusOf(source)) count += bus->sourceCount();
    for (QebOpPatcher* patcher = walkStart()->getNext(); patcher; patcher = patcher->getNext())
        for (int32 i = 0; i < patcher->auxBusCount(); ++i)
            if (const QebOpBus* aux = cprocBusOf(patcher->auxBusAt(i))) count += aux->sourceCount();
    return count;
}

QebProcessUnit* QebProcessChannel::inputUnitAt(int32 index) const
{
    if (index < 0) return nullptr;
    if (!frozen)
        if (const QebOpBus* bus = cprocBusOf(source))
        {
            if (index < bus->sourceCount())
            {
                // A track's one input is the operator it takes its monitor signal from.
                QebOperator* writer =
                    source->isA("QebOpTrack")
                        ? (index == 0 ? static_cast<QebOpTrack*>(source)->getMonitorSource() : nullptr)
                        : cprocOperatorAtInput(bus, index);
                return writer ? writer->findUnit() : nullptr;
            }
            index -= bus->sourceCount();
        }
    for (QebOpPatcher* patcher = walkStart()->getNext(); patcher; patcher = patcher->getNext())
        for (int32 i = 0; i < patcher->auxBusCount(); ++i)
        {
            const QebOpBus* aux = cprocBusOf(patcher->auxBusAt(i));
            if (!aux) continue;
            if (index < aux->sourceCount())
            {
                QebOperator* writer = cprocOperatorAtInput(aux, index);
                return writer ? writer->findUnit() : nullptr;
            }
            index -= aux->sourceCount();
        }
    return nullptr;
}

int32 QebProcessChannel::outputUnitCount() const
{
    return static_cast<int32>(destinations.size());
}

QebProcessUnit* QebProcessChannel::outputUnitAt(int32 index) const
{
    if (index < 0 || index >= outputUnitCount()) return nullptr;
    QebOpOutputPatcher* destination = destinations[static_cast<size_t>(index)];
    QebOpBus* bus = destination ? destination->getOutputBus() : nullptr;
    return bus ? bus->findUnit() : nullptr;
}

bool QebProcessChannel::destinationsConsumed() const QUIVRA_NONBLOCKING
{
    return allConsumed(destinations);
}

bool QebProcessChannel::destinationsIdle() const
{
    for (QebOpOutputPatcher* destination : destinations)
        if (!destination->outputIdle()) return false;
    return true;
}

const void* QebProcessChannel::frameSplitter() const
{
    const QebOpBus* bus = frozen ? nullptr : cprocBusOf(source);
    return bus && !bus->isA("QebOpTrack") && bus->ownSourceCount() >= 2 ? bus : nullptr;
}

bool QebProcessChannel::handsBlocksOver(std::vector<QebOpOutputPatcher*>& outputs) const
{
    if (frozen || alwaysProcess || activePluginCount > 0 || bufferSetCount != 1) return false;
    if (destinations.size() != 1 || destinations[0] != mainOutputPatcher) return false;
    if (mainOutputPatcher->getOutputDelay() > 0) return false;
    // The source's block writes the channel's buffers only from what it holds itself.
    if (!source) return false;
    if (const QebOpBus* bus = cprocBusOf(source);
        bus && (bus->ownSourceCount() > 0 || bus->childBusCount() > 0))
        return false;
    if (source->isA("QebOpTrack") && static_cast<QebOpTrack*>(source)->getMonitorSource()) return false;
    for (QebOpPatcher* patcher = inputSplitterPatcher; patcher; patcher = patcher->getNext())
        if (patcher->auxBusCount() > 0) return false;
    outputs.push_back(mainOutputPatcher);
    return true;
}

bool QebProcessChannel::hasExternalEffect() const
{
    for (int32 i = 0; insertFolder && i < insertFolder->countSlots(); ++i)
    {
        ASlot* slot = insertFolder->slotAt(i);
        if (!slot || !slot->isA("APluginSlot") || !slot->isActive()) continue;
        if (CmObject* device = slot->getDevice(); device && device->isA("QebCtrlExternalEffect")) return true;
    }
    return false;
}

bool QebProcessChannel::assignBuffers(ABufferPool* pool)
{
    if (source) source->connectBuffers(pool);
    inputSplitter->connectBuffers(pool);
    for (QebOpPatcher* patcher = inputSplitterPatcher; patcher; patcher = patcher->getNext())
        patcher->connectBuffers(pool);
    return true;
}

void QebProcessChannel::setBufferSetCount(int32 count)
{
    // The block masks the set index with the count less one.
    if (count < 1 || !std::has_single_bit(static_cast<uint32>(count))) return;
    if (count == bufferSetCount) return;
    bufferSetCount = count;
    updateBuffers();
}

void QebProcessChannel::resetBufferSetCount()
{
    setBufferSetCount(1);
}

// ---------------------------------------------------------------------------
// Latency and delay compensation

int64 QebProcessChannel::getLatency()
{
    return getLatencyTo(mainOutputPatcher);
}

int64 QebProcessChannel::inputLatency()
{
    QebOpBus* input = frozen && freezePatcher ? cprocBusOf(freezePatcher->getSectionOperator())
                                              : (frozen ? nullptr : cprocBusOf(source));
    if (!input || measuringInput) return 0;
    measuringInput = true;
    const int64 latency = std::max<int64>(input->getRequiredLatency(), 0);
    measuringInput = false;
    return latency;
}

// From where the signal entered the graph: a path through a group carries
// the latency its members were brought to, so that a direct channel at the
// same bus waits for it as well.
int64 QebProcessChannel::getLatencyTo(QebOperator* target)
{
    if (latencyExcluded) return 0;
    if (!target) target = mainOutputPatcher;
    if (preListenPatcher && target == preListenPatcher)
        return inputLatency() + inputSplitter->getLatencySamples() + inputSplitter->sendLatency(0);

    // Where the walk stops and what the branch adds.
    QebOpPatcher* stopBefore = nullptr;
    int64 branch = 0;
    for (int32 i = 0; i < preSplitter->getSendCount(); ++i)
        if (preSplitter->sendOutputPatcher(i) == target)
        {
            stopBefore = preSplitterPatcher;
            branch = preSplitter->sendLatency(i);
        }
    for (int32 i = 0; !stopBefore && i < postSplitter->getSendCount(); ++i)
        if (postSplitter->sendOutputPatcher(i) == target)
        {
            stopBefore = postSplitterPatcher;
            branch = postSplitter->sendLatency(i);
        }
    if (!stopBefore && target != mainOutputPatcher)
    {
        const int32 outputs = outputSplitter->getSendCount();
        if (postListenPatcher && target == postListenPatcher && outputs > 0)
            branch = outputSplitter->sendLatency(outputs - 1);
        else
            for (int32 i = 0; i < outputs; ++i)
                if (outputSplitter->sendOutputPatcher(i) == target) branch = outputSplitter->sendLatency(i);
    }

    int64 sum = inputLatency() + (frozen ? 0 : inputSplitter->getLatencySamples());
    for (QebOpPatcher* patcher = inputSplitterPatcher->getNext(); patcher && patcher != stopBefore;
         patcher = patcher->getNext())
        sum += patcher->getLatencySamples();
    return sum + branch;
}

void QebProcessChannel::clearDelayOffsets()
{
    QebCompensationContext zero;
    inputSplitter->applyDelayCompensation(zero);
    for (QebOpPatcher* patcher = inputSplitterPatcher; patcher; patcher = patcher->getNext())
        patcher->applyDelayCompensation(zero);
}

void QebProcessChannel::resetDelayCompensation()
{
    clearDelayOffsets();
    if (frozen && freezePatcher)
        if (QebOpBus* player = cprocBusOf(freezePatcher->getSectionOperator())) player->resetLatencyTarget();
    if (QebOpBus* bus = cprocBusOf(source)) bus->resetLatencyTarget();
    for (QebOpPatcher* patcher = inputSplitterPatcher; patcher; patcher = patcher->getNext())
        for (int32 i = 0; i < patcher->auxBusCount(); ++i)
            if (QebOpBus* aux = cprocBusOf(patcher->auxBusAt(i))) aux->resetLatencyTarget();
    bool delaysChanged = false;
    for (QebOpOutputPatcher* destination : destinations)
    {
        const int64 before = destination->getOutputDelay();
        destination->resetCompensation();
        delaysChanged = delaysChanged || destination->getOutputDelay() != before;
    }
    // A delay line made or dropped needs its buffers before the next block.
    if (delaysChanged) updateBuffers();
    ownDelay = 0;
}

// Each destination's bus has already kept what that destination lacks of
// its target (its compensation, against a path latency that starts at the
// input), so the channel adds nothing behind its outputs and every path of
// the channel meets its bus on time. What lies in front of the
// input is the latency the source bus requires: the sources upstream are
// brought to it, and the chain's operators learn it as the start of their
// offsets.
void QebProcessChannel::applyDelayCompensation(QebCompensationContext& context)
{
    QebOpBus* player = frozen && freezePatcher ? cprocBusOf(freezePatcher->getSectionOperator()) : nullptr;
    QebOpBus* sourceBus = cprocBusOf(source);
    if (!source && !(frozen && freezePatcher && freezePatcher->getSectionOperator())) return;

    ownDelay = inputLatency();

    bool delaysChanged = false;
    for (QebOpOutputPatcher* destination : destinations)
    {
        const int64 before = destination->getOutputDelay();
        destination->applyCompensation(0);
        delaysChanged = delaysChanged || destination->getOutputDelay() != before;
    }
    if (delaysChanged) updateBuffers();

    if (player)
    {
        QebCompensationContext handed = cprocContextAt(context, player->getRequiredLatency());
        player->applyLatencyTarget(handed);
    }
    if (sourceBus)
    {
        QebCompensationContext handed = cprocContextAt(context, sourceBus->getRequiredLatency());
        sourceBus->applyLatencyTarget(handed);
    }

    // A side-chain input meets the main signal where its plug-in sits.
    int64 accumulated = ownDelay + (frozen ? 0 : inputSplitter->getLatencySamples());
    for (QebOpPatcher* patcher = inputSplitterPatcher->getNext(); patcher; patcher = patcher->getNext())
    {
        for (int32 i = 0; i < patcher->auxBusCount(); ++i)
            if (QebOpBus* aux = cprocBusOf(patcher->auxBusAt(i)))
            {
                QebCompensationContext handed = cprocContextAt(context, accumulated);
                aux->applyLatencyTarget(handed);
            }
        accumulated += patcher->getLatencySamples();
    }
    distributeDelayOffsets();
}

int64 QebProcessChannel::getTotalDelay()
{
    int64 largest = 0;
    if (frozen && freezePatcher)
        if (QebOpBus* player = cprocBusOf(freezePatcher->getSectionOperator()))
            largest = std::max(largest, player->getRequiredLatency());
    if (QebOpBus* bus = cprocBusOf(source)) largest = std::max(largest, bus->getRequiredLatency());
    for (QebOpPatcher* patcher = inputSplitterPatcher->getNext(); patcher; patcher = patcher->getNext())
        for (int32 i = 0; i < patcher->auxBusCount(); ++i)
            if (QebOpBus* aux = cprocBusOf(patcher->auxBusAt(i)))
                largest = std::max(largest, aux->getRequiredLatency());
    return largest;
}

void QebProcessChannel::distributeDelayOffsets()
{
    if (latencyExcluded) clearDelayOffsets();
    int64 accumulated = ownDelay;
    QebOpPatcher* first = inputSplitterPatcher;
    if (frozen && freezePatcher)
    {
        first = freezePatcher;
    }
    else
    {
        QebCompensationContext context;
        context.latency = accumulated;
        inputSplitter->applyDelayCompensation(context);
        accumulated += inputSplitter->getLatencySamples();
    }
    for (QebOpPatcher* patcher = first; patcher; patcher = patcher->getNext())
    {
        QebCompensationContext context;
        context.latency = accumulated;
        patcher->applyDelayCompensation(context);
        accumulated += patcher->getLatencySamples();
    }
}
