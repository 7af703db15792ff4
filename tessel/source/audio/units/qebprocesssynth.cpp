#include "audio/units/qebprocesssynth.h"

#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopfreezeplayer.h"
#include "audio/channels/aslot.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "audio/patchers/qeboppatcher.h"
#include "audio/streams/aspeakerarrangement.h"

#include <algorithm>
#include <bit>

CM_IMPLEMENT_CLASS(QebProcessSynth, QebProcessUnit, 1);

QebProcessSynth::QebProcessSynth(const char16* nodeName, QebOperator* pluginOperator)
    : QebProcessUnit(nodeName), plugin(pluginOperator)
{
    if (!plugin) return;
    plugin->addRef();
    addChild(plugin);
    for (int32 i = 0; i < plugin->getOutputCount(); ++i)
    {
        sourcePatchers.push_back(new QebOpPatcher(kSourcePatcherName));
        outputPatchers.push_back(new QebOpOutputPatcher(kOutputPatcherName));
    }
}

QebProcessSynth::~QebProcessSynth()
{
    // A running root still holds the unit in its order, and the buses read
    // its output patchers: all of it goes with the audio thread out.
    QebProcessRoot* root = getRoot();
    if (root) root->suspend();
    // A freeze player left registered would be preloaded after the unit went.
    for (int32 i = 0; i < getOutputCount(); ++i)
        if (QebOpFreezePlayer* player = freezePlayerAt(i)) player->detachTimeBuffer();
    activeOutputs.clear();
    activeSources.clear();
    for (QebOpOutputPatcher* patcher : outputPatchers)
        patcher->setOutputBus(nullptr);
    // Each source patcher unlinks itself from its output patcher as it goes,
    // so the output patchers go after them.
    for (QebOpPatcher* patcher : sourcePatchers)
    {
        removeChild(patcher);
        patcher->releaseRef();
    }
    for (QebOpOutputPatcher* patcher : outputPatchers)
    {
        removeChild(patcher);
        patcher->releaseRef();
    }
    if (plugin)
    {
        removeChild(plugin);
        plugin->releaseRef();
    }
    if (root)
    {
        root->removeChild(this);
        root->markOrderDirty();
        root->resumeLater();
        // A plug-in edit that stopped the root and never heard its closing
        // notice gives its suspension back as well.
        if (changeOnRoot) root->resumeLater();
    }
}

bool QebProcessSynth::validOutput(int32 index) const
{
    return index >= 0 && index < getOutputCount();
}

QebOpPatcher* QebProcessSynth::getSourcePatcher(int32 index) const
{
    return validOutput(index) ? sourcePatchers[static_cast<size_t>(index)] : nullptr;
}

QebOpOutputPatcher* QebProcessSynth::getOutputPatcher(int32 index) const
{
    return validOutput(index) ? outputPatchers[static_cast<size_t>(index)] : nullptr;
}

QebOpOutputPatcher* QebProcessSynth::getActiveOutput(int32 index) const
{
    return index >= 0 && index < getActiveOutputCount() ? activeOutputs[static_cast<size_t>(index)] : nullptr;
}

ASpeakerArrangement* QebProcessSynth::getOutputArrangement(int32 index) const
{
    return plugin ? plugin->getOutputArrangement(index) : nullptr;
}

QebOperator* QebProcessSynth::sectionOperatorAt(int32 index) const
{
    const QebOpOutputPatcher* patcher = getOutputPatcher(index);
    return patcher ? patcher->getSectionOperator() : nullptr;
}

QebOpFreezePlayer* QebProcessSynth::freezePlayerAt(int32 index) const
{
    QebOperator* section = sectionOperatorAt(index);
    return section && section->isA("QebOpFreezePlayer") ? static_cast<QebOpFreezePlayer*>(section) : nullptr;
}

void QebProcessSynth::rebuildActiveOutputs()
{
    activeOutputs.clear();
    activeSources.clear();
    for (int32 i = 0; i < getOutputCount(); ++i)
        if (outputPatchers[static_cast<size_t>(i)]->getOutputBus())
        {
            activeOutputs.push_back(outputPatchers[static_cast<size_t>(i)]);
            activeSources.push_back(sourcePatchers[static_cast<size_t>(i)]);
        }
}

// ---------------------------------------------------------------------------
// Outputs

bool QebProcessSynth::connectOutput(int32 index, QebOpBus* bus)
{
    if (!validOutput(index)) return false;
    QebOpPatcher* source = sourcePatchers[static_cast<size_t>(index)];
    QebOpOutputPatcher* output = outputPatchers[static_cast<size_t>(index)];
    // The block walks the active outputs and the bus reads the output
    // patcher from its own unit: only a root suspension keeps both out.
    QebProcessRoot* root = getRoot();
    if (root) root->suspend();

    if (bus)
    {
        // A reset unlinks the neighbours, so it comes before the linking.
        source->resetRouting();
        output->setPrevious(source);
        source->setNext(output);
        const ASpeakerArrangement* produced = plugin->getOutputArrangement(index);
        const ASpeakerArrangement arrangement(produced ? *produced : ASpeakerArrangement());
        source->applyArrangement(arrangement, true);
        for (int32 i = 0; i < arrangement.getSpeakerCount(); ++i)
        {
            const ASpeakerProperty speaker(arrangement.getSpeaker(i)->getType());
            if (QebRoutingList* list = source->getInputConnections(speaker)) list->clear();
            source->addInputConnection(speaker, plugin, index, speaker);
        }
        output->setOutputBus(bus);
        // The bus decides the output patcher's speakers: the junction in
        // front of it is laid down afresh.
        output->connectDefaults(ASpeakerArrangement(), ASpeakerArrangement(), true);
        addChild(source);
        addChild(output);
    }
    else
    {
        output->setOutputBus(nullptr);
        source->resetRouting();
        output->resetRouting();
        removeChild(source);
        removeChild(output);
    }

    rebuildActiveOutputs();
    source->rebuildRouting();
    output->rebuildRouting();
    source->changed(1);
    output->changed(1);
    updateBuffers();
    if (root)
    {
        root->markOrderDirty();
        root->resume();
    }
    return true;
}

bool QebProcessSynth::setOutputOperator(int32 index, QebOperator* op)
{
    QebOpOutputPatcher* output = getOutputPatcher(index);
    if (!output || !output->getOutputBus()) return false;
    QebProcessRoot* root = getRoot();
    if (root) root->suspend();
    // Through the new operator: a junction kept as it was would still go
    // around it, and a freeze player there would feed nothing.
    output->setSectionOperator(op, true, true);
    updateBuffers();
    if (root) root->resume();
    return true;
}

bool QebProcessSynth::freeze(int32 index, QebOpFreezePlayer* player)
{
    if (!validOutput(index)) return false;
    QebProcessRoot* root = getRoot();
    if (root) root->suspend();
    // A player replaced by another stops being preloaded as well.
    if (QebOpFreezePlayer* previous = freezePlayerAt(index); previous && previous != player)
        previous->detachTimeBuffer();
    frozen = player != nullptr;
    if (player) player->attachTimeBuffer();
    setOutputOperator(index, player);
    if (root)
    {
        root->markOrderDirty();
        root->resume();
    }
    return true;
}

// ---------------------------------------------------------------------------
// The block

bool QebProcessSynth::process() QUIVRA_NONBLOCKING
{
    const QebProcessRoot* top = plugin ? plugin->getRoot() : nullptr;
    const int64 position = top ? top->getCurrentPosition() : 0;

    // A change is under way: the block does no work, the position moves on.
    if (!enterProcess())
    {
        lastPosition.store(position, std::memory_order_relaxed);
        return false;
    }
    // Readers still holding the last block keep their buffers.
    if (!destinationsConsumed()) selectBufferSet((currentBufferSet + 1) & (bufferSetCount - 1));

    const bool playing = plugin && plugin->isEnabled();
    if (playing) plugin->process();
    if (playing || frozen)
        for (QebOpOutputPatcher* output : activeOutputs)
            output->process();
    lastPosition.store(position, std::memory_order_relaxed);
    return true;
}

bool QebProcessSynth::hasExternalEffect() const
{
    return plugin && plugin->isEnabled() && plugin->isA("QebOpExternalEffect");
}

bool QebProcessSynth::assignBuffers(ABufferPool* pool)
{
    if (plugin) plugin->connectBuffers(pool);
    for (size_t i = 0; i < activeOutputs.size(); ++i)
    {
        activeSources[i]->connectBuffers(pool);
        activeOutputs[i]->connectBuffers(pool);
    }
    return true;
}

void QebProcessSynth::setBufferSetCount(int32 count)
{
    if (count < 1 || !std::has_single_bit(static_cast<uint32>(count))) return;
    if (count == bufferSetCount) return;
    bufferSetCount = count;
    updateBuffers();
}

void QebProcessSynth::resetBufferSetCount()
{
    setBufferSetCount(1);
}

int32 QebProcessSynth::outputUnitCount() const
{
    return getActiveOutputCount();
}

QebProcessUnit* QebProcessSynth::outputUnitAt(int32 index) const
{
    const QebOpOutputPatcher* output = getActiveOutput(index);
    QebOpBus* bus = output ? output->getOutputBus() : nullptr;
    return bus ? bus->findUnit() : nullptr;
}

bool QebProcessSynth::destinationsConsumed() const QUIVRA_NONBLOCKING
{
    for (QebOpOutputPatcher* output : activeOutputs)
        if (!output->outputConsumed()) return false;
    return true;
}

bool QebProcessSynth::destinationsIdle() const
{
    for (const QebOpOutputPatcher* output : activeOutputs)
        if (!output->outputIdle()) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Latency and delay compensation

int64 QebProcessSynth::getLatency()
{
    return plugin && plugin->isEnabled() ? plugin->getLatencySamples() : 0;
}

int64 QebProcessSynth::getLatencyTo(QebOperator* target)
{
    int32 index = -1;
    for (int32 i = 0; i < getOutputCount(); ++i)
        if (outputPatchers[static_cast<size_t>(i)] == target) index = i;
    if (index < 0) return getLatency();
    // Frozen, the freeze player plays what the plug-in rendered, late by
    // what it was asked to hold back.
    QebOpFreezePlayer* player = frozen ? freezePlayerAt(index) : nullptr;
    const int64 front = player ? std::max<int64>(player->getRequiredLatency(), 0) : getLatency();
    return front + sourcePatchers[static_cast<size_t>(index)]->getLatencySamples() +
           outputPatchers[static_cast<size_t>(index)]->getLatencySamples();
}

// Each destination bus keeps what its path lacks (the output patcher's
// compensation); nothing lies in front of an instrument, so the unit adds
// nothing behind its outputs.
void QebProcessSynth::applyDelayCompensation(QebCompensationContext& context)
{
    bool delaysChanged = false;
    for (QebOpOutputPatcher* output : activeOutputs)
    {
        const int64 before = output->getOutputDelay();
        output->applyCompensation(0);
        delaysChanged = delaysChanged || output->getOutputDelay() != before;
    }
    if (frozen)
        for (int32 i = 0; i < getOutputCount(); ++i)
            if (QebOpFreezePlayer* player = freezePlayerAt(i))
            {
                QebCompensationContext handed = context;
                handed.latency = player->getRequiredLatency();
                player->applyLatencyTarget(handed);
            }
    if (delaysChanged) updateBuffers();
}

int64 QebProcessSynth::getTotalDelay()
{
    int64 largest = 0;
    if (frozen)
        for (int32 i = 0; i < getOutputCount(); ++i)
            if (QebOpFreezePlayer* player = freezePlayerAt(i))
                largest = std::max(largest, player->getRequiredLatency());
    return largest;
}

void QebProcessSynth::resetDelayCompensation()
{
    bool delaysChanged = false;
    for (QebOpOutputPatcher* output : outputPatchers)
    {
        const int64 before = output->getOutputDelay();
        output->resetCompensation();
        delaysChanged = delaysChanged || output->getOutputDelay() != before;
    }
    for (int32 i = 0; i < getOutputCount(); ++i)
        if (QebOpFreezePlayer* player = freezePlayerAt(i)) player->resetLatencyTarget();
    if (delaysChanged) updateBuffers();
}

// ---------------------------------------------------------------------------
// Plug-in slot notices

void QebProcessSynth::update(CmObject* sender, int32 message)
{
    switch (message)
    {
    case kPluginRemoved:
    case kOperatorGoing:
        openChange();
        break;
    case kActiveSwitched:
        if (sender && sender->isA("ASlot") && plugin &&
            static_cast<ASlot*>(sender)->isActive() != plugin->isEnabled())
            openChange();
        break;
    case kLatencyChanged:
    case kOperatorAvailable:
        closeChange();
        break;
    default:
        QebProcessUnit::update(sender, message);
        break;
    }
}

void QebProcessSynth::openChange()
{
    if (changeOpen) return;
    changeOpen = true;
    if (beginChange()) return;
    // The unit's thread did not let go in time. The slot changes the
    // plug-in regardless, so the whole root stops for it instead.
    if (QebProcessRoot* root = getRoot())
    {
        root->suspend();
        if (!isStopped()) stop();
        changeOnRoot = true;
    }
}

void QebProcessSynth::closeChange()
{
    // A latency notice may come without an opening one (1009 with nothing
    // to switch): the buffers are still never rebuilt under a running block.
    if (!changeOpen) openChange();
    updateBuffers();
    const int64 latency = getLatency();
    const bool latencyChanged = latency != lastReportedLatency;
    lastReportedLatency = latency;
    QebProcessRoot* root = getRoot();
    if (changeOpen && changeOnRoot)
    {
        if (latencyChanged && root) root->markOrderDirty();
        changeOnRoot = false;
        changeOpen = false;
        if (root) root->resume();
        return;
    }
    if (changeOpen) endChange();
    changeOpen = false;
    if (latencyChanged && root) root->markOrderDirty();
}
