/*
 * Scales a source's frames by a gain curve, in place and block by block. The constructor clones
 * the curve and maps it onto the stream's length once; process then draws short straight lines
 * between points of that curve and multiplies every channel of a frame by the same gain. The lines
 * start afresh with each block and are not kept between calls.
 */
#include "audio/streams/audiocurvestream.h"

#include "audio/streams/alinegain.h"
#include "model/curves/minterpolator.h"

#include <algorithm>

AudioCurveStream::AudioCurveStream(AudioStream* source, int64 startFrame, const MInterpolator* curve,
                                   int64 length)
    : AudioProcessingStream(source, startFrame, length > 0 ? length : 0), length(length > 0 ? length : 0)
{
    if (!curve) return;
    this->curve = static_cast<MInterpolator*>(curve->clone());
    // A length of 0 gives no x range to map, so the clone then keeps the range it came with.
    if (this->length > 0 && this->curve->setRange(0.0, static_cast<double>(this->length), 0.0, 1.0))
        this->curve->recalculate();
}

AudioCurveStream::AudioCurveStream(const AudioCurveStream& other)
    : AudioProcessingStream(other), length(other.length)
{
    if (other.curve) curve = static_cast<MInterpolator*>(other.curve->clone());
}

AudioCurveStream::~AudioCurveStream()
{
    if (curve) curve->releaseRef();
}

double AudioCurveStream::gainAt(int64 frame) const
{
    if (!curve || length <= 0) return 1.0;
    if (frame >= length) return 0.0;
    int32 hint = 0;
    return curve->calculate(static_cast<double>(frame), hint);
}

bool AudioCurveStream::process(float* frames, int32 count, int16 channels, int64 position)
{
    if (!curve) return true;
    const int64 frameCount = getFrameCount();
    const int64 end = position + count + ALineGain::kFrames;
    int32 hint = 0;
    auto curveAt = [&](int64 x) { return static_cast<float>(curve->calculate(static_cast<double>(x), hint)); };
    // A line ends 100 frames on, or at the stream's end.
    auto next = [frameCount](int64 x)
    { return x < frameCount ? std::min(x + ALineGain::kFrames, frameCount) : x + ALineGain::kFrames; };
    ALineGain line;
    line.draw(position, curveAt(position), next(position), curveAt(next(position)));
    int64 x = position;
    for (int32 i = 0; i < count; ++i, ++x)
    {
        float gain = 0.0f;
        // The exact stretch is counted back from the block's end. With 1000 frames in the stream,
        // a block of 512 at position 512 ends at 1024, so i from 412 on takes the curve: frames
        // 924 to 999 are exact and those from 1000 on silent.
        if (x >= frameCount)
            gain = 0.0f;
        else if (frameCount < end && count - 1 - i < ALineGain::kFrames)
            // The last frames stay on the curve itself.
            gain = curveAt(x);
        else
        {
            if (x >= line.to) line.draw(x, curveAt(x), next(x), curveAt(next(x)));
            gain = line.at(x);
        }
        float* frame = frames + static_cast<size_t>(i) * static_cast<size_t>(channels);
        for (int16 c = 0; c < channels; ++c)
            frame[c] *= gain;
    }
    return true;
}
