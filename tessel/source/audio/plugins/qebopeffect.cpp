#include "audio/plugins/qebopeffect.h"

#include "audio/engine/qebprocessroot.h"
#include "base/object/cmref.h"

CM_IMPLEMENT_CLASS(QebOpEffect, QebOperator, 1);

QebOpEffect::QebOpEffect(const char16* name) : QebOperator(name) {}

QebOpEffect::~QebOpEffect()
{
    setAuxBus(nullptr);
}

void QebOpEffect::setProcessFlags(int32 flags)
{
    processFlags = flags;
    QebOperator::setProcessFlags(flags);
}

void QebOpEffect::reset()
{
    // Off and on again: the plug-in drops its tails and histories, and the
    // next block prepares its parameters afresh.
    ++restarts;
    preparedPosition.store(INT64_MIN, std::memory_order_relaxed);
    QebOperator::reset();
}

int64 QebOpEffect::getLatencySamples() const
{
    return latency.load(std::memory_order_relaxed);
}

int64 QebOpEffect::getTailSamples() const
{
    return tail.load(std::memory_order_relaxed);
}

void QebOpEffect::setInputSilenceFlags(uint64 flags)
{
    inputSilence.store(flags, std::memory_order_relaxed);
}

void QebOpEffect::setAuxBus(QebOperator* bus)
{
    cmHoldInstead(auxBus, bus);
}

namespace
{

uint64 effectChannelMask(int32 channels) QUIVRA_NONBLOCKING
{
    if (channels <= 0) return 0;
    return channels >= 64 ? ~uint64(0) : (uint64(1) << channels) - 1;
}

} // namespace

void QebOpEffect::setInputSilent(bool silent) QUIVRA_NONBLOCKING
{
    setInputSilenceFlags(silent ? effectChannelMask(getMainInputChannels()) : 0);
}

bool QebOpEffect::isOutputSilent() const QUIVRA_NONBLOCKING
{
    const uint64 mask = effectChannelMask(getMainOutputChannels());
    return (getOutputSilenceFlags() & mask) == mask;
}

void QebOpEffect::prepareBlock(int64 position)
{
    if (preparedPosition.exchange(position, std::memory_order_relaxed) == position) return;
    prepared.fetch_add(1, std::memory_order_relaxed);
}

bool QebOpEffect::process()
{
    prepareBlock(root ? root->getPosition() : 0);
    processPlugin();
    return true;
}

void QebOpEffect::processPlugin()
{
    const int32 inputs = getMainInputChannels();
    for (int32 c = 0; c < getMainOutputChannels(); ++c)
    {
        float* target = outputBufferAt(0, c);
        const float* source = inputs > 0 ? inputBufferAt(0, c < inputs ? c : 0) : nullptr;
        // Nobody reads the discard buffer, and threads sharing a block must
        // not write one buffer at once.
        if (!target || (root && target == root->getDiscardBuffer())) continue;
        for (int32 i = 0; i < blockSize; ++i)
            target[i] = source ? source[i] : 0.0f;
    }
    outputSilence.store(inputSilence.load(std::memory_order_relaxed), std::memory_order_relaxed);
}
