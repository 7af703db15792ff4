#include "audio/operators/qebopsplitter.h"

#include "audio/dsp/brisolde.h"

CM_IMPLEMENT_CLASS(QebOpSplitter, QebOperator, 1);

QebOpSplitter::QebOpSplitter(const char16* nodeName)
    : QebOperator(nodeName), primitives(&Brisolde::instance())
{
    ASpeakerArrangement one;
    one.setChannelCount(1);
    ASpeakerArrangement two;
    two.setChannelCount(2);
    setInputArrangement(0, one);
    setOutputArrangement(0, two);
}

bool QebOpSplitter::setArrangement(ASpeakerArrangement&, ASpeakerArrangement& output)
{
    setOutputArrangement(0, output);
    return true;
}

bool QebOpSplitter::process() QUIVRA_NONBLOCKING
{
    const int32 n = getMainOutputChannels();
    bool anyUsed = false;
    for (int32 c = 0; c < n && !anyUsed; ++c)
        anyUsed = isOutputUsedAt(0, c);
    if (!anyUsed || getMainInputChannels() < 1) return true;

    float* const* targets = out.current[0];
    const float* source = inputBufferAt(0, 0);
    if (!targets || !source) return true;
    if (isInputActiveAt(0, 0))
    {
        bool allUsed = true;
        for (int32 c = 0; c < n && allUsed; ++c)
            allUsed = isOutputUsedAt(0, c);
        if (!allUsed)
        {
            // Unused outputs are the root's shared discard buffer, which splitters
            // on other worker threads may be writing in this very block.
            for (int32 c = 0; c < n; ++c)
                if (isOutputUsedAt(0, c) && targets[c] != source) primitives->copy(blockSize, source, targets[c]);
            return true;
        }
        // The first output may be the input itself: then only the others are copies.
        if (targets[0] == source)
            primitives->fanOut(blockSize, source, targets + 1, n - 1, 1.0f);
        else
            primitives->fanOut(blockSize, source, targets, n, 1.0f);
        return true;
    }
    for (int32 c = 0; c < n; ++c)
        if (isOutputUsedAt(0, c)) primitives->fillAlternating(blockSize, targets[c], 0.0f);
    return true;
}

// The queries walk the connections. They are asked while buffers are connected,
// on the GUI thread under suspension; the base declares them non-blocking for
// the operators that answer from fixed state.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

bool QebOpSplitter::isInputUsed(int32, const ASpeakerProperty&) const QUIVRA_NONBLOCKING
{
    const QebConnectionArrangement* output = getOutput(0);
    if (!output) return false;
    for (int32 c = 0; c < output->getChannelCount(); ++c)
        if (isOutputConsumed(0, *output->arrangement.getSpeaker(c))) return true;
    return false;
}

bool QebOpSplitter::isOutputActive(int32 pin, const ASpeakerProperty&) const QUIVRA_NONBLOCKING
{
    // Every output carries input channel 0 of the pin with the same index.
    const QebConnectionArrangement* input = getInput(pin);
    return input && input->getChannelCount() > 0 && isInputLive(pin, *input->arrangement.getSpeaker(0));
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
