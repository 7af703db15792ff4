#include "audio/operators/qebopchannelmerger.h"

#include "audio/buses/qebopbus.h"
#include "audio/click/qebaudioclick.h"
#include "audio/dsp/brisolde.h"
#include "audio/dsp/optchannelsplitter.h"
#include "audio/engine/qebprocessroot.h"

#include <algorithm>

CM_IMPLEMENT_CLASS(QebOpChannelMerger, QebOperator, 1);

QebOpChannelMerger::QebOpChannelMerger(const char16* nodeName)
    : QebOperator(nodeName), primitives(&Brisolde::instance()), splitter(&OptChannelSplitter::instance()),
      mergerBus(new QebOpBus(kBusName, QebOpBus::kPlain))
{
    setInputCount(2);
    addChild(mergerBus);
}

QebOpChannelMerger::~QebOpChannelMerger()
{
    removeChild(mergerBus);
    mergerBus->releaseRef();
}

bool QebOpChannelMerger::setArrangement(ASpeakerArrangement& input, ASpeakerArrangement& output)
{
    ASpeakerArrangement both;
    both.unite(input, output);
    if (both.isSameAs(*getInputArrangement(0))) return true;
    setInputArrangement(0, both);
    setInputArrangement(1, both);
    setOutputArrangement(0, both);
    ASpeakerArrangement busInput(both);
    ASpeakerArrangement busOutput(both);
    mergerBus->setArrangement(busInput, busOutput);
    joinMergerBus();
    mergerBus->refreshRoutesToBus();
    return true;
}

void QebOpChannelMerger::joinMergerBus()
{
    const ASpeakerArrangement* pin = getInputArrangement(1);
    const ASpeakerArrangement& bus = *mergerBus->getOutputArrangement(0);
    for (int32 c = 0; pin && c < bus.getSpeakerCount(); ++c)
    {
        const ASpeakerProperty speaker(*bus.getSpeaker(c));
        if (pin->findSpeaker(speaker.getType()) < 0) continue;
        const QebSpeakerConnection* joined = getInputConnection(1, speaker);
        if (!joined || joined->peer != mergerBus) connectInput(1, speaker, mergerBus, 0, speaker);
    }
}

bool QebOpChannelMerger::connectBuffers(ABufferPool* pool)
{
    // A patcher hosting the merger drops every connection of its section
    // operator when it rebuilds its routing, pin 1 included; the buffers
    // are connected after every such rebuild, so the bus is joined again here.
    joinMergerBus();
    mergerBus->connectBuffers(pool);
    return QebOperator::connectBuffers(pool);
}

int32 QebOpChannelMerger::auxBusCount() const
{
    return 1;
}

QebOperator* QebOpChannelMerger::auxBusAt(int32) const
{
    return mergerBus;
}

bool QebOpChannelMerger::process() QUIVRA_NONBLOCKING
{
    const int32 channels = std::min(getMainInputChannels(), getMainOutputChannels());
    for (int32 c = 0; c < channels; ++c)
    {
        const float* source = inputBufferAt(0, c);
        float* target = outputBufferAt(0, c);
        if (!source || !target || !isOutputUsedAt(0, c)) continue;
        // The output counts as live whatever the input is, so a silent
        // input's buffer, which may hold anything, is cleared in place too.
        if (!isInputActiveAt(0, c))
            primitives->fillAlternating(blockSize, target, 0.0f);
        else if (source != target)
            primitives->copyScaled(blockSize, source, target, 1.0f);
    }

    const float wanted = gain.load(std::memory_order_relaxed);
    if (mergerBus->process())
    {
        const float step = (wanted - appliedGain) * static_cast<float>(inverseSliceSize);
        // Input pin 1 always carries the arrangement of pin 0.
        for (int32 c = 0; c < channels; ++c)
        {
            if (!isOutputUsedAt(0, c) || !isInputActiveAt(1, c)) continue;
            float* signal = inputBufferAt(1, c);
            float* target = outputBufferAt(0, c);
            if (!signal || !target) continue;
            // The bus's own buffer takes the ramp, then joins the channel.
            splitter->splitChannelsThru(blockSize, sliceSize, signal, signal, nullptr, nullptr, nullptr, 0,
                                        appliedGain, step);
            primitives->addScaled(blockSize, signal, target, 1.0f);
        }
    }
    appliedGain = wanted;
    mixClick();
    return true;
}

void QebOpChannelMerger::mixClick() QUIVRA_NONBLOCKING
{
    QebAudioClick* click = QebAudioClick::getInstance();
    if (!clickEnabled.load(std::memory_order_relaxed) || !click || !root) return;
    const int32 channels = getMainOutputChannels();
    if (channels < 1) return;
    float* left = outputBufferAt(0, 0);
    if (!left) return;
    const bool running = root->isRunning();
    const int64 position = (running ? root->getCurrentPosition() : root->getPosition()) +
                           static_cast<int64>(latency * sampleRate);
    const auto [gainLeft, gainRight] = clickLevels.load();
    float* right = channels > 1 ? outputBufferAt(0, 1) : nullptr;
    if (right)
        click->mix(running, blockSize, position, gainLeft, gainRight, left, right);
    else
    {
        // Mono: the second half adds nothing to the same buffer. The root's
        // discard buffer is no place for it, other worker threads write there.
        const float mean = 0.5f * (gainLeft + gainRight);
        click->mix(running, blockSize, position, mean, 0.0f, left, left);
    }
}

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif
// Asked while buffers are connected, on the GUI thread under suspension.
bool QebOpChannelMerger::isInputUsed(int32, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING
{
    return isOutputConsumed(0, speaker);
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
