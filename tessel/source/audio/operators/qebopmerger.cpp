#include "audio/operators/qebopmerger.h"

#include "audio/dsp/brisolde.h"

CM_IMPLEMENT_CLASS(QebOpMerger, QebOperator, 1);

QebOpMerger::QebOpMerger(const char16* nodeName) : QebOperator(nodeName), primitives(&Brisolde::instance())
{
    ASpeakerArrangement two;
    two.setChannelCount(2);
    ASpeakerArrangement one;
    one.setChannelCount(1);
    setInputArrangement(0, two);
    setOutputArrangement(0, one);
}

bool QebOpMerger::setArrangement(ASpeakerArrangement& input, ASpeakerArrangement&)
{
    setInputArrangement(0, input);
    return true;
}

bool QebOpMerger::process() QUIVRA_NONBLOCKING
{
    if (getMainOutputChannels() < 1 || !isOutputUsedAt(0, 0)) return true;
    float* target = outputBufferAt(0, 0);
    if (!target) return true;

    // Inactive inputs count as zeros: their buffers may hold anything, so the
    // sum is built from the active ones alone, in input order. The target
    // may be input 0's buffer, which is then either the first term or unread.
    bool started = false;
    for (int32 c = 0; c < getMainInputChannels(); ++c)
    {
        if (!isInputActiveAt(0, c)) continue;
        const float* source = inputBufferAt(0, c);
        if (!source) continue;
        if (started)
            primitives->addScaled(blockSize, source, target, 1.0f);
        else
            primitives->copy(blockSize, source, target);
        started = true;
    }
    if (!started) primitives->fillAlternating(blockSize, target, 0.0f);
    return true;
}

// The queries walk the connections. They are asked while buffers are connected,
// on the GUI thread under suspension; the base declares them non-blocking for
// the operators that answer from fixed state.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

bool QebOpMerger::isInputUsed(int32, const ASpeakerProperty&) const QUIVRA_NONBLOCKING
{
    const QebConnectionArrangement* output = getOutput(0);
    return output && output->getChannelCount() > 0 && isOutputConsumed(0, *output->arrangement.getSpeaker(0));
}

bool QebOpMerger::isOutputActive(int32, const ASpeakerProperty&) const QUIVRA_NONBLOCKING
{
    const QebConnectionArrangement* input = getInput(0);
    if (!input) return false;
    for (int32 c = 0; c < input->getChannelCount(); ++c)
        if (isInputLive(0, *input->arrangement.getSpeaker(c))) return true;
    return false;
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
