/*
 * Writes each used output channel once per block, as a copy of its input channel or as zeros, and
 * takes any pair of arrangements without asking for equal channel counts.
 */
#include "audio/operators/qebopbypass.h"

#include "audio/dsp/brisolde.h"

CM_IMPLEMENT_CLASS(QebOpBypass, QebOperator, 1);

QebOpBypass::QebOpBypass(const char16* nodeName) : QebOperator(nodeName), primitives(&Brisolde::instance())
{
    const ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    setInputArrangement(0, stereo);
    setOutputArrangement(0, stereo);
}

bool QebOpBypass::setArrangement(ASpeakerArrangement& input, ASpeakerArrangement& output)
{
    setInputArrangement(0, input);
    setOutputArrangement(0, output);
    return true;
}

bool QebOpBypass::process() QUIVRA_NONBLOCKING
{
    const int32 inputs = getMainInputChannels();
    for (int32 c = 0; c < getMainOutputChannels(); ++c)
    {
        if (!isOutputUsedAt(0, c)) continue;
        float* target = outputBufferAt(0, c);
        if (!target) continue;
        // With 1 input and 2 outputs, channel 1 has no source and is filled with zeros; an
        // inactive input counts the same.
        const float* source = c < inputs && isInputActiveAt(0, c) ? inputBufferAt(0, c) : nullptr;
        if (!source)
            primitives->fillAlternating(blockSize, target, 0.0f);
        else if (source != target)
            primitives->copy(blockSize, source, target);
    }
    return true;
}
